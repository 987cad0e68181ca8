// The resource compiler: its script language, its images, its errors and its command line.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler.h"
#include "container.h"
#include "dib.h"
#include "images.h"
#include "resource_templates.h"
#include "windows.h"

namespace {

// Checks the resource compiler from two sides: scripts handed to its library functions inside this
// process, and the built program run through a shell. In-process results are opened as a
// container, looked up by type and id, and decoded with the platform's own dialog, menu and image
// readers, so writer and reader are tested against each other. The failure tables compare the
// first error message, which names a file and mostly a line, and check where a container could
// result that none was made. Tests that need files make their own temporary folder through this
// class, which removes it again when the test ends.
class Dir {
 public:
  Dir() {
    // mkdtemp replaces the X's inside the buffer, so the pattern must be a writable string and
    // `path` can be set only afterwards. ADD_FAILURE is used because gtest's fatal assertions
    // return from the function, which a constructor does not allow.
    std::string pattern = (std::filesystem::temp_directory_path() / "rc-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp";
    path = pattern;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // The stream is a temporary that is closed at the end of its statement, so the file is complete
  // before its path is returned. `name` may hold a subfolder, but that folder must already exist.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(path + "/" + name, std::ios::binary) << text;
    return path + "/" + name;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::string Read(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Without a trailing slash; callers add "/" before a name.
  std::string path;
};

// `rgba` holds w * h pixels, row by row from the top. Each is taken apart into the byte order
// libpng expects for RGBA: 0xFFFF0000, opaque red, becomes FF 00 00 FF.
void WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> bytes;
  for (uint32_t p : rgba) {  // 0xAARRGGBB
    bytes.push_back((p >> 16) & 0xFF);
    bytes.push_back((p >> 8) & 0xFF);
    bytes.push_back(p & 0xFF);
    bytes.push_back(p >> 24);
  }
  // The zero row stride tells libpng that the rows follow each other without gaps. A failure here
  // returns from this helper only; the calling test goes on.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr));
}

// Compiles and opens; the container bytes stay in `bytes`.
struct Compiled {
  // Open gets just a pointer into this buffer and its size, so buffer and container are kept in
  // one object for as long as a test reads resources.
  std::vector<uint8_t> bytes;
  platform::ResourceContainer rc;
  // Find gives a negative index for a resource that is not there, and the result is then an empty
  // vector. The types used in these tests are 2 bitmap, 3 icon image, 4 menu, 5 dialog, 6 string,
  // 9 accelerators and 14 icon group.
  std::vector<uint8_t> Get(uint16_t type, uint16_t id) const {
    const int i = rc.Find(type, id);
    if (i < 0) return {};
    return std::vector<uint8_t>(rc.Data(i), rc.Data(i) + rc.At(i).size);
  }
  // Each string is a resource of its own under type 6, and its bytes are the text alone, with no
  // length in front.
  std::string String(uint16_t id) const {
    const auto b = Get(6, id);
    return std::string(b.begin(), b.end());
  }
};

// For scripts that must compile: each error becomes a test failure. The script is passed as text,
// so test.rc need not exist; its path only appears in messages and places the files the script
// names. The default folder therefore serves scripts that name no files.
Compiled Compile(const std::string& script, const std::string& dir = "/nonexistent") {
  Compiled c;
  const taven_rc::Result r = taven_rc::CompileScript(script, dir + "/test.rc");
  for (const auto& e : r.errors) ADD_FAILURE() << e;
  c.bytes = r.container;
  std::string error;
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(c.rc.Open(c.bytes.data(), c.bytes.size(), &error)) << error;
  return c;
}

// For scripts that must fail. It also checks the rule that a failed compile hands out no container
// bytes. Without an error it returns an empty string, which matches no expected message.
std::string FirstError(const std::string& script, const std::string& dir = "/nonexistent") {
  const taven_rc::Result r = taven_rc::CompileScript(script, dir + "/test.rc");
  EXPECT_TRUE(r.container.empty());
  return r.errors.empty() ? std::string() : r.errors[0];
}

// Two layers of escapes meet here. \xC2\xB4 in the C++ literal puts two UTF-8 bytes into the
// script, which become the single byte B4; the euro sign's three bytes become 80. \\x81 reaches
// the script as an escape of its own language and yields that byte unconverted, although the
// character U+0081 written as UTF-8 is refused in the error table below.
TEST(Strings, Utf8BecomesWindows1252AndEscapesGiveRawBytes) {
  const Compiled c = Compile(
      "STRINGTABLE\nBEGIN\n"
      "  1, \"don\xC2\xB4t \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\"\n"  // ´ ä ö ü ß
      "  2 \"\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x94\"\n"  // € “q” —
      "  3 \"\\x81\\xff\\t\\n\\r\\\\\\\" \"\"x\"\"\"\n"
      "  4 \"\"\n"
      "  5 \"// not a comment /* either */\"\n"
      "END\n");
  EXPECT_EQ(c.String(1), "don\xB4t \xE4\xF6\xFC\xDF");
  EXPECT_EQ(c.String(2), "\x80 \x93q\x94 \x97");
  // Inside a script string a quote can be written in two ways, as \" or doubled, and this entry
  // holds both.
  EXPECT_EQ(c.String(3), std::string("\x81\xFF\t\n\r\\\" \"x\""));
  EXPECT_EQ(c.String(4), "");
  // Comment markers within quotes are text, so comments cannot be stripped before strings are
  // recognised.
  EXPECT_EQ(c.String(5), "// not a comment /* either */");
}

// The script mixes braces with BEGIN and END's role, lists entries with and without a comma after
// the id, and names resources by number, bare word and quoted string.
TEST(Statements, DefinesNamesCommentsAndBraces) {
  const Compiled c = Compile(
      "/* block\n comment */\n"
      "#define IDS_FIRST 100\n"
      "#define IDS_NEXT (IDS_FIRST + 1)\n"
      "#define FLAGS 0x10 | 0x01\n"
      "STRINGTABLE DISCARDABLE { IDS_FIRST \"a\" IDS_NEXT, \"b\" }\n"
      "7 ACCELERATORS { \"^Z\", 5 }  // trailing comment\n"
      "named ACCELERATORS { VK_F1, IDS_FIRST, VIRTKEY }\n"
      "\"Quoted\" ACCELERATORS { 65, 1 }\n");
  EXPECT_EQ(c.String(100), "a");
  // IDS_NEXT is an expression over an earlier define: (100 + 1) gives 101.
  EXPECT_EQ(c.String(101), "b");
  EXPECT_GE(c.rc.Find(9, 7), 0);
  // The lookups use another letter case than the script, `named` and "Quoted", so case must not
  // matter when a resource is found by name.
  EXPECT_GE(c.rc.Find(9, "NAMED"), 0);
  EXPECT_GE(c.rc.Find(9, "quoted"), 0);
  const auto acc = c.Get(9, 7);
  // One entry takes five bytes: a flag byte, a 16-bit key and a 16-bit command.
  ASSERT_EQ(acc.size(), 5u);
  EXPECT_EQ(acc[0], 0x80) << "last entry marked, ASCII";
  // "^Z" means the control character: Z is 90, and 90 - 64 = 26.
  EXPECT_EQ(acc[1], 26);
}

// One dialog holds every control form the test knows, because each shorthand brings its own window
// class and default style. What a line adds is combined with those defaults, and NOT takes a bit
// out of them.
TEST(Statements, EveryControlShorthandAndStyleExpressions) {
  const Compiled c = Compile(
      "1 DIALOG 10, 20, 300, 200\n"
      "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION\n"
      "CAPTION \"Caption \xC3\xA4\"\n"
      "FONT 8, \"MS Sans Serif\"\n"
      "MENU 5001\n"
      "CLASS \"MyDialog\"\n"
      "BEGIN\n"
      "  LTEXT \"l\", 1, 1, 2, 3, 4\n"
      "  RTEXT \"r\", 2, 1, 2, 3, 4, NOT WS_GROUP\n"
      "  CTEXT \"c\", 3, 1, 2, 3, 4, SS_NOPREFIX\n"
      "  PUSHBUTTON \"p\", 4, 1, 2, 3, 4, WS_DISABLED\n"
      "  DEFPUSHBUTTON \"d\", 5, 1, 2, 3, 4\n"
      "  CHECKBOX \"x\", 6, 1, 2, 3, 4\n"
      "  AUTOCHECKBOX \"x\", 7, 1, 2, 3, 4\n"
      "  RADIOBUTTON \"o\", 8, 1, 2, 3, 4, WS_GROUP\n"
      "  AUTORADIOBUTTON \"o\", 9, 1, 2, 3, 4\n"
      "  GROUPBOX \"g\", 10, 1, 2, 3, 4\n"
      "  EDITTEXT 11, -1, -2, 3, 4, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL\n"
      "  LISTBOX 12, 1, 2, 3, 4, LBS_OWNERDRAWFIXED | LBS_WANTKEYBOARDINPUT\n"
      "  COMBOBOX 13, 1, 2, 3, 4, CBS_DROPDOWNLIST\n"
      "  SCROLLBAR 14, 1, 2, 3, 4, SBS_VERT\n"
      "  ICON \"LIGHT\", 15, 1, 2\n"
      "  CONTROL \"t\", 16, \"button\", BS_AUTOCHECKBOX | 0x100, 1, 2, 3, 4\n"
      "  CONTROL \"\", -1, STATIC, SS_GRAYFRAME, 0, 40, 128, 1\n"
      "END\n");
  const auto data = c.Get(5, 1);
  platform::res::DialogTemplate d;
  ASSERT_TRUE(platform::res::ParseDialogTemplate(data.data(), data.size(), d));
  // The FONT statement adds DS_SETFONT by itself; the script's STYLE line does not name it.
  EXPECT_EQ(d.style, DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT);
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  EXPECT_EQ(d.caption, "Caption \xE4");
  EXPECT_EQ(d.faceName, "MS Sans Serif");
  // A menu given by number comes back from the parser as "#" and the number, which keeps it apart
  // from a menu given by name.
  EXPECT_EQ(d.menu, "#5001");
  EXPECT_EQ(d.className, "MyDialog");
  // Every control gets these two bits, including those written with the general CONTROL statement.
  const DWORD base = WS_CHILD | WS_VISIBLE;
  // The rows stand in the order of the script's controls and are matched by index, so a control
  // added to the script needs its row at the same place. The RTEXT row lacks the WS_GROUP that
  // LTEXT and CTEXT have, because its line says NOT WS_GROUP. The two CONTROL rows hold nothing
  // beyond `base` and the style written out, so the button among them has no WS_TABSTOP.
  struct Expect {
    const char* cls;
    DWORD style;
  } expect[] = {
      {"STATIC", base | SS_LEFT | WS_GROUP},
      {"STATIC", base | SS_RIGHT},
      {"STATIC", base | SS_CENTER | WS_GROUP | SS_NOPREFIX},
      {"BUTTON", base | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED},
      {"BUTTON", base | BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"BUTTON", base | BS_CHECKBOX | WS_TABSTOP},
      {"BUTTON", base | BS_AUTOCHECKBOX | WS_TABSTOP},
      {"BUTTON", base | BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP},
      {"BUTTON", base | BS_AUTORADIOBUTTON | WS_TABSTOP},
      {"BUTTON", base | BS_GROUPBOX},
      {"EDIT", base | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL},
      {"LISTBOX", base | LBS_NOTIFY | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_WANTKEYBOARDINPUT},
      {"COMBOBOX", base | WS_TABSTOP | 0x0003},
      {"SCROLLBAR", base | 0x0001},
      {"STATIC", base | SS_ICON},
      {"BUTTON", base | BS_AUTOCHECKBOX | 0x100},
      {"STATIC", base | SS_GRAYFRAME},
  };
  // Fatal, because the loop below uses the index of the parsed items on `expect` and would
  // otherwise run past its end.
  ASSERT_EQ(d.items.size(), std::size(expect));
  for (size_t i = 0; i < d.items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.items[i].className, expect[i].cls);
    EXPECT_EQ(d.items[i].style, expect[i].style);
  }
  // Item 10 is the EDITTEXT, whose position is negative: coordinates have to survive as signed
  // values.
  EXPECT_EQ(d.items[10].x, -1);
  EXPECT_EQ(d.items[10].y, -2);
  // An ICON control carries the name of its icon where other controls have their text.
  EXPECT_EQ(d.items[14].text, "LIGHT");
  // The id -1 is kept in 16 bits and reads back as 0xFFFF.
  EXPECT_EQ(d.items[16].id, 0xFFFF);
}

// A dialog without STYLE gets a style of its own, and without FONT the DS_SETFONT bit must be
// missing, which the exact comparison of the style covers. An empty BEGIN END is allowed for a
// dialog, while a menu or an accelerator table without entries is an error.
TEST(Statements, DialogWithoutFontOrStyleTakesTheDefaults) {
  const Compiled c = Compile("2 DIALOG 0, 0, 10, 10 BEGIN END\n");
  const auto data = c.Get(5, 2);
  platform::res::DialogTemplate d;
  ASSERT_TRUE(platform::res::ParseDialogTemplate(data.data(), data.size(), d));
  EXPECT_EQ(d.style, WS_POPUP | WS_BORDER | WS_SYSMENU);
  EXPECT_EQ(d.pointSize, 0);
  EXPECT_TRUE(d.items.empty());
}

// Options may be separated by commas or by spaces alone, and several of them combine, as in
// CHECKED GRAYED. The flags are compared exactly, so a stray bit fails as well as a missing one.
TEST(Statements, MenuOptionsAndNesting) {
  const Compiled c = Compile(
      "1 MENU\nBEGIN\n"
      "  POPUP \"&A\", GRAYED\n  BEGIN\n"
      "    MENUITEM \"x\", 1, CHECKED GRAYED\n"
      "    POPUP \"sub\"\n    BEGIN\n      MENUITEM \"y\", 2, INACTIVE\n    END\n"
      "    MENUITEM \"z\", 3, MENUBREAK\n"
      "  END\n"
      "  MENUITEM \"&Help\", 4, HELP\n"
      "END\n");
  const auto data = c.Get(4, 1);
  std::vector<platform::res::MenuItem> m;
  ASSERT_TRUE(platform::res::ParseMenuTemplate(data.data(), data.size(), m));
  // The size checks are fatal because the lines after them index into these vectors.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].flags, MF_POPUP | MF_GRAYED);
  ASSERT_EQ(m[0].children.size(), 3u);
  EXPECT_EQ(m[0].children[0].flags, MF_CHECKED | MF_GRAYED);
  EXPECT_EQ(m[0].children[1].flags, MF_POPUP);
  ASSERT_EQ(m[0].children[1].children.size(), 1u);
  // INACTIVE in the script is MF_DISABLED in the template, a different bit from GRAYED.
  EXPECT_EQ(m[0].children[1].children[0].flags, MF_DISABLED);
  EXPECT_EQ(m[0].children[2].flags, MF_MENUBREAK);
  EXPECT_EQ(m[1].flags, MF_HELP);
  EXPECT_EQ(m[1].id, 4);
}

// Serves both the script table and the pixel art table. `expected` starts with the line number,
// since each test puts its own file name and colon in front.
struct ErrorCase {
  const char* script;
  const char* expected;  // the message begins with it
};

// Empty, but needed as a type of its own: a table is bound to the suite it names, so these cases
// run only with the tests of this class.
class ScriptErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptErrors, NameFileAndLine) {
  const std::string error = FirstError(GetParam().script);
  // rfind with start position 0 can match only at the very beginning, which makes this a prefix
  // test; a case may leave out the end of a long message.
  EXPECT_EQ(error.rfind(std::string("/nonexistent/test.rc:") + GetParam().expected, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(
        ErrorCase{"STRINGTABLE\nBEGIN\n 1 \"snow \xE2\x98\x83\"\nEND\n", "3: character U+2603 has no Windows-1252 code"},
        ErrorCase{"STRINGTABLE\nBEGIN\n 1 \"c1 \xC2\x81\"\nEND\n", "3: character U+0081 has no Windows-1252"},
        ErrorCase{"STRINGTABLE\nBEGIN\n 1 \"bad \xC3\"\nEND\n", "3: invalid UTF-8"},
        ErrorCase{"STRINGTABLE\nBEGIN\n 1 \"over \xC0\xAF\"\nEND\n", "3: invalid UTF-8"},
        ErrorCase{"STRINGTABLE\nBEGIN\n 1 \"open\nEND\n", "3: unterminated string"},
        ErrorCase{"STRINGTABLE\nBEGIN\n 1 \"\\q\"\nEND\n", "3: unknown escape \\q"},
        ErrorCase{"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", "4: resource defined twice (first at line 3)"},
        ErrorCase{"STRINGTABLE\nBEGIN\n 0 \"a\"\nEND\n", "3: string id must be 1 to 65535"},
        ErrorCase{"STRINGTABLE\nBEGIN\n 1 \"a\"\n", "4: missing END"},
        ErrorCase{"\n\n1 MENU\nBEGIN\nEND\n", "4: empty menu or popup"},
        ErrorCase{"1 MENU\nBEGIN\n MENUITEM \"x\" 5\nEND\n", "3: expected ','"},
        ErrorCase{"1 MENU\nBEGIN\n ITEM \"x\", 5\nEND\n", "3: expected MENUITEM, POPUP or END, found ITEM"},
        ErrorCase{"1 DIALOG 0, 0, 1\nBEGIN\nEND\n", "2: expected ','"},
        ErrorCase{"1 DIALOG 0,0,9,9\nBEGIN\n BUTTONX \"a\", 1, 0,0,1,1\nEND\n", "3: unknown control BUTTONX"},
        ErrorCase{"1 DIALOG 0,0,9,9\nSTYLE WS_POPUP | WS_NOSUCH\nBEGIN\nEND\n", "2: unknown name WS_NOSUCH"},
        ErrorCase{"1 DIALOG 0,0,99999,9\nBEGIN\nEND\n", "1: coordinate out of range"},
        ErrorCase{"1 DIALOG 0,0,9,9\nFONT 0, \"x\"\nBEGIN\nEND\n", "2: font size out of range"},
        ErrorCase{"1 ACCELERATORS\nBEGIN\n \"ab\", 1\nEND\n", "3: an accelerator key in quotes is one character"},
        ErrorCase{"1 ACCELERATORS\nBEGIN\n \"a\", 1, SHIFT\nEND\n", "3: SHIFT and CONTROL need VIRTKEY"},
        ErrorCase{"1 ACCELERATORS\nBEGIN\n VK_F1, 1, VIRTKEY, ASCII\nEND\n", "3: VIRTKEY and ASCII together"},
        ErrorCase{"1 ACCELERATORS\nBEGIN\nEND\n", "1: empty accelerator table"},
        ErrorCase{"1 RCDATA\nBEGIN\nEND\n", "1: unknown resource type RCDATA"},
        ErrorCase{"0 MENU\nBEGIN\nEND\n", "1: resource id must be 1 to 65535"},
        ErrorCase{"#pragma once\n", "1: #pragma is not supported"},
        ErrorCase{"#define A 1\n#define A 2\n", "2: A defined twice with different values"},
        ErrorCase{"#define A\n1 MENU\n", "1: #define A needs a value"},
        ErrorCase{"1 ICON \"missing.pix\"\n", "1: /nonexistent/missing.pix: cannot open"},
        ErrorCase{"/* open\n\n", "1: unterminated comment"},
        ErrorCase{"1 MENU\nBEGIN\n MENUITEM \"x\", 1 $\nEND\n", "3: unexpected character '$'"}));

// #include: a header of "#define NAME number" lines beside the script or in a folder given.
class Includes : public ::testing::Test {
 protected:
  // The two folders are siblings, so a script in src must go up through ".." to reach shared.
  void SetUp() override {
    std::filesystem::create_directories(dir_.path + "/src");
    std::filesystem::create_directories(dir_.path + "/shared");
  }
  std::string Src() const { return dir_.path + "/src"; }
  // Goes through CompileFile with a real file on disk, because an include is resolved from the
  // script's place. Each call overwrites src/test.rc, so a test can compile the same script again
  // with other folders.
  taven_rc::Result CompileIn(const std::string& script, const std::vector<std::string>& includeDirs = {}) {
    const std::string path = dir_.Write("src/test.rc", script);
    return taven_rc::CompileFile(path, includeDirs);
  }
  Dir dir_;
};

// The header shows what is accepted around plain defines: both kinds of comment, blank lines, a
// hexadecimal number with an L suffix, and a name defined again with the same value. Its names
// then work as ids in front of a resource, inside a string table and in expressions.
TEST_F(Includes, NamesFromTheHeaderNumberResourcesAndTheHeaderIsAnInput) {
  const std::string header = dir_.Write("src/ids.h",
                                        "// ids\n#define IDS_ONE 1\n\n/* two\n   lines */\n#define IDS_TWO 0x2L\n"
                                        "#define IDM_MENU 7   // trailing comment\n#define IDS_ONE 1\n");
  const taven_rc::Result r = CompileIn(
      "#include \"ids.h\"\nSTRINGTABLE { IDS_ONE \"one\"  IDS_TWO + 1 \"three\" }\n"
      "IDM_MENU MENU { MENUITEM \"x\", IDS_TWO }\n");
  // gtest evaluates the streamed part only when the check fails, so errors[0] is not touched while
  // the vector is empty.
  ASSERT_TRUE(r.errors.empty()) << r.errors[0];
  platform::ResourceContainer rc;
  ASSERT_TRUE(rc.Open(r.container.data(), r.container.size()));
  EXPECT_GE(rc.Find(6, 1), 0);
  // IDS_TWO + 1 with IDS_TWO as 0x2L gives string 3.
  EXPECT_GE(rc.Find(6, 3), 0);
  EXPECT_GE(rc.Find(4, 7), 0);
  // `inputs` lists what was read besides the script itself; the command line turns it into
  // dependencies.
  EXPECT_EQ(r.inputs, std::vector<std::string>{header});
}

// The same script is compiled twice and differs only in the folders allowed. The name in the
// include is still taken from the script's folder; the folder passed in is what permits the file
// found there.
TEST_F(Includes, AFolderGivenReachesAHeaderOutsideTheScriptsFolder) {
  dir_.Write("shared/ids.h", "#define IDS_ONE 1\n");
  const std::string script = "#include \"../shared/ids.h\"\nSTRINGTABLE { IDS_ONE \"one\" }\n";
  const taven_rc::Result allowed = CompileIn(script, {dir_.path + "/shared"});
  EXPECT_TRUE(allowed.errors.empty()) << allowed.errors[0];
  const taven_rc::Result refused = CompileIn(script);
  // Exactly one error: the name IDS_ONE, undefined without its header, is not reported on top of
  // the refused include.
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_EQ(refused.errors[0], Src() + "/test.rc:1: ../shared/ids.h is outside the include directories");
  EXPECT_TRUE(refused.container.empty());
}

// `name` becomes the end of the test's name, so it must be unique within the table and made of
// letters, digits or underscores.
struct IncludeCase {
  const char* name;
  const char* header;    // src/ids.h
  const char* script;    // src/test.rc
  const char* expected;  // the whole message, $ for the script's folder
};
// gtest finds this by argument lookup and prints the case's name; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const IncludeCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter, since Includes already derives from ::testing::Test
// and TestWithParam would bring in that base a second time.
class IncludeErrors : public Includes, public ::testing::WithParamInterface<IncludeCase> {};

// Every case gets the same surroundings and uses the part it needs: its own src/ids.h, a header
// one level above the script's folder, and a link to that header from inside the folder.
TEST_P(IncludeErrors, NameTheFileAndLine) {
  dir_.Write("src/ids.h", GetParam().header);
  dir_.Write("outside.h", "#define A 1\n");
  // The link's own path lies in an allowed folder while its target does not, so a check of the
  // written path alone would accept it. The symlinkOut case expects a refusal.
  std::filesystem::create_symlink(dir_.path + "/outside.h", Src() + "/link.h");
  std::string expected = GetParam().expected;
  // A message can hold the mark twice, once for the script and once for the file it names. The
  // search begins at the front each time, so the loop ends only if the folder's path has no '$'
  // itself.
  for (size_t at; (at = expected.find('$')) != std::string::npos;) expected.replace(at, 1, Src());
  const taven_rc::Result r = CompileIn(GetParam().script);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0], expected);
  EXPECT_TRUE(r.container.empty());
}

// Errors inside the header carry the header's path and line, errors of the include statement those
// of the script. againstScript shows the order: the script defines A first, so the header's later
// value is the one reported. A header is stricter than a script: `1 | 2` is refused here, while a
// script may define a name as an expression.
INSTANTIATE_TEST_SUITE_P(
    Table, IncludeErrors,
    ::testing::Values(
        IncludeCase{"pragma", "#pragma once\n", "#include \"ids.h\"\n",
                    "$/ids.h:1: a header holds only #define NAME number lines"},
        IncludeCase{"resource", "#define A 1\nSTRINGTABLE { A \"a\" }\n", "#include \"ids.h\"\n",
                    "$/ids.h:2: a header holds only #define NAME number lines"},
        IncludeCase{"nested", "\n#include \"link.h\"\n", "#include \"ids.h\"\n",
                    "$/ids.h:2: a header holds only #define NAME number lines"},
        IncludeCase{"noName", "#define 5 1\n", "#include \"ids.h\"\n", "$/ids.h:1: #define needs a name"},
        IncludeCase{"noValue", "#define A\n#define B 2\n", "#include \"ids.h\"\n", "$/ids.h:1: #define A needs a number"},
        IncludeCase{"nameValue", "#define A B\n", "#include \"ids.h\"\n", "$/ids.h:1: #define A needs a number"},
        IncludeCase{"negative", "#define A -1\n", "#include \"ids.h\"\n", "$/ids.h:1: #define A needs a number"},
        IncludeCase{"expression", "#define A 1 | 2\n", "#include \"ids.h\"\n",
                    "$/ids.h:1: unexpected text after #define"},
        IncludeCase{"twice", "#define A 1\n#define A 2\n", "#include \"ids.h\"\n",
                    "$/ids.h:2: A defined twice with different values"},
        IncludeCase{"againstScript", "#define A 1\n", "#define A 2\n#include \"ids.h\"\n",
                    "$/ids.h:1: A defined twice with different values"},
        IncludeCase{"comment", "/* open\n", "#include \"ids.h\"\n", "$/ids.h:1: unterminated comment"},
        IncludeCase{"missing", "", "\n#include \"none.h\"\n", "$/test.rc:2: $/none.h: cannot open"},
        IncludeCase{"unquoted", "", "#include IDS\n", "$/test.rc:1: #include needs a file name in double quotes"},
        IncludeCase{"angle", "", "#include <ids.h>\n", "$/test.rc:1: unexpected character '<'"},
        IncludeCase{"trailing", "", "#include \"ids.h\" 5\n", "$/test.rc:1: unexpected text after #include"},
        IncludeCase{"absolute", "", "#include \"/etc/hostname\"\n",
                    "$/test.rc:1: #include names a file relative to the script"},
        IncludeCase{"parent", "", "#include \"../outside.h\"\n",
                    "$/test.rc:1: ../outside.h is outside the include directories"},
        IncludeCase{"symlinkOut", "", "#include \"link.h\"\n",
                    "$/test.rc:1: link.h is outside the include directories"},
        IncludeCase{"itself", "", "#include \"test.rc\"\n", "$/test.rc:1: test.rc is the script itself"}),
    [](const ::testing::TestParamInfo<IncludeCase>& info) { return std::string(info.param.name); });

// The '#' has two roles: it starts a comment line and may also stand before a colour. Pixels are
// stored row by row, so the '.' of "r.G" is index 1; it gets the value 0 and its flag in
// `transparent`. The palette lists the visible colours alone, in the order they were defined.
TEST(PixelArt, ParsesPaletteAndRows) {
  taven_rc::Picture p;
  std::string error;
  ASSERT_TRUE(taven_rc::ParsePixelArt(
      "# comment\npalette\n  . transparent\n  r FF0000\n  G #00ff00\npixels\n  r.G\n  GGr\n", "a.pix", p, error))
      << error;
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(p.pixels, (std::vector<uint32_t>{0xFF0000, 0, 0x00FF00, 0x00FF00, 0x00FF00, 0xFF0000}));
  EXPECT_EQ(p.transparent, (std::vector<bool>{false, true, false, false, false, false}));
  EXPECT_EQ(p.palette, (std::vector<uint32_t>{0xFF0000, 0x00FF00}));
}

// A suite of its own, so that the shared case type does not mix these texts with the resource
// scripts.
class PixelArtErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PixelArtErrors, NameFileAndLine) {
  // The parser gets the text directly; "a.pix" is no file on disk, only the name put into
  // messages.
  taven_rc::Picture p;
  std::string error;
  EXPECT_FALSE(taven_rc::ParsePixelArt(GetParam().script, "a.pix", p, error));
  EXPECT_EQ(error.rfind(std::string("a.pix:") + GetParam().expected, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PixelArtErrors,
    ::testing::Values(ErrorCase{"pixels\n", "1: 'pixels' must follow the palette"},
                      ErrorCase{"rrr\n", "1: expected 'palette'"},
                      ErrorCase{"palette\nr FF000\n", "2: bad colour 'FF000'"},
                      ErrorCase{"palette\nrr FF0000\n", "2: a palette line is one character and a colour"},
                      ErrorCase{"palette\nr FF0000\nr 00FF00\n", "3: character 'r' defined twice"},
                      ErrorCase{"palette\nr FF0000\ns FF0000\n", "3: colour of 's' repeats that of 'r'"},
                      ErrorCase{"palette\n. none\n, transparent\n", "3: only one transparent character"},
                      ErrorCase{"palette\nr FF0000\npixels\nrr\nr\n", "5: row of 1 pixels, the first row has 2"},
                      ErrorCase{"palette\nr FF0000\npixels\nrx\n", "4: character 'x' is not in the palette"},
                      ErrorCase{"palette\nr FF0000\npixels\n", "3: no pixels"},
                      ErrorCase{"palette\na 000000\nb 000001\nc 000002\nd 000003\ne 000004\nf 000005\n"
                                "g 000006\nh 000007\ni 000008\nj 000009\nk 00000A\nl 00000B\nm 00000C\n"
                                "n 00000D\no 00000E\np 00000F\nq 000010\n",
                                "18: more than 16 colours"}));

// Three visible colours fit into a 16-colour table, so the compiler should choose 4 bits per pixel
// and keep transparency in the separate mask.
TEST(Images, PngIconWithFewColoursIs4BitWithMask) {
  Dir dir;
  std::vector<uint32_t> pixels(32 * 32, 0x00000000);  // transparent
  // Draws a red diagonal, a blue column and a white row. They all cross at row 5, column 5, where
  // white is written last and stays.
  for (int i = 0; i < 32; ++i) {
    pixels[i * 32 + i] = 0xFFFF0000;
    pixels[i * 32 + 5] = 0xFF0000FF;
    pixels[5 * 32 + i] = 0xFFFFFFFF;
  }
  WritePng(dir.path + "/i.png", 32, 32, pixels);
  const Compiled c = Compile("5100 ICON \"i.png\"\n", dir.path);
  const auto group = c.Get(14, 5100);
  WORD id = 0;
  // The script's id belongs to the icon group; the image is a separate resource of type 3 whose id
  // has to be read from the group first.
  ASSERT_TRUE(platform::dib::FirstIconOfGroup(group.data(), group.size(), id));
  // The group starts with a 6-byte header, and the colour count is byte 2 of the entry after it.
  EXPECT_EQ(group[6 + 2], 16) << "colour count";
  const auto dib = c.Get(3, id);
  EXPECT_EQ(dib[14], 4) << "bit count";
  // An icon's header counts colours and mask as one picture: 32 + 32 = 64 rows.
  EXPECT_EQ(dib[8], 64) << "height of colours and mask";
  platform::dib::Image image;
  ASSERT_TRUE(platform::dib::Decode(dib.data(), dib.size(), true, image));
  for (int i = 0; i < 32 * 32; ++i) {
    // Where the PNG is transparent the mask must be 1 and the colour 0; elsewhere the mask is 0
    // and the colour is the PNG's without its alpha byte.
    const bool clear = (pixels[i] >> 24) == 0;
    ASSERT_EQ(image.mask[i], clear ? 1 : 0) << i;
    ASSERT_EQ(image.pixels[i], clear ? 0u : (pixels[i] & 0xFFFFFF)) << i;
  }
}

// The 7 x 3 pixels all differ, which makes 21 colours, too many for a 16-colour table. Red grows
// with x and green with y, so swapped channels, flipped rows or exchanged axes would show in the
// final comparison.
TEST(Images, PngBitmapWithManyColoursIs24Bit) {
  Dir dir;
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) pixels.push_back(0xFF000000 | static_cast<uint32_t>((x * 37) << 16 | (y * 91) << 8 | (x + y)));
  WritePng(dir.path + "/b.png", 7, 3, pixels);
  const Compiled c = Compile("9 BITMAP \"b.png\"\n", dir.path);
  const auto dib = c.Get(2, 9);
  ASSERT_GE(dib.size(), 40u);
  EXPECT_EQ(dib[14], 24);
  // A row is 7 * 3 = 21 bytes and DIB rows end on a multiple of four, so 24; with the 40-byte
  // header the whole is 40 + 72 = 112 bytes.
  EXPECT_EQ(dib.size(), 40u + 3u * 24u) << "rows of 21 bytes padded to 24, no colour table";
  platform::dib::Image image;
  ASSERT_TRUE(platform::dib::Decode(dib.data(), dib.size(), false, image));
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(image.pixels[i], pixels[i] & 0xFFFFFF);
}

// Each message starts with the script's line that names the picture and then gives the picture's
// path with the reason.
TEST(Images, RefusedPictures) {
  Dir dir;
  WritePng(dir.path + "/small.png", 16, 16, std::vector<uint32_t>(256, 0xFF000000));
  EXPECT_EQ(FirstError("1 ICON \"small.png\"\n", dir.path),
            dir.path + "/test.rc:1: " + dir.path + "/small.png: an icon is 32 x 32 pixels, this picture is 16 x 16");
  // Four opaque black pixels, of which one is then made transparent: a single one is enough for a
  // bitmap to be refused.
  std::vector<uint32_t> see(4, 0xFF000000);
  see[1] = 0x00000000;
  WritePng(dir.path + "/alpha.png", 2, 2, see);
  EXPECT_NE(FirstError("1 BITMAP \"alpha.png\"\n", dir.path).find("a bitmap has no transparent pixels"),
            std::string::npos);
  dir.Write("text.png", "not a png");
  EXPECT_NE(FirstError("1 BITMAP \"text.png\"\n", dir.path).find("not a readable PNG"), std::string::npos);
  dir.Write("bad.pix", "palette\nr FF0000\npixels\nrq\n");
  EXPECT_EQ(FirstError("\n1 BITMAP \"bad.pix\"\n", dir.path),
            dir.path + "/test.rc:2: " + dir.path + "/bad.pix:4: character 'q' is not in the palette");
}

// The command line: exit codes, outputs, the dependency file and messages on stderr.
// `shell`: commands run first in the compiler's shell (limits, say).
int RunRc(const std::string& args, std::string* err = nullptr, const std::string& shell = "") {
  // Kept outside the test's folder, so listings of that folder show only what the test and the
  // compiler put there. The process id separates test programs running at the same time.
  const std::string errFile = std::filesystem::temp_directory_path() / ("rc-stderr-" + std::to_string(getpid()));
  // `shell` is placed in front within the same command, so a limit or trap set there is inherited
  // by the compiler. The shell splits the arguments at spaces, so the paths passed in must not
  // contain any.
  const int status =
      std::system((shell + std::string(TAVEN_RC_PATH) + " " + args + " 2>" + errFile).c_str());
  if (err) {
    std::ifstream in(errFile);
    std::ostringstream s;
    s << in.rdbuf();
    *err = s.str();
  }
  std::remove(errFile.c_str());
  // -1 stands for a shell that did not exit normally and equals none of the exit codes the tests
  // expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same script is run for both kinds of output. The container's size is carried over from the
// first run to check the array in the second.
TEST(CommandLine, WritesContainerSourceAndDependencies) {
  Dir dir;
  dir.Write("p.pix", "palette\nk 000000\npixels\nkk\n");
  const std::string script = dir.Write("s.rc", "STRINGTABLE { 1 \"one\" }\n5000 BITMAP \"p.pix\"\n");
  ASSERT_EQ(RunRc(script + " -o " + dir.path + "/OUT.ENG --depfile " + dir.path + "/out.d"), 0);
  const std::string container = dir.Read("OUT.ENG");
  EXPECT_EQ(container.substr(0, 8), "TAVNRSRC");
  // The dependency file is a make rule: the output, a colon, the script, then each further input
  // on a continued line.
  EXPECT_EQ(dir.Read("out.d"), dir.path + "/OUT.ENG: " + script + " \\\n  " + dir.path + "/p.pix\n");

  ASSERT_EQ(RunRc(script + " --cpp " + dir.path + "/r.cpp --library"), 0);
  const std::string source = dir.Read("r.cpp");
  EXPECT_NE(source.find("RegisterEmbeddedResources(kResources, sizeof kResources, kResources, true)"), std::string::npos);
  // The bytes 54 41 56 4E are "TAVN", the start of the container's magic.
  EXPECT_NE(source.find("0x54, 0x41, 0x56, 0x4e"), std::string::npos) << "the magic, embedded";
  // The array has as many elements as the container file has bytes, so the whole container is
  // embedded.
  EXPECT_NE(source.find("kResources[" + std::to_string(container.size()) + "]"), std::string::npos);
}

// First run without the folder, which must fail, then with -I, which must succeed. Exit code 1
// means the input was refused, 2 that the command line itself was wrong.
TEST(CommandLine, IncludeFoldersComeFromDashIAndHeadersAreDependencies) {
  Dir dir;
  std::filesystem::create_directories(dir.path + "/src");
  std::filesystem::create_directories(dir.path + "/ids");
  const std::string header = dir.Write("ids/ids.h", "#define IDS_ONE 1\n");
  const std::string script = dir.Write("src/s.rc", "#include \"../ids/ids.h\"\nSTRINGTABLE { IDS_ONE \"one\" }\n");
  std::string err;
  EXPECT_EQ(RunRc(script + " -o " + dir.path + "/OUT", &err), 1);
  EXPECT_EQ(err, script + ":1: ../ids/ids.h is outside the include directories\n");
  ASSERT_EQ(RunRc(script + " -o " + dir.path + "/OUT -I " + dir.path + "/ids --depfile " + dir.path + "/out.d"), 0);
  // The header is listed as the script's folder plus the name in the include, with the ".." left
  // in place.
  EXPECT_EQ(dir.Read("out.d"), dir.path + "/OUT: " + script + " \\\n  " + dir.path + "/src/../ids/ids.h\n");
  EXPECT_EQ(RunRc(script + " -o " + dir.path + "/OUT -I", &err), 2) << "-I without its folder";
}

// The three failures differ in kind: an error in the script, a command line that names no output,
// and a script that cannot be opened. The last has no line to report, so its message goes from the
// path straight to the reason.
TEST(CommandLine, ErrorsGoToStderrAndLeaveNoOutput) {
  Dir dir;
  const std::string script = dir.Write("bad.rc", "STRINGTABLE\nBEGIN\n 1 \"x\"\n 1 \"y\"\nEND\n");
  std::string err;
  EXPECT_EQ(RunRc(script + " -o " + dir.path + "/OUT", &err), 1);
  EXPECT_EQ(err, script + ":4: resource defined twice (first at line 3)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/OUT"));
  EXPECT_EQ(RunRc(script, &err), 2) << "no output named";
  EXPECT_NE(err.find("usage:"), std::string::npos);
  EXPECT_EQ(RunRc(dir.path + "/missing.rc -o " + dir.path + "/OUT", &err), 1);
  EXPECT_EQ(err, dir.path + "/missing.rc: cannot open\n");
}

// A write that fails (here the file size limit, as a full disk would) installs nothing:
// the output from before stays, and no temporary file is left.
TEST(CommandLine, AFailedWriteLeavesTheOutputFromBefore) {
  Dir dir;
  const std::string small = dir.Write("small.rc", "STRINGTABLE { 1 \"one\" }\n");
  // A good output has to exist first, so that there is something the failed run could damage.
  ASSERT_EQ(RunRc(small + " -o " + dir.path + "/OUT.ENG"), 0);
  const std::string before = dir.Read("OUT.ENG");
  std::string table = "STRINGTABLE {\n";
  // 200 strings of 100 characters are at least 20000 bytes. Eight blocks are 4096 bytes, or 8192
  // in shells that count in 1024, so the container passes the limit either way.
  for (int i = 1; i <= 200; ++i) table += " " + std::to_string(i) + " \"" + std::string(100, 'x') + "\"\n";
  const std::string big = dir.Write("big.rc", table + "}\n");
  std::string err;
  // The limit in blocks of at least 512 bytes; past it a write fails instead of the
  // signal ending the compiler.
  EXPECT_EQ(RunRc(big + " -o " + dir.path + "/OUT.ENG", &err, "trap '' XFSZ; ulimit -f 8; "), 1);
  EXPECT_EQ(err, dir.path + "/OUT.ENG: cannot write\n");
  EXPECT_EQ(dir.Read("OUT.ENG"), before) << "a half-written output was put in place";
  // The listing is compared as a whole, so a leftover temporary file fails the test whatever its
  // name. It is sorted because a directory is read in no fixed order; capitals come before small
  // letters.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"OUT.ENG", "big.rc", "small.rc"}));
}

// The output goes through a fresh temporary name: a file or link waiting at the old fixed
// name is left alone, and nothing but the output remains.
TEST(CommandLine, OutputIsWrittenThroughAFreshTemporaryName) {
  Dir dir;
  const std::string script = dir.Write("s.rc", "STRINGTABLE { 1 \"one\" }\n");
  const std::string victim = dir.Write("victim", "precious");
  // Writing through this link would overwrite `victim`, so its unchanged text shows that the name
  // was not opened for output.
  std::filesystem::create_symlink(victim, dir.path + "/OUT.ENG.tmp");
  ASSERT_EQ(RunRc(script + " -o " + dir.path + "/OUT.ENG"), 0);
  EXPECT_EQ(dir.Read("victim"), "precious");
  EXPECT_EQ(dir.Read("OUT.ENG").substr(0, 8), "TAVNRSRC");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The waiting link must still be there too, neither replaced nor removed.
  EXPECT_EQ(names, (std::vector<std::string>{"OUT.ENG", "OUT.ENG.tmp", "s.rc", "victim"}));
  // The output keeps the usual mode of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat((dir.path + "/OUT.ENG").c_str(), &info), 0);
  // With the common mask 022 this expects 0644. A file made by mkstemp starts as 0600, so a
  // temporary file renamed as it is would fail here.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
