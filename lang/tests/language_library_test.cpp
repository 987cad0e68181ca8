// The built language libraries TAVENLL.ENG and TAVENLL.DEU, loaded as the program loads
// them, and the program's own resources: every id the program asks for is there with the
// right kind, English matches what the program and its help expect, and German is a
// drop-in replacement (same ids, same kinds of controls, same "%d" in the same texts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

#include "container.h"
#include "lang_test_support.h"
#include "resource_ids.h"
#include "resource_templates.h"
#include "text_1252.h"

using namespace lang_test;

namespace {

// IDD_FIND is left out on purpose of the counts: the English layout test expects as many entries
// in its table as there are ids here, seven. The Find dialog has tests of its own further down, so
// adding its id here would also call for an entry in the table.
constexpr WORD kDialogIds[] = {IDD_ABOUT,       IDD_VIEW,        IDD_LOGIN,    IDD_COMPOSE,
                               IDD_ADDRESSBOOK, IDD_USER_EDITOR, IDD_PHONEBOOK};
// These icons must exist as icon groups, must not share their id with a dialog, and may draw only
// in their top 15 rows.
constexpr WORD kListIconIds[] = {IDI_OUTGOING, IDI_INCOMING, IDI_STATUS_NEW, IDI_STATUS_READ, IDI_STATUS_SENT};
constexpr WORD kMenuId = IDM_MAIN;

// Owns one loaded module for the length of a test and reads resources from it. Dialogs and menus
// are fetched as raw bytes and parsed here, so the tests compare what the resource holds and not
// what a created window makes of it.
class Library {
 public:
  // A failed load does not throw or fail the test. The handle then holds an error code, so a test
  // has to assert loaded() before it reads anything.
  explicit Library(const std::string& path) : path_(path) {
    module_ = LoadLibrary(path.c_str());
  }
  ~Library() {
    // A value below 32 is an error code and not a module, so there is nothing to release.
    if (loaded()) FreeLibrary(module_);
  }
  // A copy would call FreeLibrary a second time for a single LoadLibrary, so copying is ruled out.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  // By the 16-bit Windows convention LoadLibrary reports failure with a value below 32, not only
  // with 0. A plain test against null would take such a code for a module.
  bool loaded() const { return WORD(module_) >= 32; }
  HINSTANCE module() const { return module_; }
  const std::string& path() const { return path_; }

  // A missing id and an empty text both come back as "", which is why the tests use an empty
  // result as the sign of a missing string. The buffer holds 1023 characters and the terminator; a
  // longer text would be cut there.
  std::string String(UINT id) const {
    char buffer[1024];
    const int n = LoadString(module_, id, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? n : 0);
  }
  // False means that the resource is missing or that its bytes do not parse. The callers read the
  // output only after true.
  bool Dialog(WORD id, platform::res::DialogTemplate& out) const {
    const auto bytes = ResourceBytes(module_, MAKEINTRESOURCE(id), RT_DIALOG);
    return !bytes.empty() && platform::res::ParseDialogTemplate(bytes.data(), bytes.size(), out);
  }
  bool Menu(WORD id, std::vector<platform::res::MenuItem>& out) const {
    const auto bytes = ResourceBytes(module_, MAKEINTRESOURCE(id), RT_MENU);
    return !bytes.empty() && platform::res::ParseMenuTemplate(bytes.data(), bytes.size(), out);
  }

 private:
  std::string path_;
  HINSTANCE module_;
};

// Every (type, id or name) entry of a container file, read with the container reader.
std::set<std::pair<int, std::string>> Entries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The second, empty pair of braces is the end-of-stream iterator, so the vector takes the whole
  // file. Binary mode above keeps the bytes unchanged.
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  platform::ResourceContainer container;
  std::string error;
  EXPECT_TRUE(container.Open(bytes.data(), bytes.size(), &error)) << path << ": " << error;
  std::set<std::pair<int, std::string>> entries;
  for (size_t i = 0; i < container.Count(); ++i) {
    const auto& e = container.At(static_cast<int>(i));
    // Numbered entries get a '#' in front, so id 5001 becomes "#5001" and the two kinds of key
    // share one set. Being a set, it would count a repeated entry once.
    entries.insert({e.type, e.name.empty() ? "#" + std::to_string(e.id) : e.name});
  }
  return entries;
}

// Makes control characters and bytes from 0x80 up readable: the byte 0xB4 becomes the four
// characters \xB4 and a tab becomes \t. Comparisons pass both sides through it, so a mismatch
// prints legibly.
std::string Visible(const std::string& text) {  // for messages
  std::string out;
  // The loop variable is unsigned because a plain char may be signed; 0xB4 would then be negative
  // and the test against 0x80 would miss it.
  for (unsigned char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x80) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Both libraries

class BothLibraries : public ::testing::TestWithParam<const char*> {
 protected:
  // GoogleTest builds a new fixture for each test, so the library is loaded afresh for each one
  // and released when it ends.
  Library library_{OutputFile(GetParam())};
};

TEST_P(BothLibraries, CarriesEveryIdOfTheCatalogueWithItsKind) {
  ASSERT_TRUE(library_.loaded()) << library_.path();
  // Both spellings must be found, since resource names are looked up without regard to case.
  for (LPCSTR icon : {"LIGHT", "light"}) {
    EXPECT_NE(FindResource(library_.module(), icon, RT_GROUP_ICON), 0) << icon;
  }
  for (WORD id : kListIconIds) {
    EXPECT_NE(FindResource(library_.module(), MAKEINTRESOURCE(id), RT_GROUP_ICON), 0) << id;
    EXPECT_EQ(FindResource(library_.module(), MAKEINTRESOURCE(id), RT_DIALOG), 0) << id;
  }
  EXPECT_NE(FindResource(library_.module(), MAKEINTRESOURCE(kMenuId), RT_MENU), 0);
  for (WORD id : kDialogIds) {
    platform::res::DialogTemplate dialog;
    EXPECT_TRUE(library_.Dialog(id, dialog)) << "dialog " << id;
    EXPECT_EQ(FindResource(library_.module(), MAKEINTRESOURCE(id), RT_MENU), 0) << id;
  }
  // The ids come from the English table for both languages; the English text itself is not used
  // here. An id that German lacks shows up as an empty string.
  for (const auto& [id, text] : ExpectedStrings()) {
    EXPECT_FALSE(library_.String(id).empty()) << "string " << id;
  }
  // The program's icon and every list icon load as icons.
  EXPECT_NE(LoadIcon(library_.module(), "LIGHT"), 0);
  for (WORD id : kListIconIds) {
    EXPECT_NE(LoadIcon(library_.module(), MAKEINTRESOURCE(id)), 0) << id;
  }
}

TEST_P(BothLibraries, DialogsAreModalBoxesWithCaptionAndNoSystemMenu) {
  ASSERT_TRUE(library_.loaded());
  for (WORD id : kDialogIds) {
    platform::res::DialogTemplate dialog;
    ASSERT_TRUE(library_.Dialog(id, dialog)) << id;
    // The whole style is compared, not single bits, so an added WS_SYSMENU or a missing DS_SETFONT
    // fails as well.
    EXPECT_EQ(dialog.style, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT) << id;
    EXPECT_FALSE(dialog.caption.empty()) << id;
    EXPECT_TRUE(dialog.menu.empty()) << id;
    EXPECT_TRUE(dialog.className.empty()) << id;
    for (const auto& item : dialog.items) {
      EXPECT_EQ(item.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE) << id << " control " << item.id;
      // Inside the dialog.
      EXPECT_GE(item.x, 0) << id << " control " << item.id;
      EXPECT_GE(item.y, 0) << id << " control " << item.id;
      // A control may end exactly on the dialog's edge: x 150 with width 50 passes in a dialog 200
      // wide, x 151 does not. These are dialog units from the template, not pixels.
      EXPECT_LE(item.x + item.cx, dialog.cx) << id << " control " << item.id;
      EXPECT_LE(item.y + item.cy, dialog.cy) << id << " control " << item.id;
    }
  }
}

TEST_P(BothLibraries, MnemonicsAreUniqueWithinEachMenuAndDialog) {
  ASSERT_TRUE(library_.loaded());
  // Mnemonics work without regard to case, so letters are raised to upper case before they are
  // compared, by the 1252 rules so that umlauts count too. The cast keeps letters above 0x7F from
  // turning negative.
  auto key = [](char c) { return platform::text1252::Upper(static_cast<unsigned char>(c)); };
  std::vector<platform::res::MenuItem> bar;
  ASSERT_TRUE(library_.Menu(kMenuId, bar));
  std::set<unsigned char> barKeys;
  for (const auto& popup : bar) {
    const char m = Mnemonic(popup.text);
    ASSERT_NE(m, 0) << Visible(popup.text);
    ASSERT_NE(m, '?') << Visible(popup.text);
    EXPECT_TRUE(barKeys.insert(key(m)).second) << "menu bar: " << Visible(popup.text);
    // A new set for each popup: the same letter may serve in two popups, but not twice within one.
    std::set<unsigned char> keys;
    for (const auto& item : popup.children) {
      if (item.flags & MF_SEPARATOR) continue;
      const char im = Mnemonic(item.text);
      EXPECT_NE(im, 0) << Visible(item.text);
      EXPECT_NE(im, '?') << Visible(item.text);
      EXPECT_TRUE(keys.insert(key(im)).second) << Visible(popup.text) << ": " << Visible(item.text);
    }
  }
  for (WORD id : kDialogIds) {
    platform::res::DialogTemplate dialog;
    ASSERT_TRUE(library_.Dialog(id, dialog));
    std::set<unsigned char> keys;
    for (const auto& item : dialog.items) {
      // The text of an icon control names the icon to show and is no label, so an '&' in it would
      // mean nothing.
      if (item.className == "STATIC" && (item.style & 0x1F) == SS_ICON) continue;
      const char m = Mnemonic(item.text);
      EXPECT_NE(m, '?') << id << ": " << Visible(item.text);
      // Controls without a mnemonic are allowed and are skipped. The '?' was reported just above;
      // keeping it out of the set avoids a second, misleading report of a duplicate.
      if (m && m != '?') {
        EXPECT_TRUE(keys.insert(key(m)).second) << id << ": " << Visible(item.text);
      }
    }
  }
}

TEST_P(BothLibraries, ListIconsKeepToTheirTopRowsAndTheProgramIconIsOpaque) {
  ASSERT_TRUE(library_.loaded());
  for (WORD id : kListIconIds) {
    auto icon = IconPicture(library_.module(), MAKEINTRESOURCE(id));
    ASSERT_TRUE(icon) << id;
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    EXPECT_EQ(icon->bitCount, 4) << id;
    int opaqueTop = 0, opaqueBelow = 0;
    for (int y = 0; y < 32; ++y) {
      // The conditional picks which counter to raise, and the mask bit adds 0 or 1 to it. Rows 0
      // to 14 are 480 pixels, of which more than 20 must be drawn; rows 15 to 31 are 544 pixels,
      // and a single opaque one there fails.
      for (int x = 0; x < 32; ++x) (y < 15 ? opaqueTop : opaqueBelow) += !icon->transparent[y * 32 + x];
    }
    EXPECT_GT(opaqueTop, 20) << id << " shows a picture";
    EXPECT_EQ(opaqueBelow, 0) << id;
  }
  auto light = IconPicture(library_.module(), "LIGHT");
  ASSERT_TRUE(light);
  EXPECT_EQ(light->bitCount, 4);
  int transparent = 0;
  bool hasBlue = false, hasRed = false, hasWhite = false;
  for (size_t i = 0; i < light->pixels.size(); ++i) {
    transparent += light->transparent[i];
    // Pixels are 0x00RRGGBB, so this accepts bright or dark blue. Red and white are asked for only
    // in their full shade.
    hasBlue |= light->pixels[i] == 0x0000FF || light->pixels[i] == 0x000080;
    hasRed |= light->pixels[i] == 0xFF0000;
    hasWhite |= light->pixels[i] == 0xFFFFFF;
  }
  EXPECT_EQ(transparent, 0);
  EXPECT_TRUE(hasBlue && hasRed && hasWhite);
}

// The lambda drops the eight characters "TAVENLL." and leaves "ENG" or "DEU" as the test's suffix.
// GoogleTest allows no dot in such a name.
INSTANTIATE_TEST_SUITE_P(Languages, BothLibraries, ::testing::Values("TAVENLL.ENG", "TAVENLL.DEU"),
                         [](const auto& info) { return std::string(info.param).substr(8); });

// The tables of texts, dialogs and menu hold the catalogue's numbers for the strings,
// dialogs, controls and commands; these are the shared names whose numbers no table holds.
// A library built elsewhere is found by these numbers, so they may not move.
TEST(SharedIds, NamesNoTableHoldsKeepTheCatalogueNumbers) {
  // The value comes from the shared header and the catalogue number is written out again as a
  // literal. Renumbering a name in the header therefore fails here, although the libraries and the
  // program would still agree after a rebuild.
  struct Pinned {
    const char* name;
    int value, catalogue;
  };
  const Pinned pinned[] = {
      {"IDM_MAIN", IDM_MAIN, 5001},           {"IDI_OUTGOING", IDI_OUTGOING, 5100},
      {"IDI_INCOMING", IDI_INCOMING, 5101},   {"IDI_STATUS_NEW", IDI_STATUS_NEW, 5102},
      {"IDI_STATUS_READ", IDI_STATUS_READ, 5103}, {"IDI_STATUS_SENT", IDI_STATUS_SENT, 5104},
      {"IDB_TOOLBAR", IDB_TOOLBAR, 5000},     {"IDI_PROGRAM", IDI_PROGRAM, 5002},
      {"IDA_MAIN", IDA_MAIN, 5003},           {"IDB_ABOUT_LOGO", IDB_ABOUT_LOGO, 5005},
      {"CMD_PRINT", CMD_PRINT, 103},
      // Reply and forward.
      {"IDM_MESSAGE_ADDITIONS", IDM_MESSAGE_ADDITIONS, 5020}, {"IDA_MESSAGE_ADDITIONS", IDA_MESSAGE_ADDITIONS, 5021},
      {"CMD_REPLY", CMD_REPLY, 130},          {"CMD_FORWARD", CMD_FORWARD, 131},
      {"IDS_REPLY_BUTTON", IDS_REPLY_BUTTON, 1500}, {"IDS_FORWARD_BUTTON", IDS_FORWARD_BUTTON, 1501},
      {"IDS_REPLY_INTRO", IDS_REPLY_INTRO, 1502}, {"IDS_FORWARD_HEADER", IDS_FORWARD_HEADER, 1503},
      {"IDS_FORWARD_FROM", IDS_FORWARD_FROM, 1504}, {"IDS_FORWARD_DATE", IDS_FORWARD_DATE, 1505},
      {"IDS_FORWARD_SUBJECT", IDS_FORWARD_SUBJECT, 1506},
      // Find.
      {"CMD_FIND", CMD_FIND, 132},            {"CMD_FIND_NEXT", CMD_FIND_NEXT, 133},
      {"IDD_FIND", IDD_FIND, 5022},           {"IDC_FIND_WHAT", IDC_FIND_WHAT, 100},
      {"IDS_FIND_NONE", IDS_FIND_NONE, 1510}, {"IDS_FIND_SHOWN_ALL", IDS_FIND_SHOWN_ALL, 1511},
      {"IDS_FIND_PREPARING", IDS_FIND_PREPARING, 1512}, {"IDS_FIND_STOPPED", IDS_FIND_STOPPED, 1513},
      {"IDS_FIND_ERROR_STORE", IDS_FIND_ERROR_STORE, 1514},
  };
  for (const Pinned& p : pinned) EXPECT_EQ(p.value, p.catalogue) << p.name;
}

// ---------------------------------------------------------------------------------------
// English: what the program expects, byte for byte

TEST(EnglishLibrary, StringsMatchTheTableByteForByte) {
  Library eng(OutputFile("TAVENLL.ENG"));
  ASSERT_TRUE(eng.loaded());
  const auto expected = ExpectedStrings();
  // The count guards the loop below, which would pass without a word if the table were read only
  // in part.
  ASSERT_EQ(expected.size(), 102u);
  for (const auto& [id, text] : expected) {
    EXPECT_EQ(Visible(eng.String(id)), Visible(text)) << "string " << id;
  }
  // Edge cases of the table, spelled out.
  EXPECT_EQ(eng.String(IDS_NO_PASSWORD_YET).substr(0, 9), "You don\xB4t");
  EXPECT_EQ(eng.String(IDS_SENT_AT), "Sent at:    ");
  EXPECT_EQ(eng.String(IDS_MESSAGE_FROM).back(), ' ');
  EXPECT_EQ(eng.String(IDS_MESSAGE_TO).back(), ' ');
  EXPECT_EQ(eng.String(IDS_DELETE_ERROR_STORE), "Delete error in status-database. RC = %d");
  EXPECT_EQ(eng.String(IDS_MONTH_MAY), "May");
  EXPECT_EQ(eng.String(IDS_MONTH_DEC), "Dez.");
  // Ids the table leaves out stay missing.
  for (UINT id : {120u, 1010u, 1051u, 1099u, 1112u}) {
    // These ids are gaps in the numbering. An empty result proves that no text was put there.
    EXPECT_EQ(eng.String(id), "") << id;
  }
}

TEST(EnglishLibrary, DialogsMatchTheLayoutControlForControl) {
  Library eng(OutputFile("TAVENLL.ENG"));
  ASSERT_TRUE(eng.loaded());
  const auto expected = ExpectedDialogs();
  // Ties the table to kDialogIds, so a dialog dropped from the table cannot go unchecked.
  ASSERT_EQ(expected.size(), std::size(kDialogIds));
  for (const auto& want : expected) {
    SCOPED_TRACE("dialog " + std::to_string(want.id));
    platform::res::DialogTemplate got;
    ASSERT_TRUE(eng.Dialog(static_cast<WORD>(want.id), got));
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
    EXPECT_EQ(got.pointSize, want.pointSize);
    EXPECT_EQ(got.faceName, want.face);
    EXPECT_EQ(got.caption, want.caption);
    // This has to stop the test, because the loop indexes the library's items by the table's
    // count.
    ASSERT_EQ(got.items.size(), want.controls.size());
    for (size_t i = 0; i < want.controls.size(); ++i) {
      const auto& w = want.controls[i];
      const auto& g = got.items[i];
      SCOPED_TRACE("control " + std::to_string(w.id) + " " + w.kind);
      // The table may give a label the id -1; the cast turns that into 65535, the same id as a
      // 16-bit word.
      EXPECT_EQ(g.id, static_cast<WORD>(w.id));
      EXPECT_EQ(g.className, w.className);
      // On a mismatch the exclusive or prints just the bits that differ, in hex.
      EXPECT_EQ(g.style, w.style) << std::hex << (g.style ^ w.style);
      EXPECT_EQ(g.x, w.x);
      EXPECT_EQ(g.y, w.y);
      EXPECT_EQ(g.cx, w.cx);
      EXPECT_EQ(g.cy, w.cy);
      EXPECT_EQ(Visible(g.text), Visible(w.text));
    }
  }
}

// Walks the table and the menu side by side. A "popup" line moves on to the next popup and
// restarts the item count; any other line must match the next item of the current popup. Leftovers
// on the library's side are caught when a popup is left and again after the last line.
TEST(EnglishLibrary, MenuBarMatchesItemForItem) {
  Library eng(OutputFile("TAVENLL.ENG"));
  ASSERT_TRUE(eng.loaded());
  std::vector<platform::res::MenuItem> bar;
  ASSERT_TRUE(eng.Menu(kMenuId, bar));
  size_t popupIndex = 0, itemIndex = 0;
  const platform::res::MenuItem* popup = nullptr;
  int lines = 0;
  for (const std::string& line : ReadLines(DataFile("english_menu.txt"))) {
    if (line.empty() || line[0] == '#') continue;
    const auto w = Words(line);
    ++lines;
    if (w[0] == "popup") {
      // Before moving on, the popup just finished must have no items that the table did not name.
      // The first popup line has none before it.
      if (popup) {
        EXPECT_EQ(itemIndex, popup->children.size()) << "extra items in " << popup->text;
      }
      ASSERT_LT(popupIndex, bar.size()) << line;
      popup = &bar[popupIndex++];
      itemIndex = 0;
      EXPECT_EQ(popup->text, w[1]);
      EXPECT_EQ(popup->flags, MF_POPUP) << w[1];
      continue;
    }
    // An item line ahead of the first popup line would otherwise go through a null pointer.
    ASSERT_NE(popup, nullptr);
    ASSERT_LT(itemIndex, popup->children.size()) << line;
    const auto& item = popup->children[itemIndex++];
    if (w[0] == "separator") {
      EXPECT_EQ(item.flags, MF_SEPARATOR) << line;
      continue;
    }
    // Nothing is checked or greyed in the resource; the program does that at run time.
    EXPECT_EQ(item.flags, 0) << line;
    EXPECT_TRUE(item.children.empty()) << line;
    EXPECT_EQ(item.id, std::stoi(w[0])) << line;
    // The third word, when there is one, is the key hint. The table keeps label and hint as
    // separate words, while the resource joins them with a tab, so the tab is put back before
    // comparing.
    EXPECT_EQ(Visible(item.text), Visible(w.size() > 2 ? w[1] + "\t" + w[2] : w[1])) << line;
  }
  // Popups, separators and commands are counted together; comments and empty lines are not.
  EXPECT_EQ(lines, 26);
  EXPECT_EQ(popupIndex, bar.size());
  ASSERT_NE(popup, nullptr);
  // No popup line follows the last popup, so its check for extra items has to be made here.
  EXPECT_EQ(itemIndex, popup->children.size());
}

// ---------------------------------------------------------------------------------------
// German: a drop-in replacement for English

class GermanAgainstEnglish : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests of this fixture use
  // both libraries without checking them again.
  void SetUp() override {
    ASSERT_TRUE(eng_.loaded());
    ASSERT_TRUE(deu_.loaded());
  }
  Library eng_{OutputFile("TAVENLL.ENG")};
  Library deu_{OutputFile("TAVENLL.DEU")};
};

TEST_F(GermanAgainstEnglish, CarriesExactlyTheSameResources) {
  const auto english = Entries(eng_.path());
  const auto german = Entries(deu_.path());
  // Types and ids are compared, not contents. The sum below comes to 141: 12 + 1 + 7 + 102 for the
  // base resources, then 1 + 1 + 9 and 1 + 7 for the additions. Each string counts as an entry of
  // its own. Adding a resource means changing both languages and this sum.
  EXPECT_EQ(english, german);
  // 6 icons (group and image each), a menu, 7 dialogs, 102 strings; the answering
  // commands' menu, accelerators and 9 strings; Find's dialog and 7 strings.
  EXPECT_EQ(english.size(), 6u * 2 + 1 + 7 + 102 + 1 + 1 + 9 + 1 + 7);
}

// Positions and sizes are left out of the comparison, because German may need wider controls. The
// order of the controls must match, since they are compared index by index and the order also sets
// the tab sequence.
TEST_F(GermanAgainstEnglish, DialogsHaveTheSameControlsUnderTheSameIds) {
  for (WORD id : kDialogIds) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    platform::res::DialogTemplate e, d;
    ASSERT_TRUE(eng_.Dialog(id, e));
    ASSERT_TRUE(deu_.Dialog(id, d));
    EXPECT_EQ(d.style, e.style);
    EXPECT_EQ(d.pointSize, e.pointSize);
    EXPECT_EQ(d.faceName, e.faceName);
    ASSERT_EQ(d.items.size(), e.items.size());
    for (size_t i = 0; i < e.items.size(); ++i) {
      SCOPED_TRACE("control " + std::to_string(e.items[i].id));
      EXPECT_EQ(d.items[i].id, e.items[i].id);
      EXPECT_EQ(d.items[i].className, e.items[i].className);
      // The whole style: the program relies on more than the kind (upper case, password
      // fields, multiple selection, plain radio buttons).
      EXPECT_EQ(d.items[i].style, e.items[i].style) << std::hex << (d.items[i].style ^ e.items[i].style);
      // Labels stay labels and empty fields stay empty; an icon keeps its picture.
      EXPECT_EQ(d.items[i].text.empty(), e.items[i].text.empty());
      // The class has to be checked as well as the style bits, because their meaning depends on
      // it: the value 3 is an icon for STATIC but an automatic check box for BUTTON.
      if ((e.items[i].style & 0x1F) == SS_ICON && e.items[i].className == "STATIC") {
        EXPECT_EQ(d.items[i].text, e.items[i].text);
      }
    }
  }
}

TEST_F(GermanAgainstEnglish, MenuHasTheSameCommandsInTheSameOrder) {
  std::vector<platform::res::MenuItem> e, d;
  ASSERT_TRUE(eng_.Menu(kMenuId, e));
  ASSERT_TRUE(deu_.Menu(kMenuId, d));
  ASSERT_EQ(d.size(), e.size());
  for (size_t p = 0; p < e.size(); ++p) {
    EXPECT_EQ(d[p].flags, e[p].flags);
    ASSERT_EQ(d[p].children.size(), e[p].children.size()) << Visible(d[p].text);
    for (size_t i = 0; i < e[p].children.size(); ++i) {
      const auto& ei = e[p].children[i];
      const auto& di = d[p].children[i];
      EXPECT_EQ(di.id, ei.id) << Visible(di.text);
      EXPECT_EQ(di.flags, ei.flags) << Visible(di.text);
      // The key hint after the tab names the same key.
      const size_t et = ei.text.find('\t'), dt = di.text.find('\t');
      // Both labels must have a hint or both must lack one.
      EXPECT_EQ(et == std::string::npos, dt == std::string::npos) << Visible(di.text);
      // The check above does not stop the test, so this is asked again: substr with npos as its
      // start would throw.
      if (et != std::string::npos && dt != std::string::npos) {
        EXPECT_EQ(di.text.substr(dt), ei.text.substr(et));
      }
    }
  }
}

TEST_F(GermanAgainstEnglish, TextsKeepTheirValuesAndBlanks) {
  for (const auto& [id, english] : ExpectedStrings()) {
    const std::string german = deu_.String(id);
    SCOPED_TRACE("string " + std::to_string(id) + ": " + Visible(german));
    // Must stop the test, because back() below is not defined for an empty string.
    ASSERT_FALSE(german.empty());
    EXPECT_EQ(CountOf(german, "%d"), CountOf(english, "%d"));
    // Together with the count of "%d" this rules out any other use of the sign: a German "%d of
    // %s" against an English "%d" has the same one "%d" but two "%".
    EXPECT_EQ(CountOf(german, "%"), CountOf(english, "%"));
    // Texts the program puts in front of a value keep their trailing blank.
    EXPECT_EQ(german.back() == ' ', english.back() == ' ');
    // Only the presence of a mnemonic has to agree; each language may choose its own letter.
    EXPECT_EQ(Mnemonic(german) != 0, Mnemonic(english) != 0);
  }
}

// ---------------------------------------------------------------------------------------
// The answering commands: added to menu 5001's "Message" popup and to the program's keys

struct AddedCommand {
  WORD id;
  WORD key;
  BYTE fVirt;
  // Only the ending is compared, so the name of the control key before the plus may differ by
  // language. For F3 the hint starts with the tab itself, which leaves no room for a modifier.
  const char* hint;  // how the menu item's label ends
  bool lineBefore;   // a separator comes first
};
// The order matters: the test expects the popup's items and the accelerator table to follow it.
constexpr AddedCommand kAddedCommands[] = {
    {CMD_REPLY, 'R', FVIRTKEY | FCONTROL, "+R", true},
    {CMD_FORWARD, 'L', FVIRTKEY | FCONTROL, "+L", false},
    {CMD_FIND, 'F', FVIRTKEY | FCONTROL, "+F", true},
    {CMD_FIND_NEXT, VK_F3, FVIRTKEY, "\tF3", false},
};

TEST_P(BothLibraries, AddsReplyForwardAndFindToTheMessagePopupWithTheirKeys) {
  ASSERT_TRUE(library_.loaded());
  std::vector<platform::res::MenuItem> bar, additions;
  ASSERT_TRUE(library_.Menu(kMenuId, bar));
  ASSERT_TRUE(library_.Menu(IDM_MESSAGE_ADDITIONS, additions));
  ASSERT_EQ(additions.size(), 1u);
  // The popup they join is the one with View; the mnemonics of both stay unique together.
  const auto message = std::find_if(bar.begin(), bar.end(), [](const platform::res::MenuItem& popup) {
    // The popup is found by a command it holds and not by its title, so the same search works in
    // both languages.
    return std::any_of(popup.children.begin(), popup.children.end(),
                       [](const platform::res::MenuItem& item) { return item.id == CMD_VIEW; });
  });
  ASSERT_NE(message, bar.end());
  EXPECT_EQ(additions[0].text, message->text);
  std::set<unsigned char> keys;
  // One set runs through both popups, since their items end up in the same one and share its
  // letters.
  for (const auto* popup : {&*message, &additions[0]}) {
    for (const auto& item : popup->children) {
      if (item.flags & MF_SEPARATOR) continue;
      const char m = Mnemonic(item.text);
      EXPECT_TRUE(m != 0 && m != '?') << Visible(item.text);
      EXPECT_TRUE(keys.insert(platform::text1252::Upper(static_cast<unsigned char>(m))).second) << Visible(item.text);
    }
  }
  // The commands in order, each group after a line, each with its help text and a key
  // hint after a tab; the keys in the same order.
  const auto& items = additions[0].children;
  const auto bytes = ResourceBytes(library_.module(), MAKEINTRESOURCE(IDA_MESSAGE_ADDITIONS), RT_ACCELERATOR);
  std::vector<platform::res::AccelEntry> table;
  ASSERT_TRUE(platform::res::ParseAcceleratorTable(bytes.data(), bytes.size(), table));
  ASSERT_EQ(table.size(), std::size(kAddedCommands));
  size_t at = 0;
  for (size_t i = 0; i < std::size(kAddedCommands); ++i) {
    const AddedCommand& c = kAddedCommands[i];
    SCOPED_TRACE("command " + std::to_string(c.id));
    if (c.lineBefore) {
      ASSERT_LT(at, items.size());
      EXPECT_EQ(items[at++].flags, MF_SEPARATOR);
    }
    ASSERT_LT(at, items.size());
    const auto& item = items[at++];
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.flags, 0u);
    const size_t tab = item.text.find('\t');
    ASSERT_NE(tab, std::string::npos) << Visible(item.text);
    // The length is tested first; for a label shorter than the hint the subtraction would wrap
    // round to a huge position and compare would throw.
    EXPECT_TRUE(item.text.size() >= std::strlen(c.hint) &&
                item.text.compare(item.text.size() - std::strlen(c.hint), std::string::npos, c.hint) == 0)
        << "the hint names the key: " << Visible(item.text);
    // A command's number is also the id of the string with its help text.
    EXPECT_FALSE(library_.String(c.id).empty()) << "help text " << c.id;
    // The accelerator table has no separators, so it is indexed by the command and not by the
    // place in the popup.
    EXPECT_EQ(table[i].cmd, c.id);
    EXPECT_EQ(table[i].key, c.key);
    EXPECT_EQ(table[i].fVirt, c.fVirt);
  }
  EXPECT_EQ(at, items.size()) << "nothing more in the popup";
  // The view dialog's two buttons and the texts of the answers.
  for (UINT id : {IDS_REPLY_BUTTON, IDS_FORWARD_BUTTON}) EXPECT_NE(Mnemonic(library_.String(id)), 0) << id;
  // Two "%s" and two "%" in all: the text takes exactly two strings and no other value.
  EXPECT_EQ(CountOf(library_.String(IDS_REPLY_INTRO), "%s"), 2);
  EXPECT_EQ(CountOf(library_.String(IDS_REPLY_INTRO), "%"), 2);
  for (UINT id : {IDS_FORWARD_HEADER, IDS_FORWARD_FROM, IDS_FORWARD_DATE, IDS_FORWARD_SUBJECT})
    EXPECT_FALSE(library_.String(id).empty()) << id;
  // Labels in front of a value end in a blank.
  for (UINT id : {IDS_FORWARD_FROM, IDS_FORWARD_DATE, IDS_FORWARD_SUBJECT})
    EXPECT_EQ(library_.String(id).back(), ' ') << id;
}

// The view dialog's buttons, with Reply and Forward added, keep their mnemonics apart.
TEST_P(BothLibraries, ViewDialogMnemonicsStayUniqueWithTheAnswerButtons) {
  ASSERT_TRUE(library_.loaded());
  platform::res::DialogTemplate view;
  ASSERT_TRUE(library_.Dialog(IDD_VIEW, view));
  std::set<unsigned char> keys;
  // The two button labels are strings of the library and not part of the dialog's template, so
  // they are put in front of the template's own texts and checked with them.
  std::vector<std::string> texts{library_.String(IDS_REPLY_BUTTON), library_.String(IDS_FORWARD_BUTTON)};
  for (const auto& item : view.items) texts.push_back(item.text);
  for (const std::string& text : texts) {
    const char m = Mnemonic(text);
    if (m && m != '?') {
      EXPECT_TRUE(keys.insert(platform::text1252::Upper(static_cast<unsigned char>(m))).second) << Visible(text);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Find: its dialog and texts

constexpr UINT kFindStrings[] = {CMD_FIND,           CMD_FIND_NEXT,    IDS_FIND_NONE,       IDS_FIND_SHOWN_ALL,
                                 IDS_FIND_PREPARING, IDS_FIND_STOPPED, IDS_FIND_ERROR_STORE};

TEST_P(BothLibraries, FindDialogAsksForWordsWithFindCancelAndHelp) {
  ASSERT_TRUE(library_.loaded());
  platform::res::DialogTemplate find;
  ASSERT_TRUE(library_.Dialog(IDD_FIND, find));
  EXPECT_EQ(find.style, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT);
  EXPECT_FALSE(find.caption.empty());
  std::set<unsigned char> keys;
  // The pointers refer to elements of find.items, which stays unchanged while the map is in use.
  // Where controls share an id, the last one wins.
  std::map<int, const platform::res::DialogItem*> byId;
  for (const auto& item : find.items) {
    EXPECT_EQ(item.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE) << item.id;
    EXPECT_LE(item.x + item.cx, find.cx) << item.id;
    EXPECT_LE(item.y + item.cy, find.cy) << item.id;
    byId[item.id] = &item;
    const char m = Mnemonic(item.text);
    EXPECT_NE(m, '?') << Visible(item.text);
    if (m) {
      EXPECT_TRUE(keys.insert(platform::text1252::Upper(static_cast<unsigned char>(m))).second) << Visible(item.text);
    }
  }
  // Must stop the test: indexing the map with a missing id would insert a null pointer, and the
  // lines below go straight through it.
  ASSERT_TRUE(byId.count(IDC_FIND_WHAT) && byId.count(IDOK) && byId.count(IDCANCEL) && byId.count(IDC_HELP_BUTTON));
  EXPECT_EQ(byId[IDC_FIND_WHAT]->className, "EDIT");
  EXPECT_TRUE(byId[IDC_FIND_WHAT]->style & WS_TABSTOP);
  // The low four bits hold the kind of button. The default push button is the one that Enter
  // presses.
  EXPECT_EQ(byId[IDOK]->style & 0xF, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  // The label before the field names it with a mnemonic: the field's key.
  EXPECT_NE(Mnemonic(find.items.front().text), 0) << Visible(find.items.front().text);
  for (UINT id : kFindStrings) EXPECT_FALSE(library_.String(id).empty()) << id;
  // The values the program fills in, and no other.
  EXPECT_EQ(CountOf(library_.String(IDS_FIND_NONE), "%s"), 1);
  EXPECT_EQ(CountOf(library_.String(IDS_FIND_NONE), "%"), 1);
  EXPECT_EQ(CountOf(library_.String(IDS_FIND_PREPARING), "%d"), 1);
  EXPECT_EQ(CountOf(library_.String(IDS_FIND_PREPARING), "%"), 1);
  EXPECT_EQ(CountOf(library_.String(IDS_FIND_ERROR_STORE), "%d"), 1);
  EXPECT_EQ(CountOf(library_.String(IDS_FIND_ERROR_STORE), "%"), 1);
  for (UINT id : {UINT(IDS_FIND_SHOWN_ALL), UINT(IDS_FIND_STOPPED), UINT(CMD_FIND), UINT(CMD_FIND_NEXT)})
    EXPECT_EQ(CountOf(library_.String(id), "%"), 0) << id;
}

TEST_F(GermanAgainstEnglish, FindDialogHasTheSameControls) {
  platform::res::DialogTemplate e, d;
  ASSERT_TRUE(eng_.Dialog(IDD_FIND, e));
  ASSERT_TRUE(deu_.Dialog(IDD_FIND, d));
  ASSERT_EQ(d.items.size(), e.items.size());
  for (size_t i = 0; i < e.items.size(); ++i) {
    EXPECT_EQ(d.items[i].id, e.items[i].id);
    EXPECT_EQ(d.items[i].className, e.items[i].className);
    EXPECT_EQ(d.items[i].style, e.items[i].style);
  }
  // Equal ids, classes and styles would also hold for a plain copy of the English dialog; the
  // caption shows that it is not one.
  EXPECT_NE(d.caption, e.caption) << "translated";
}

// ---------------------------------------------------------------------------------------
// The program's own resources (its script compiled on its own for this test)

class ProgramResources : public ::testing::Test {
 protected:
  Library program_{PROGRAM_RESOURCES_PATH};
};

TEST_F(ProgramResources, AcceleratorsAreVirtualKeysAndOnlyExitNeedsAlt) {
  ASSERT_TRUE(program_.loaded());
  const auto bytes = ResourceBytes(program_.module(), MAKEINTRESOURCE(IDA_MAIN), RT_ACCELERATOR);
  std::vector<platform::res::AccelEntry> table;
  ASSERT_TRUE(platform::res::ParseAcceleratorTable(bytes.data(), bytes.size(), table));
  // The rows are compared in order, so moving an entry in the resource fails as well. Delete and
  // F7 both lead to CMD_DELETE, and only F4 carries FALT.
  struct Want {
    WORD key;
    WORD cmd;
    BYTE fVirt;
  };
  const Want want[] = {{VK_DELETE, CMD_DELETE, FVIRTKEY},      {VK_F1, CMD_HELP_CONTENTS, FVIRTKEY},
                       {VK_F2, CMD_ADDRESSBOOK, FVIRTKEY},     {VK_F4, CMD_EXIT, FVIRTKEY | FALT},
                       {VK_F5, CMD_COMPOSE, FVIRTKEY},         {VK_F6, CMD_VIEW, FVIRTKEY},
                       {VK_F7, CMD_DELETE, FVIRTKEY},          {VK_F8, CMD_PRINT, FVIRTKEY},
                       {VK_F9, CMD_PHONEBOOK, FVIRTKEY}};
  ASSERT_EQ(table.size(), std::size(want));
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].key, want[i].key) << i;
    EXPECT_EQ(table[i].cmd, want[i].cmd) << i;
    // The flags must match exactly, so a stray FCONTROL or FSHIFT is caught too.
    EXPECT_EQ(table[i].fVirt, want[i].fVirt) << i;
  }
}

TEST_F(ProgramResources, BitmapsHaveTheirSizesIn16Colours) {
  ASSERT_TRUE(program_.loaded());
  struct Want {
    WORD id;
    int width, height;
  };
  for (const Want w : {Want{IDB_TOOLBAR, 144, 15}, Want{IDB_ABOUT_LOGO, 192, 75}}) {
    // The false says that the data is a plain bitmap and not an icon with a transparency mask.
    auto bitmap = DecodeDib(ResourceBytes(program_.module(), MAKEINTRESOURCE(w.id), RT_BITMAP), false);
    ASSERT_TRUE(bitmap) << w.id;
    EXPECT_EQ(bitmap->width, w.width) << w.id;
    EXPECT_EQ(bitmap->height, w.height) << w.id;
    EXPECT_EQ(bitmap->bitCount, 4) << w.id;
    EXPECT_EQ(bitmap->colours, 16) << w.id;
    EXPECT_NE(LoadBitmap(program_.module(), MAKEINTRESOURCE(w.id)), 0) << w.id;
  }
}

TEST_F(ProgramResources, ToolbarStripDrawsItsButtonFaceInTheMappedGreys) {
  ASSERT_TRUE(program_.loaded());
  auto strip = DecodeDib(ResourceBytes(program_.module(), MAKEINTRESOURCE(IDB_TOOLBAR), RT_BITMAP), false);
  ASSERT_TRUE(strip);
  // The toolbar maps black, dark grey, light grey and white of the colour table to the
  // button colours; a picture's background is light grey so that it becomes the face.
  for (uint32_t colour : {0x000000u, 0x808080u, 0xC0C0C0u, 0xFFFFFFu}) {
    EXPECT_NE(std::find(strip->palette.begin(), strip->palette.end(), colour), strip->palette.end())
        << std::hex << colour;
  }
  // The strip is 144 pixels wide and holds nine pictures of 16 by 15 side by side.
  for (int picture = 0; picture < 9; ++picture) {
    int face = 0, drawn = 0;
    for (int y = 0; y < 15; ++y) {
      // Each pixel is counted either as face or as drawn. Rows are 144 apart and pictures 16, so
      // picture 2, row 1, column 3 is at 144 + 32 + 3 = 179. A picture has 240 pixels and needs
      // more than 30 of each kind, which catches both an empty picture and a solid block.
      for (int x = 0; x < 16; ++x) (strip->pixels[y * 144 + picture * 16 + x] == 0xC0C0C0 ? face : drawn)++;
    }
    // Rows are decoded from the top down, so this index lies in the top row, at the picture's left
    // edge.
    EXPECT_EQ(strip->pixels[picture * 16], 0xC0C0C0u) << "picture " << picture << " top left";
    EXPECT_GT(drawn, 30) << "picture " << picture;
    EXPECT_GT(face, 30) << "picture " << picture;
  }
}

TEST_F(ProgramResources, ProgramIconIsThePictureOfLight) {
  ASSERT_TRUE(program_.loaded());
  Library eng(OutputFile("TAVENLL.ENG"));
  ASSERT_TRUE(eng.loaded());
  auto own = IconPicture(program_.module(), MAKEINTRESOURCE(IDI_PROGRAM));
  auto light = IconPicture(eng.module(), "LIGHT");
  ASSERT_TRUE(own);
  ASSERT_TRUE(light);
  // Decoded colours are compared and not raw bytes, so the two icons may order their colour tables
  // differently and still count as the same picture.
  EXPECT_EQ(own->pixels, light->pixels);
  EXPECT_EQ(own->transparent, light->transparent);
}

}  // namespace
