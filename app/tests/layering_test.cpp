// The folders of app/ depend one way: the shell on the features, the features on the
// directory, the frame and the store, never back up nor across. Read from the sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lower folders first; a file may include a header of its own folder or of a lower rank.
const std::map<std::string, int> kRank = {{"store", 0},    {"frame", 1}, {"directory", 2},
                                          {"messages", 3}, {"users", 3}, {"shell", 4}};

TEST(Layering, NoFolderOfTheProgramIncludesOneAboveOrBesideIt) {
  const fs::path app = fs::path(TAVEN_SOURCE_DIR) / "app";
  std::map<std::string, std::string> folderOf;  // header -> folder
  for (const auto& [folder, rank] : kRank)
    for (const auto& entry : fs::directory_iterator(app / folder))
      if (entry.path().extension() == ".h") folderOf[entry.path().filename().string()] = folder;
  ASSERT_GT(folderOf.size(), 20u) << "the headers were not found under " << app;

  const std::regex include("#include \"([a-z_0-9]+\\.h)\"");
  std::vector<std::string> wrong;
  int files = 0;
  for (const auto& [folder, rank] : kRank) {
    for (const auto& entry : fs::directory_iterator(app / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      ++files;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (std::sregex_iterator it(source.begin(), source.end(), include), end; it != end; ++it) {
        const auto target = folderOf.find((*it)[1]);
        if (target == folderOf.end() || target->second == folder) continue;
        if (kRank.at(target->second) >= rank)
          wrong.push_back(folder + "/" + entry.path().filename().string() + " includes " + target->second + "/" +
                          target->first);
      }
    }
  }
  EXPECT_GT(files, 40);
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

}  // namespace
