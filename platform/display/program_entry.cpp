// The process entry of the program and of test programs: picks the display from the
// environment, starts the window system and hands over to WinMain.
#include "program_entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "access/access_bus.h"
#include "backends.h"
#include "command_line.h"
#include "display_options.h"
#include "headless_backend.h"
#include "single_instance.h"
#include "windows.h"

namespace {

// The copy of the program that already runs for this user, session and program directory.
// A driven run is a session of its own (test workstations run side by side) unless
// TAVEN_SESSION names one; TAVEN_SESSION also separates sessions of real displays. Without a
// safe place for the socket the program runs as if it were the only copy.
std::unique_ptr<platform::display::SingleInstance> StartSingleInstance(bool driven) {
  const char* session = std::getenv("TAVEN_SESSION");
  if (driven && (!session || !*session)) return nullptr;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path, error;
  if (!platform::display::InstanceSocketPath(platform::display::ProgramDirectoryOfThisProcess(),
                                             runtime ? runtime : "", session ? session : "",
                                             path, error)) {
    return nullptr;
  }
  return platform::display::SingleInstance::Start(path, error);
}

int Fail(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

}  // namespace

namespace platform {

int RunProgram(int argc, char** argv, ProgramMain winMain) {
  using namespace platform::display;
  DisplayOptions options;
  std::string error;
  if (!ReadDisplayOptions([](const char* name) -> const char* { return std::getenv(name); },
                          options, error)) {
    return Fail(error);
  }
  std::string commandLine;
  if (!CommandLineFromArguments(argc, argv, commandLine, error)) return Fail(error);

  std::unique_ptr<platform::DisplayBackend> backend;
  HeadlessBackend* headless = nullptr;
  int screenWidth = options.width, screenHeight = options.height;
  if (options.kind != DisplayKind::Headless) {
    // On the desktop the screen is the desktop's size, which only SDL knows.
    backend = CreateSdlBackend(options.kind == DisplayKind::Sdl, screenWidth, screenHeight,
                               options.scale, error);
    if (!backend) return Fail(error);
  }
  if (!platform::InitWindowSystem(screenWidth, screenHeight)) {
    return Fail("TAVEN_SCREEN: " + std::to_string(screenWidth) + "x" +
                std::to_string(screenHeight) + " is not a usable screen size");
  }
  if (options.kind == DisplayKind::Headless) {
    auto created = HeadlessBackend::Create(options.drive, error);
    headless = created.get();
    backend = std::move(created);
  }
  if (!backend) return Fail(error);
  const bool driven = options.kind == DisplayKind::Headless && !options.drive.empty();
  std::unique_ptr<SingleInstance> instance = StartSingleInstance(driven);
  InstanceServingBackend serving(*backend, instance.get(), !driven);
  // On the desktop a screen reader may listen; the headless display has no desktop.
  std::unique_ptr<platform::access::AccessBus> access;
  if (options.kind != DisplayKind::Headless) access = platform::access::AccessBus::Start(WakeSdlDisplay);
  std::unique_ptr<platform::access::AccessServingBackend> accessServing;
  if (access) accessServing = std::make_unique<platform::access::AccessServingBackend>(serving, *access);
  platform::SetDisplayBackend(accessServing ? static_cast<DisplayBackend*>(accessServing.get()) : &serving);
  const HINSTANCE previous =
      instance && instance->previous() ? HINSTANCE(instance->previousInstance()) : HINSTANCE();

  const int exitCode = winMain(GetModuleHandle(nullptr), previous, commandLine.data(), SW_SHOWNORMAL);

  if (headless != nullptr) headless->Finish();
  platform::SetDisplayBackend(nullptr);
  accessServing.reset();
  access.reset();
  instance.reset();
  std::fflush(stdout);
  return exitCode;
}

}  // namespace platform
