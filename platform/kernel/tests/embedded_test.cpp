// Resources a program embeds (this test program's embedded.rc) and the system's own icons
// in the platform library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "dib.h"
#include "resource_templates.h"
#include "windows.h"

namespace {

// Checks that resources are reached through module handles: the program's own, a loaded shared
// library's and the platform library's. The resource tests share one path: FindResource gives a
// handle, LoadResource and LockResource turn it into bytes, SizeofResource bounds them for a
// parser, and FreeResource ends the use. Parsing has to happen before that last call. The
// remaining tests tie handles to file names, module names and entry points, where a handle below
// 32 or a zero result means failure.
TEST(ProgramModule, EmbeddedResourcesLiveUnderTheProgramInstance) {
  HINSTANCE self = GetModuleHandle(nullptr);
  ASSERT_GE(WORD(self), 32);
  char buffer[64];
  // The count leaves out the terminating NUL: 8 + 1 + 6 + 1 + 3 characters make 19.
  EXPECT_EQ(LoadString(self, 1, buffer, sizeof buffer), 19);
  EXPECT_STREQ(buffer, "embedded string one");
  EXPECT_EQ(LoadString(self, 2, buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "zwei \xB4");
  // A null instance means the program too.
  EXPECT_EQ(LoadString(HINSTANCE(), 1, buffer, sizeof buffer), 19);

  HRSRC found = FindResource(self, MAKEINTRESOURCE(5003), RT_ACCELERATOR);
  ASSERT_NE(WORD(found), 0);
  HGLOBAL loaded = LoadResource(self, found);
  std::vector<platform::res::AccelEntry> table;
  ASSERT_TRUE(platform::res::ParseAcceleratorTable(LockResource(loaded), SizeofResource(self, found), table));
  // This has to stop the test on a mismatch, because table[1] is read next.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].key, VK_F4);
  EXPECT_EQ(table[1].fVirt, FVIRTKEY | FALT);
  FreeResource(loaded);
  // FreeLibrary never unloads the program.
  FreeLibrary(self);
  EXPECT_EQ(LoadString(self, 1, buffer, sizeof buffer), 19);
}

TEST(ProgramModule, FileNameIsProcSelfExeResolved) {
  char expected[PATH_MAX];
  // readlink adds no terminator, so one byte is held back and the NUL is stored at index n.
  const ssize_t n = readlink("/proc/self/exe", expected, sizeof expected - 1);
  ASSERT_GT(n, 0);
  expected[n] = 0;
  char buffer[PATH_MAX];
  EXPECT_EQ(GetModuleFileName(GetModuleHandle(nullptr), buffer, sizeof buffer), n);
  EXPECT_STREQ(buffer, expected);
  EXPECT_EQ(GetModuleFileName(HINSTANCE(), buffer, sizeof buffer), n);
  // The last separator ends the program directory.
  EXPECT_NE(std::strrchr(buffer, '/'), nullptr);
  // 7 is no module's handle. The call must also clear the buffer, which still holds the program's
  // path from the call before.
  EXPECT_EQ(GetModuleFileName(HINSTANCE(7), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(ProgramModule, ModuleHandleByName) {
  EXPECT_EQ(WORD(GetModuleHandle("KERNEL_TESTS")), WORD(GetModuleHandle(nullptr)));
  EXPECT_EQ(WORD(GetModuleHandle("no such module")), 0);
}

TEST(LibraryModule, ALoadedSharedLibraryWithoutResourcesHasAnInstanceToo) {
  // The C library stands in for a bar library: loaded, no resources of its own.
  HINSTANCE libc = GetModuleHandle("c");
  ASSERT_GE(WORD(libc), 32);
  EXPECT_EQ(WORD(GetModuleHandle("C")), WORD(libc)) << "the same handle every time";
  char path[PATH_MAX];
  ASSERT_GT(GetModuleFileName(libc, path, sizeof path), 0);
  EXPECT_NE(std::strstr(path, "libc"), nullptr);
  EXPECT_NE(GetProcAddress(libc, "strlen"), nullptr);
  EXPECT_EQ(GetProcAddress(libc, "NoSuchEntry"), nullptr);
  char buffer[8];
  // A library without resources is still a valid instance, and a string lookup in it simply yields
  // length 0.
  EXPECT_EQ(LoadString(libc, 1, buffer, sizeof buffer), 0);
  FreeLibrary(libc);  // not a container: stays
  EXPECT_EQ(WORD(GetModuleHandle("c")), WORD(libc));
}

TEST(SystemModule, PlatformLibraryHoldsTheSystemIcons) {
  HINSTANCE system = GetModuleHandle("platform");
  ASSERT_GE(WORD(system), 32);
  char path[PATH_MAX];
  ASSERT_GT(GetModuleFileName(system, path, sizeof path), 0);
  EXPECT_NE(std::strstr(path, "libplatform"), nullptr);
  for (LPCSTR id : {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
    HRSRC group = FindResource(system, id, RT_GROUP_ICON);
    ASSERT_NE(WORD(group), 0);
    HGLOBAL g = LoadResource(system, group);
    WORD image = 0;
    // An icon takes two lookups. The group resource is only a directory; the number read from it
    // into image names the RT_ICON resource that holds the pixels.
    ASSERT_TRUE(platform::dib::FirstIconOfGroup(static_cast<const uint8_t*>(LockResource(g)),
                                                SizeofResource(system, group), image));
    FreeResource(g);
    HRSRC icon = FindResource(system, MAKEINTRESOURCE(image), RT_ICON);
    HGLOBAL i = LoadResource(system, icon);
    platform::dib::Image decoded;
    // The true argument makes Decode treat the bytes as an icon rather than a plain bitmap.
    EXPECT_TRUE(platform::dib::Decode(static_cast<const uint8_t*>(LockResource(i)), SizeofResource(system, icon),
                                      true, decoded));
    EXPECT_EQ(decoded.width, 32);
    FreeResource(i);
  }
}

}  // namespace
