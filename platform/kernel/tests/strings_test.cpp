// wsprintf and the lstr* helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "windows.h"

namespace {

TEST(Wsprintf, FormatsTheTypesThePlatformKnew) {
  char b[1100];
  struct Case {
    int n;
    std::string text;
  };
  // The wsprintf call is the argument `n`, so it has run before this body does and `b` already
  // holds its output. The return value must be the length without the terminating zero.
  auto check = [&](int n, const char* expected) {
    EXPECT_STREQ(b, expected);
    EXPECT_EQ(n, static_cast<int>(std::strlen(expected)));
  };
  check(wsprintf(b, "Open error status-database. RC = %d", 12), "Open error status-database. RC = 12");
  check(wsprintf(b, "%d|%i|%u", -5, 7, 65535), "-5|7|65535");
  check(wsprintf(b, "%ld %lu", static_cast<LONG>(-70000), static_cast<DWORD>(4000000000u)), "-70000 4000000000");
  check(wsprintf(b, "%x %X %#x %lx", 255, 255, 255, static_cast<DWORD>(0xDEADBEEF)), "ff FF 0xff deadbeef");
  // The sign counts towards a zero-padded width: -7 in %03d gives -07, three characters in all.
  check(wsprintf(b, "[%5d][%-5d][%05d][%03d]", 42, 42, 42, -7), "[   42][42   ][00042][-07]");
  check(wsprintf(b, "%c%c %s %.3s [%6s] [%-4s]", 'o', 'k', "text", "abcdef", "ab", "x"), "ok text abc [    ab] [x   ]");
  check(wsprintf(b, "100%% %s", static_cast<const char*>(nullptr)), "100% (null)");
  check(wsprintf(b, "Message %d from %d", 3, 10), "Message 3 from 10");
  // A lone percent sign at the end is dropped, and the blank before it stays.
  check(wsprintf(b, "trailing %"), "trailing ");
  check(wsprintf(b, "\xB4%s\xE4", "\xFC"), "\xB4\xFC\xE4");
}

TEST(Wsprintf, StopsAt1023Characters) {
  std::string big(3000, 'z');
  char b[1100];
  // The filler makes an overrun visible: the terminator belongs at index 1023, so index 1024 must
  // still hold X.
  std::memset(b, 'X', sizeof b);
  EXPECT_EQ(wsprintf(b, "%s%s", big.c_str(), big.c_str()), 1023);
  EXPECT_EQ(b[1022], 'z');
  EXPECT_EQ(b[1023], 0);
  EXPECT_EQ(b[1024], 'X');
  // Padding falls under the same limit as text, so a width of 2000 is cut to 1023.
  EXPECT_EQ(wsprintf(b, "%2000d", 1), 1023);
}

TEST(LstrHelpers, CopyCatLengthCompare) {
  char b[32];
  EXPECT_EQ(lstrcpy(b, "Taven"), b);
  EXPECT_EQ(lstrcat(b, "Note"), b);
  EXPECT_STREQ(b, "TavenNote");
  EXPECT_EQ(lstrlen(b), 9);
  EXPECT_EQ(lstrlen(nullptr), 0);
  // The count of 6 includes the terminating zero, which leaves five characters, ADMIN.
  lstrcpyn(b, "ADMINISTRATOR", 6);
  EXPECT_STREQ(b, "ADMIN");
  EXPECT_EQ(lstrcmpi("admin", "ADMIN"), 0);
  // 0xFC and 0xDC are one letter in two cases, so folding ASCII letters alone would fail here.
  EXPECT_EQ(lstrcmpi("M\xFCller", "M\xDCLLER"), 0) << "1252 letters";
  EXPECT_LT(lstrcmpi("abc", "ABD"), 0);
  EXPECT_GT(lstrcmpi("abcd", "ABC"), 0);
  EXPECT_LT(lstrcmp("ABC", "abc"), 0);
  EXPECT_EQ(lstrcmp("x", "x"), 0);
}

}  // namespace
