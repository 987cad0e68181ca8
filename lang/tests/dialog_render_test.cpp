// Runs the dialog renderer in a driven headless run: a screenshot of every dialog of both
// languages and of the picture sheet lands in the build folder (lang-screens/), and none of
// the renderer's measurements found a text that does not fit or controls that overlap.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lang_test_support.h"
#include "resource_ids.h"

namespace {

const char* const kLanguages[] = {"ENG", "DEU"};
const int kDialogs[] = {IDD_ABOUT,       IDD_VIEW,        IDD_LOGIN,    IDD_COMPOSE,
                        IDD_ADDRESSBOOK, IDD_USER_EDITOR, IDD_PHONEBOOK, IDD_FIND};
// The mnemonics of each language's menu bar, in order.
const char* const kMenuKeys[] = {"FMDOH", "DNAOH"};

std::string MakeTempDir() {
  char pattern[] = "/tmp/lang_render_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

TEST(DialogRender, EveryDialogFitsItsTextsAndIsPhotographed) {
  const std::string temp = MakeTempDir();
  ASSERT_FALSE(temp.empty());
  const std::string shots = SCREENSHOT_DIR;
  mkdir(shots.c_str(), 0755);
  std::vector<std::string> pictures;
  {
    std::ofstream script(temp + "/script");
    for (int l = 0; l < 2; ++l) {
      const std::string language = kLanguages[l];
      for (int id : kDialogs) {
        pictures.push_back(shots + "/" + language + "_" + std::to_string(id) + ".png");
        script << "shot " << pictures.back() << "\nkey Escape\n";
      }
      // Every popup of the menu bar, opened with Alt and its mnemonic.
      for (const char* key = kMenuKeys[l]; *key; ++key) {
        pictures.push_back(shots + "/" + language + "_menu_" + std::to_string(key - kMenuKeys[l] + 1) + ".png");
        script << "key Alt+" << *key << "\nshot " << pictures.back() << "\nkey Escape\nkey Escape\n";
      }
      script << "key Alt+F4\n";
    }
    pictures.push_back(shots + "/pictures_4x.png");
    script << "shot " << pictures.back() << "\nquit\n";
  }
  for (const auto& p : pictures) unlink(p.c_str());
  const std::string command = "TAVEN_DISPLAY=headless TAVEN_SCREEN=1024x768 TAVEN_DRIVE=" + temp +
                              "/script " DIALOG_RENDER_PATH " " + temp + "/report > " + temp + "/out 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  int shotsDone = 0;
  for (const std::string& line : lang_test::ReadLines(temp + "/out")) {
    EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
    shotsDone += line.rfind("ok shot ", 0) == 0;
  }
  EXPECT_EQ(shotsDone, static_cast<int>(pictures.size()));
  for (const auto& p : pictures) {
    struct stat s {};
    EXPECT_EQ(stat(p.c_str(), &s), 0) << p;
    EXPECT_GT(s.st_size, 1000) << p;
  }

  // "LANG DIALOG: text \"TEXT\"" prefixes of the problems known to come from the fonts.
  std::vector<std::string> known;
  for (const std::string& line : lang_test::ReadLines(lang_test::DataFile("known_font_cutoffs.txt"))) {
    if (line.empty() || line[0] == '#') continue;
    const auto w = lang_test::Words(line);
    ASSERT_EQ(w.size(), 3u) << line;
    // Only the fixed English layout may be excused; the German one is ours to fit.
    ASSERT_EQ(w[0], "ENG") << line;
    known.push_back("problem " + w[0] + " " + w[1] + ": text \"" + w[2] + "\" ");
  }
  int checked = 0, menus = 0;
  bool sheet = false;
  for (const std::string& line : lang_test::ReadLines(temp + "/report")) {
    bool isKnown = false;
    for (const auto& k : known) isKnown |= line.rfind(k, 0) == 0;
    if (isKnown) {
      std::printf("known: %s\n", line.c_str());
      continue;
    }
    if (line.rfind("checked ", 0) == 0) {
      ++checked;
      EXPECT_GE(std::atoi(line.substr(line.rfind(' ')).c_str()), 4) << line;
    }
    sheet |= line == "sheet";
    menus += line.rfind("menu ", 0) == 0;
    EXPECT_EQ(line.rfind("problem", 0), std::string::npos) << line;
  }
  EXPECT_EQ(checked, static_cast<int>(2 * std::size(kDialogs)));
  EXPECT_EQ(menus, 2);
  EXPECT_TRUE(sheet);
  std::system(("rm -rf " + temp).c_str());
}

}  // namespace
