// The demo program in a driven headless run: both bars come up where they belong and the
// screen is written out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

TEST(StatusDrivenTest, BothBarsShowAndTheScreenIsWritten) {
  std::string pattern = (fs::temp_directory_path() / "qzwgstat_drive_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path dir = pattern;
  // Kept where it can be looked at when asked for, else in the temporary folder.
  const char* keep = std::getenv("QZWGSTAT_SCREENSHOT");
  fs::path shot = keep ? fs::path(keep) : dir / "statusbar.png";
  {
    std::ofstream script(dir / "run.drive");
    script << "idle\nshot " << shot.string() << "\nwindows\nquit\n";
  }
  std::string command = "cd '" + dir.string() + "' && TAVEN_DISPLAY=headless TAVEN_SCREEN=640x480 " +
                        "TAVEN_DRIVE=run.drive '" STATUSBAR_DEMO "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("ok shot"), std::string::npos) << output;
  EXPECT_EQ(output.find("error"), std::string::npos) << output;

  // Two bars, each a visible child along the bottom of its window's client area: the one
  // line bar 24 pixels high, the two-line bar 48.
  std::regex bar(R"((0x[0-9A-F]{4}) QZWGSTAT 0 "" (-?\d+),(-?\d+),(-?\d+),(-?\d+) visible)");
  std::vector<int> heights;
  for (std::sregex_iterator it(output.begin(), output.end(), bar), end; it != end; ++it) {
    heights.push_back(std::stoi((*it)[5]) - std::stoi((*it)[3]));
  }
  std::sort(heights.begin(), heights.end());
  EXPECT_EQ(heights, (std::vector<int>{24, 48})) << output;

  std::ifstream png(shot, std::ios::binary);
  char signature[8] = {};
  png.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  EXPECT_GT(fs::file_size(shot), 1000u);
  fs::remove_all(dir);
}
