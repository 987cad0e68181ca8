// The program's entry: configuration, language library, hand-over to a running copy, the
// record files' file system, login, main window, message loop; and shutdown in the reverse
// order.
#include <cstdio>
#include <cstring>
#include <string>

#include "configuration.h"
#include "ctl3d.h"
#include "error_box.h"
#include "language_commands.h"
#include "language_ids.h"
#include "login.h"
#include "main_bars.h"
#include "main_window.h"
#include "new_mail.h"
#include "program_entry.h"
#include "program_files.h"
#include "program_state.h"
#include "recman_wait.h"
#include "win_desktop.h"

// Every exit of WinMain once Ctl3d is registered returns through here. Handles below 32 are
// LoadLibrary error codes, not modules, so they must not be freed.
static int ShutDown(HINSTANCE instance, int exitCode) {
  Ctl3dUnregister(instance);
  if (WORD(app.languageLibrary) >= 32) FreeLibrary(app.languageLibrary);
  return exitCode;
}

// For a language library without the text.
static constexpr char kAlreadyRunningText[] =
    "TavenNote is already running for you on this workstation, but its window cannot be brought "
    "up now (it may still be at its login, busy or stopped). No second copy is started.";

// Another copy runs: show its window instead of starting a second one. Without a window to
// show (that copy is at its login, or stopped or hung) the user is told why nothing comes up.
static void HandOverToRunningCopy() {
  const HWND other = FindWindow("TAVENL", nullptr);
  if (!other) {
    char text[512];
    LoadLanguageString(IDS_ALREADY_RUNNING, text, sizeof text);
    MessageBox(nullptr, text[0] ? text : kAlreadyRunningText, kWarningCaption,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
  else BringWindowToTop(other);
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int showCommand) {
  app.programInstance = instance;
  Ctl3dRegister(instance);
  Ctl3dAutoSubclass(instance);

  char modulePath[260] = "";
  GetModuleFileName(instance, modulePath, sizeof modulePath);
  ProgramDirectoryFromModulePath(modulePath, app.programDirectory, sizeof app.programDirectory);

  const Configuration config = ReadConfiguration(app.programDirectory);
  app.pollCycle = config.pollCycle;
  app.notifyNewMail = config.notify;
  // A workstation whose locale names no language gets the platform's texts in the office's.
  SetPlatformTextLanguage(config.language);

  const std::string libraryPath = LanguageLibraryPath(app.programDirectory, config.language);
  app.languageLibrary = libraryPath.empty() ? HINSTANCE(WORD(2)) : LoadLibrary(libraryPath.c_str());
  if (WORD(app.languageLibrary) < 32) {
    MessageBox(nullptr, "Can't Load Resource-Library", "TavenMail Light", MB_OK | MB_ICONHAND);
    return ShutDown(instance, 0);
  }

  if (previous) {
    HandOverToRunningCopy();
    return ShutDown(instance, 0);
  }

  // Before the login, which may write: shared where their locks do not reach every
  // workstation, the record files would be damaged.
  if (!RecordFilesShareableOrShow(config.networkLocks)) return ShutDown(instance, 0);
  if (RunLoginDialog() != 1) return ShutDown(instance, 0);
  if (!RegisterMainClass(instance)) return ShutDown(instance, 0);
  if (!CreateMainWindow(instance, showCommand)) return ShutDown(instance, 0);

  const HACCEL accelerators = LoadAccelerators(instance, MAKEINTRESOURCE(IDA_MAIN));
  const HACCEL languageAccelerators = LoadLanguageAccelerators();
  MSG msg;
  RecmanSetWaitHook(ShowWaitForWorkstation);
  while (GetMessage(&msg, nullptr, 0, 0)) {
    // Each message is a user action: its waits for other workstations share one lock wait.
    RecmanStartAction();
    if (TranslateAccelerator(app.mainWindow, accelerators, &msg)) continue;
    if (languageAccelerators && TranslateAccelerator(app.mainWindow, languageAccelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return ShutDown(instance, static_cast<int>(msg.wParam));
}

static const char kUsage[] =
    "usage: TAVENL\n"
    "  TavenNote, the office's messages: the login, then the user's messages. It runs from\n"
    "  its program directory (TAVENL.INI, the record files); on the desktop every window is\n"
    "  a window of the desktop's. TAVEN_DISPLAY, TAVEN_SCALE and the other TAVEN_ variables\n"
    "  choose the display (see the README).\n"
    "  --help, --version\n";

// The tools' options, answered before the platform looks for a display; anything else is
// the program's command line.
int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("TAVENL (TavenNote) %s\n", TAVENNOTE_VERSION);
    return 0;
  }
  return platform::RunProgram(argc, argv, WinMain);
}
