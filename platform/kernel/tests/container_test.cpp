// Resource containers written by the compiler, loaded by file name and read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "container.h"
#include "container_writer.h"
#include "dib.h"
#include "resource_templates.h"
#include "test_support.h"
#include "windows.h"

using kernel_test::Compile;
using kernel_test::TempDir;

namespace {

// Runs the resource calls end to end: each test of this fixture gets a container freshly compiled
// from the full test script, written to a temporary folder and opened with LoadLibrary. The tests
// then read it back through the public calls, and pass the raw bytes to the template and bitmap
// parsers to compare them with what the script describes. A test that frees module_ itself must
// reset it, since TearDown frees whatever valid handle is left there. Two tests at the end stand
// apart from the fixture: one checks the order and alignment the container writer produces, the
// other the error codes of failed loads.
class LoadedContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_test::WriteFullScriptImages(dir_);
    const auto bytes = Compile(kernel_test::FullScript(), dir_.path());
    ASSERT_FALSE(bytes.empty());
    path_ = dir_.Write("TAVENLL.ENG", bytes);
    module_ = LoadLibrary(path_.c_str());
    // LoadLibrary reports failure as a value below 32, so a handle counts as valid from 32
    // upwards. The fatal check keeps the test body from running without a module.
    ASSERT_GE(WORD(module_), 32);
  }
  void TearDown() override {
    if (module_ >= 32) FreeLibrary(module_);
  }

  std::vector<uint8_t> Resource(LPCSTR name, LPCSTR type) {
    HRSRC found = FindResource(module_, name, type);
    // A missing resource gives an empty vector, which the parsers or size checks in the calling
    // test then reject.
    if (found == 0) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    EXPECT_NE(WORD(loaded), 0);
    const auto* p = static_cast<const uint8_t*>(LockResource(loaded));
    // The bytes are copied out before the handle is freed, because p points into the loaded block.
    std::vector<uint8_t> out(p, p + SizeofResource(module_, found));
    // FreeResource answers FALSE for success.
    EXPECT_EQ(FreeResource(loaded), FALSE);
    return out;
  }

  TempDir dir_;
  std::string path_;
  HINSTANCE module_;
};

TEST_F(LoadedContainer, StringsKeepTheirWindows1252BytesAndBlanks) {
  char buffer[256];
  // The answer counts the characters without the closing NUL.
  EXPECT_EQ(LoadString(module_, 100, buffer, sizeof buffer), 26);
  EXPECT_STREQ(buffer, "Look for incoming messages");
  EXPECT_EQ(LoadString(module_, 1025, buffer, sizeof buffer), 12);
  EXPECT_STREQ(buffer, "Sent at:    ");
  ASSERT_GT(LoadString(module_, 1035, buffer, sizeof buffer), 0);
  // The accent must stay the single byte B4. Stored as UTF-8 it would take two bytes, and the
  // first 11 bytes would no longer match.
  EXPECT_EQ(std::string(buffer).substr(0, 11), "You don\xB4t h");
  ASSERT_GT(LoadString(module_, 1200, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "Tab\tand \x80 and \"quoted\"");
}

// One call of LoadString: size is the buffer size it is told, answer the length it must return
// without the NUL, and text what the buffer must then hold.
struct LoadStringCase {
  UINT id;
  int size;
  int answer;
  const char* text;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one LoadedContainer already has.
class LoadStringCases : public LoadedContainer, public ::testing::WithParamInterface<LoadStringCase> {};

TEST_P(LoadStringCases, CopiesAtMostSizeMinusOne) {
  const LoadStringCase& c = GetParam();
  char buffer[64];
  // The filler makes a missing NUL or a stray write visible, where a zeroed buffer could hide
  // either.
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(LoadString(module_, c.id, buffer, c.size), c.answer);
  EXPECT_STREQ(buffer, c.text);
  // With size 4, "Dez" and its NUL fill bytes 0 to 3 and byte 4 must still be X. The cases with
  // size 64 are left out because buffer[64] would lie outside the array.
  if (c.size < static_cast<int>(sizeof buffer)) {
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the size";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LoadStringCases,
    ::testing::Values(LoadStringCase{1111, 64, 4, "Dez."},    // room to spare
                      LoadStringCase{1111, 5, 4, "Dez."},     // exactly fits with its NUL
                      LoadStringCase{1111, 4, 3, "Dez"},      // one short: cut
                      LoadStringCase{1111, 1, 0, ""},         // room for the NUL only
                      LoadStringCase{1043, 64, 0, ""},        // missing: 0 and empty
                      LoadStringCase{65535, 64, 0, ""}));

TEST_F(LoadedContainer, LoadStringWithoutBufferAnswersZero) {
  char buffer[4] = {'a', 'b', 'c', 0};
  EXPECT_EQ(LoadString(module_, 100, buffer, 0), 0);
  // A size of 0 leaves no room even for a NUL, so the buffer must keep its old contents.
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(LoadString(module_, 100, nullptr, 10), 0);
  // 999 stands for a handle that no loaded module has.
  EXPECT_EQ(LoadString(HINSTANCE(999), 100, buffer, 4), 0);
}

TEST_F(LoadedContainer, FindsByNumberByHashTextAndByNameWithoutRegardToCase) {
  EXPECT_NE(WORD(FindResource(module_, MAKEINTRESOURCE(5001), RT_MENU)), 0);
  EXPECT_NE(WORD(FindResource(module_, "#5001", RT_MENU)), 0);
  // The type may be given as number text as well: "#4" means the same as RT_MENU.
  EXPECT_NE(WORD(FindResource(module_, "#5001", "#4")), 0);
  EXPECT_NE(WORD(FindResource(module_, "LIGHT", RT_GROUP_ICON)), 0);
  EXPECT_NE(WORD(FindResource(module_, "light", RT_GROUP_ICON)), 0);
  // A name is looked up within its type only, so the group icon LIGHT is not found among the
  // bitmaps.
  EXPECT_EQ(WORD(FindResource(module_, "LIGHT", RT_BITMAP)), 0);
  EXPECT_EQ(WORD(FindResource(module_, MAKEINTRESOURCE(5002), RT_MENU)), 0);
  // Text after the hash sign that is not wholly a number finds nothing; it is not read as 50.
  EXPECT_EQ(WORD(FindResource(module_, "#50x1", RT_MENU)), 0);
  EXPECT_EQ(WORD(FindResource(module_, nullptr, RT_MENU)), 0);
  // The same resource answers the same handle: finding it often costs no handles.
  EXPECT_EQ(WORD(FindResource(module_, "#5001", RT_MENU)), WORD(FindResource(module_, MAKEINTRESOURCE(5001), RT_MENU)));
}

TEST_F(LoadedContainer, EachLoadIsAFreshCopyOfTheStoredBytes) {
  HRSRC found = FindResource(module_, MAKEINTRESOURCE(5000), RT_BITMAP);
  ASSERT_NE(WORD(found), 0);
  HGLOBAL first = LoadResource(module_, found);
  auto* p = static_cast<uint8_t*>(LockResource(first));
  ASSERT_NE(p, nullptr);
  // Byte 40 is the first one after the 40-byte header, where the colour table starts. Inverting it
  // guarantees a value that differs from the stored one, so a shared block would show up in the
  // second load.
  const uint8_t stored = p[40];
  p[40] = static_cast<uint8_t>(~stored);  // the toolbar maps colours in its copy like this
  // Loaded while the first, altered copy is still held, so a block shared between the two loads
  // could not go unnoticed.
  HGLOBAL second = LoadResource(module_, found);
  auto* q = static_cast<uint8_t*>(LockResource(second));
  EXPECT_EQ(q[40], stored);
  EXPECT_EQ(GlobalSize(second), SizeofResource(module_, found));
  EXPECT_EQ(FreeResource(first), FALSE);
  EXPECT_EQ(FreeResource(second), FALSE);
  EXPECT_EQ(FreeResource(second), TRUE) << "freed twice";
}

TEST_F(LoadedContainer, BitmapIsAPacked4BitDibOfTheStrip) {
  const auto dib = Resource(MAKEINTRESOURCE(5000), RT_BITMAP);
  // 40 bytes of header and 16 colours of 4 bytes must be there before the header and table are
  // read below.
  ASSERT_GE(dib.size(), 40u + 64u);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 144);
  EXPECT_EQ(h.biHeight, 15);
  EXPECT_EQ(h.biBitCount, 4);
  EXPECT_EQ(h.biCompression, 0u);
  // Colour table in the palette's order: blue, green, red, 0.
  const uint8_t grey[4] = {0xC0, 0xC0, 0xC0, 0};
  EXPECT_EQ(std::memcmp(dib.data() + 40, grey, 4), 0);
  EXPECT_EQ(dib.size(), 40u + 64u + 72u * 15u);  // rows of 144 nibbles = 72 bytes
  platform::dib::Image image;
  ASSERT_TRUE(platform::dib::Decode(dib.data(), dib.size(), false, image));
  // Each pixel's colour follows from its position: x = 16, y = 0 gives (1 + 0 + 16) % 5 = 2, which
  // is 0xFFFFFF. Moving one row down changes the index by one, so shifted or upside-down rows fail
  // the comparison.
  const uint32_t colours[] = {0xC0C0C0, 0x808080, 0xFFFFFF, 0x000000, 0xFF0000};
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 144; ++x)
      ASSERT_EQ(image.pixels[y * 144 + x], colours[(x / 16 + y + x) % 5]) << x << "," << y;
}

TEST_F(LoadedContainer, IconGroupNamesA32By32ImageWithItsMask) {
  const auto group = Resource(MAKEINTRESOURCE(5100), RT_GROUP_ICON);
  // The group holds no pixels itself; it only names the RT_ICON resource with the image, so
  // reading an icon takes two lookups.
  WORD imageId = 0;
  ASSERT_TRUE(platform::dib::FirstIconOfGroup(group.data(), group.size(), imageId));
  const auto dib = Resource(MAKEINTRESOURCE(imageId), RT_ICON);
  platform::dib::Image image;
  ASSERT_TRUE(platform::dib::Decode(dib.data(), dib.size(), true, image));
  ASSERT_EQ(image.width, 32);
  ASSERT_EQ(image.height, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // In the mask 0 means drawn and 1 transparent. Pixel (5,5) is drawn in colour and (5,0) is
      // transparent. Pixel (1,0) is drawn black, so its colour equals that of a transparent pixel
      // and only the mask tells them apart. Nothing is drawn from row 15 down, so (20,20) is
      // transparent although it lies on the diagonal.
      const bool drawn = y < 15 && (x == y || x < 2);
      EXPECT_EQ(image.mask[y * 32 + x], drawn ? 0 : 1) << x << "," << y;
      // Drawn pixels keep their colour; transparent ones are black in the colour image.
      EXPECT_EQ(image.pixels[y * 32 + x], drawn && x == y ? 0xFF0000u : 0u) << x << "," << y;
    }
}

TEST_F(LoadedContainer, MenuParsesBack) {
  const auto data = Resource(MAKEINTRESOURCE(5001), RT_MENU);
  std::vector<platform::res::MenuItem> menu;
  ASSERT_TRUE(platform::res::ParseMenuTemplate(data.data(), data.size(), menu));
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].text, "&File");
  EXPECT_EQ(menu[0].flags, MF_POPUP);
  ASSERT_EQ(menu[0].children.size(), 3u);
  EXPECT_EQ(menu[0].children[0].text, "&Retrieve incoming messages");
  EXPECT_EQ(menu[0].children[0].id, 100);
  EXPECT_EQ(menu[0].children[1].flags, MF_SEPARATOR);
  // The tab stays in the text; the parser does not split off the shortcut.
  EXPECT_EQ(menu[0].children[2].text, "E&xit\tAlt+F4");
  EXPECT_EQ(menu[0].children[2].id, 107);
  // This is the last item of its popup, so flags of exactly 0 also show that the end mark was
  // removed.
  EXPECT_EQ(menu[0].children[2].flags, 0);
  ASSERT_EQ(menu[1].children.size(), 2u);
  EXPECT_EQ(menu[1].children[0].flags, MF_CHECKED);
  EXPECT_EQ(menu[1].children[1].flags, MF_GRAYED);
  EXPECT_EQ(menu[1].children[1].id, 115);
}

TEST_F(LoadedContainer, DialogParsesBackWithShorthandStyles) {
  const auto data = Resource(MAKEINTRESOURCE(5007), RT_DIALOG);
  platform::res::DialogTemplate d;
  ASSERT_TRUE(platform::res::ParseDialogTemplate(data.data(), data.size(), d));
  // The comparison is exact, so a style bit that the compiler adds or loses fails here. DS_SETFONT
  // goes together with the point size and face name checked below.
  EXPECT_EQ(d.style, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(d.caption, "Login TavenNote");
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.faceName, "System");
  EXPECT_EQ(d.cx, 128);
  EXPECT_EQ(d.cy, 100);
  // Has to be fatal: the loop below runs over the parsed items and indexes expected with the same
  // number, so extra items would read past its end.
  ASSERT_EQ(d.items.size(), 13u);
  // Each control is expected to carry these two styles, whichever statement of the script made it.
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // The rows stand in the order of the parsed items. An id of 0xFFFF is -1 stored in a WORD. For
  // the SS_ICON rows the text names an icon, and "#5100" is the numbered form of such a name.
  struct Expected {
    const char* cls;
    const char* text;
    WORD id;
    int x, y, cx, cy;
    DWORD style;
  } expected[] = {
      {"STATIC", "&User-ID:", 0xFFFF, 4, 8, 62, 8, child | SS_LEFT | WS_GROUP},
      {"EDIT", "", 100, 68, 6, 56, 12, child | WS_BORDER | WS_TABSTOP | ES_UPPERCASE},
      {"EDIT", "", 101, 68, 22, 56, 12, child | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_UPPERCASE},
      {"STATIC", "", 0xFFFF, 0, 40, 128, 1, child | SS_GRAYFRAME},
      {"BUTTON", "&Ok", 1, 4, 82, 52, 14, child | BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"BUTTON", "&Cancel", 2, 72, 82, 52, 14, child | BS_PUSHBUTTON | WS_TABSTOP},
      {"STATIC", "TavenNote", 0xFFFF, 140, 26, 66, 8, child | SS_CENTER | WS_GROUP},
      {"LISTBOX", "", 102, 4, 14, 90, 166, child | LBS_NOTIFY | LBS_SORT | WS_VSCROLL},
      {"BUTTON", "Display", 0xFFFF, 58, 152, 170, 66, child | BS_GROUPBOX},
      {"BUTTON", "sort by &name", 110, 64, 166, 152, 10, child | BS_RADIOBUTTON | WS_TABSTOP},
      {"STATIC", "LIGHT", 0xFFFF, 166, 6, 18, 20, child | SS_ICON},
      {"STATIC", "#5100", 0xFFFF, 10, 6, 0, 0, child | SS_ICON},
      {"CUSTOMCLASS", "custom", 300, 1, 2, 3, 4, child | WS_TABSTOP},
  };
  for (size_t i = 0; i < d.items.size(); ++i) {
    // Adds the item's index to any failure in this round, since the checks themselves do not say
    // which control they concern.
    SCOPED_TRACE(i);
    const auto& item = d.items[i];
    EXPECT_EQ(item.className, expected[i].cls);
    EXPECT_EQ(item.text, expected[i].text);
    EXPECT_EQ(item.id, expected[i].id);
    EXPECT_EQ(item.x, expected[i].x);
    EXPECT_EQ(item.y, expected[i].y);
    EXPECT_EQ(item.cx, expected[i].cx);
    EXPECT_EQ(item.cy, expected[i].cy);
    EXPECT_EQ(item.style, expected[i].style);
  }
}

TEST_F(LoadedContainer, AcceleratorsParseBack) {
  const auto data = Resource(MAKEINTRESOURCE(5003), RT_ACCELERATOR);
  std::vector<platform::res::AccelEntry> table;
  ASSERT_TRUE(platform::res::ParseAcceleratorTable(data.data(), data.size(), table));
  ASSERT_EQ(table.size(), 4u);
  // The flags are compared as whole values, so a bit left over from the stored form would be
  // noticed.
  EXPECT_EQ(table[0].fVirt, FVIRTKEY);
  EXPECT_EQ(table[0].key, VK_DELETE);
  EXPECT_EQ(table[0].cmd, 104);
  EXPECT_EQ(table[1].fVirt, FVIRTKEY | FALT);
  EXPECT_EQ(table[1].key, VK_F4);
  EXPECT_EQ(table[2].fVirt, FVIRTKEY | FSHIFT | FCONTROL);
  EXPECT_EQ(table[2].key, 'A');
  // Without FVIRTKEY the key is a character code instead of a virtual key; 3 is the code of
  // Ctrl+C.
  EXPECT_EQ(table[3].fVirt, 0);
  EXPECT_EQ(table[3].key, 3);
}

TEST_F(LoadedContainer, ModuleFileNameIsTheResolvedPath) {
  char buffer[512];
  const int n = GetModuleFileName(module_, buffer, sizeof buffer);
  char resolved[512];
  // The expected path is resolved too, because the temporary folder may itself be reached through
  // a symbolic link.
  ASSERT_NE(realpath(path_.c_str(), resolved), nullptr);
  EXPECT_EQ(n, static_cast<int>(std::strlen(resolved)));
  EXPECT_STREQ(buffer, resolved);
  char small[5];
  // With 5 bytes the path is cut to 4 characters and a NUL, and the answer is the number copied,
  // not the full length.
  EXPECT_EQ(GetModuleFileName(module_, small, sizeof small), 4);
  EXPECT_EQ(std::string(small), std::string(resolved).substr(0, 4));
  // The module is also found by its bare file name, without folder or extension and in another
  // case.
  EXPECT_EQ(WORD(GetModuleHandle("tavenll")), WORD(module_));
  EXPECT_EQ(GetProcAddress(module_, "WEP"), nullptr) << "containers carry no code";
}

TEST_F(LoadedContainer, LoadingTheSameFileAgainCountsUsers) {
  HINSTANCE again = LoadLibrary(path_.c_str());
  EXPECT_EQ(WORD(again), WORD(module_));
  // Two loads need two frees. This one only gives back the second use, so the strings must still
  // be readable afterwards.
  FreeLibrary(again);
  char buffer[16];
  EXPECT_EQ(LoadString(module_, 1111, buffer, sizeof buffer), 4) << "still loaded once";
  FreeLibrary(module_);
  EXPECT_EQ(LoadString(module_, 1111, buffer, sizeof buffer), 0) << "freed";
  EXPECT_EQ(WORD(FindResource(module_, MAKEINTRESOURCE(5001), RT_MENU)), 0);
  // Already freed above; the reset keeps TearDown from freeing the module again.
  module_ = HINSTANCE();
}

TEST_F(LoadedContainer, ResourceHandlesDieWithTheirModule) {
  HRSRC found = FindResource(module_, MAKEINTRESOURCE(5001), RT_MENU);
  ASSERT_NE(WORD(found), 0);
  HGLOBAL kept = LoadResource(module_, found);
  FreeLibrary(module_);
  // The old resource handle must not reach the freed module's data: loading through it answers 0
  // and its size is 0.
  EXPECT_EQ(WORD(LoadResource(module_, found)), 0);
  EXPECT_EQ(SizeofResource(module_, found), 0u);
  // A copy loaded before stays usable until it is freed.
  std::vector<platform::res::MenuItem> menu;
  // The length comes from GlobalSize because SizeofResource no longer answers for this module. The
  // copy belongs to its own handle, not to the module.
  EXPECT_TRUE(platform::res::ParseMenuTemplate(LockResource(kept), GlobalSize(kept), menu));
  EXPECT_EQ(FreeResource(kept), FALSE);
  module_ = HINSTANCE();
}

// The one writer of containers: in whatever order the resources come, the file lists them
// by type, numbered before named, then by id or name, each data block 4-byte aligned.
TEST(ContainerWriter, OrdersTheDirectoryAndAlignsTheData) {
  namespace c = platform::container;
  // Types, numbers and names are deliberately mixed up. Block sizes such as 5, 3 and 1 are not
  // multiples of 4, so the data blocks can only stay aligned if the writer pads between them.
  const std::vector<c::Resource> given = {
      {6, 2, {}, {'b', 'b', 'b'}},      {14, 0, "LIGHT", {1}}, {6, 1, {}, {'a'}},
      {14, 5, {}, {2, 2}},              {2, 0, "ZED", {3, 3, 3, 3, 3}}, {2, 0, "ABC", {4}}};
  const std::vector<uint8_t> bytes = c::WriteContainer(given);
  // The same resources given backwards must produce identical bytes, so the output depends on the
  // set of resources and not on the order they arrive in.
  EXPECT_EQ(c::WriteContainer(std::vector<c::Resource>(given.rbegin(), given.rend())), bytes);
  platform::ResourceContainer rc;
  std::string error;
  ASSERT_TRUE(rc.Open(bytes.data(), bytes.size(), &error)) << error;
  struct Want {
    uint16_t type, id;
    const char* name;
    std::vector<uint8_t> data;
  };
  // The types rise from 2 to 6 to 14. Within type 2, ABC comes before ZED, and within type 14 the
  // numbered entry 5 comes before LIGHT.
  const Want want[] = {{2, 0, "ABC", {4}},      {2, 0, "ZED", {3, 3, 3, 3, 3}}, {6, 1, "", {'a'}},
                       {6, 2, "", {'b', 'b', 'b'}}, {14, 5, "", {2, 2}},        {14, 0, "LIGHT", {1}}};
  // Fatal, because the loop indexes want with the container's own count.
  ASSERT_EQ(rc.Count(), std::size(want));
  for (size_t i = 0; i < rc.Count(); ++i) {
    const auto& e = rc.At(static_cast<int>(i));
    EXPECT_EQ(e.type, want[i].type) << i;
    EXPECT_EQ(e.id, want[i].id) << i;
    EXPECT_EQ(e.name, want[i].name) << i;
    EXPECT_EQ(e.offset % 4, 0u) << i;
    const uint8_t* data = rc.Data(static_cast<int>(i));
    // The recorded size is the resource's own length, so padding must not appear in the data: the
    // block of type 6 with id 2 reads back as 3 bytes.
    EXPECT_EQ(std::vector<uint8_t>(data, data + e.size), want[i].data) << i;
  }
}

// Two codes are told apart: 2 when there is no file to open, which includes a missing folder and
// an empty or null name, and 11 when something exists under that name but is not a valid
// container.
TEST(LoadLibraryFailures, AnswerBelow32) {
  TempDir dir;
  EXPECT_EQ(WORD(LoadLibrary(dir.File("TAVENLL.DEU").c_str())), 2);
  EXPECT_EQ(WORD(LoadLibrary(dir.File("no/such/dir/TAVENLL.DEU").c_str())), 2);
  EXPECT_EQ(WORD(LoadLibrary("")), 2);
  EXPECT_EQ(WORD(LoadLibrary(nullptr)), 2);
  EXPECT_EQ(WORD(LoadLibrary(dir.Write("TAVENL.INI", "[Options]\nLanguage=ENG\n").c_str())), 11);
  EXPECT_EQ(WORD(LoadLibrary(dir.Write("EMPTY", "").c_str())), 11);
  EXPECT_EQ(WORD(LoadLibrary(dir.path().c_str())), 11) << "a folder";
  // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the test
  // here instead of failing it.
  ASSERT_EQ(mkfifo(dir.File("TAVENLL.ENG").c_str(), 0600), 0);
  EXPECT_EQ(WORD(LoadLibrary(dir.File("TAVENLL.ENG").c_str())), 11) << "a FIFO, not waited on";
}

}  // namespace
