/*
 * Gives the kernel tests a temporary folder, a compile step for resource scripts and one large
 * sample script with its pictures. To compile the sample, a test creates a TempDir, fills it with
 * WriteFullScriptImages and passes its path to Compile along with FullScript, because the script
 * names its .pix files without a folder. A folder that can't be made and a script that doesn't
 * compile are both reported through ADD_FAILURE, which marks the test as failed but lets it run
 * on.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "compiler.h"

namespace kernel_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kernel-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so `pattern` must be writable and `path_` is taken from
  // it afterwards.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code passed, a failed removal is not thrown as a filesystem error; an exception
  // leaving a destructor would end the whole test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string p = File(name);
  // The temporary stream is closed at the end of this statement, so the file can be read as soon
  // as the path is returned.
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> Compile(const std::string& script, const std::string& dir) {
  const taven_rc::Result r = taven_rc::CompileScript(script, dir.empty() ? "test.rc" : dir + "/test.rc");
  for (const std::string& e : r.errors) ADD_FAILURE() << e;
  return r.container;
}

std::string FullScript() {
  // In a raw string the backslashes stay as typed, so the script compiler receives \t and \x80 as
  // escapes and has to resolve them itself.
  return R"rc(
#define IDM_EXIT 107
STRINGTABLE
BEGIN
  100, "Look for incoming messages"
  1025 "Sent at:    "
  1035 "You don´t have a password yet. Please enter new password."
  1111 "Dez."
  1200 "Tab\tand \x80 and \"quoted\""
END

LIGHT ICON "light.pix"
5100 ICON "arrow.pix"
5000 BITMAP "strip.pix"

5001 MENU
BEGIN
  POPUP "&File"
  BEGIN
    MENUITEM "&Retrieve incoming messages", 100
    MENUITEM SEPARATOR
    MENUITEM "E&xit\tAlt+F4", IDM_EXIT
  END
  POPUP "&Display"
  BEGIN
    MENUITEM "&all messages", 112, CHECKED
    MENUITEM "all &new messages", 115, GRAYED
  END
END

5007 DIALOG 0, 0, 128, 100
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
CAPTION "Login TavenNote"
FONT 8, "System"
BEGIN
  LTEXT "&User-ID:", -1, 4, 8, 62, 8
  EDITTEXT 100, 68, 6, 56, 12, ES_UPPERCASE
  EDITTEXT 101, 68, 22, 56, 12, ES_PASSWORD | ES_UPPERCASE
  CONTROL "", -1, "STATIC", SS_GRAYFRAME, 0, 40, 128, 1
  DEFPUSHBUTTON "&Ok", IDOK, 4, 82, 52, 14
  PUSHBUTTON "&Cancel", IDCANCEL, 72, 82, 52, 14
  CTEXT "TavenNote", -1, 140, 26, 66, 8
  LISTBOX 102, 4, 14, 90, 166, LBS_NOTIFY | LBS_SORT | WS_VSCROLL | NOT WS_BORDER
  GROUPBOX "Display", -1, 58, 152, 170, 66
  RADIOBUTTON "sort by &name", 110, 64, 166, 152, 10
  ICON LIGHT, -1, 166, 6, 18, 20
  ICON 5100, -1, 10, 6
  CONTROL "custom", 300, CustomClass, WS_TABSTOP, 1, 2, 3, 4
END

5003 ACCELERATORS
BEGIN
  VK_DELETE, 104, VIRTKEY
  VK_F4, 107, VIRTKEY, ALT
  "a", 200, VIRTKEY, SHIFT, CONTROL
  "^C", 201
END
)rc";
}

void WriteFullScriptImages(const TempDir& dir) {
  std::string light = "palette\n. transparent\nw FFFFFF\nb 0000FF\npixels\n";
  std::string arrow = "palette\n. transparent\nr FF0000\nk 000000\npixels\n";
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) light += (x + y) % 3 == 0 ? 'b' : 'w';
    light += '\n';
    // Rows 15 to 31 are fully transparent. Above them the diagonal is red and the rest of the
    // first two columns black: row 0 starts "rk", row 1 "kr".
    for (int x = 0; x < 32; ++x) arrow += y >= 15 ? '.' : (x == y ? 'r' : (x < 2 ? 'k' : '.'));
    arrow += '\n';
  }
  dir.Write("light.pix", light);
  dir.Write("arrow.pix", arrow);
  // Nine 16 x 15 pictures in the usual button colours.
  std::string strip = "palette\ng C0C0C0\nd 808080\nw FFFFFF\nk 000000\nr FF0000\npixels\n";
  for (int y = 0; y < 15; ++y) {
    // x / 16 is the picture's number, which shifts the pattern at each border: in row 0, x = 15
    // gives index 0 (g) and x = 16 gives 17 % 5 = 2 (w).
    for (int x = 0; x < 144; ++x) strip += "gdwkr"[(x / 16 + y + x) % 5];
    strip += '\n';
  }
  dir.Write("strip.pix", strip);
}

}  // namespace kernel_test
