// The process entry of the program and of test programs: picks the display from the
// environment, starts the window system and hands over to WinMain.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "backends.h"
#include "command_line.h"
#include "display_options.h"
#include "headless_backend.h"
#include "windows.h"

// Defined by the program.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

namespace {

// The previous instance handed to WinMain: the copy of the program already running on this
// workstation, if any. There is no single-instance service yet, so there never is one.
HINSTANCE AskSingleInstanceService() { return HINSTANCE(); }

int Fail(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform::display;
  DisplayOptions options;
  std::string error;
  if (!ReadDisplayOptions([](const char* name) -> const char* { return std::getenv(name); },
                          options, error)) {
    return Fail(error);
  }
  std::string commandLine;
  if (!CommandLineFromArguments(argc, argv, commandLine, error)) return Fail(error);

  if (!platform::InitWindowSystem(options.width, options.height)) {
    return Fail("TAVEN_SCREEN: " + std::to_string(options.width) + "x" +
                std::to_string(options.height) + " is not a usable screen size");
  }
  std::unique_ptr<platform::DisplayBackend> backend;
  HeadlessBackend* headless = nullptr;
  if (options.kind == DisplayKind::Sdl) {
    backend = CreateSdlBackend(options.width, options.height, options.scale, error);
  } else {
    auto created = HeadlessBackend::Create(options.drive, error);
    headless = created.get();
    backend = std::move(created);
  }
  if (!backend) return Fail(error);
  platform::SetDisplayBackend(backend.get());

  const int exitCode =
      WinMain(GetModuleHandle(nullptr), AskSingleInstanceService(), commandLine.data(), SW_SHOWNORMAL);

  if (headless != nullptr) headless->Finish();
  platform::SetDisplayBackend(nullptr);
  std::fflush(stdout);
  return exitCode;
}
