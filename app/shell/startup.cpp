// The program's entry: configuration, language library, hand-over to a running copy,
// login, main window, message loop; and shutdown in the reverse order.
#include <string>

#include "configuration.h"
#include "ctl3d.h"
#include "language_commands.h"
#include "language_ids.h"
#include "login.h"
#include "main_window.h"
#include "new_mail.h"
#include "program_state.h"

static int ShutDown(HINSTANCE instance, int exitCode) {
  Ctl3dUnregister(instance);
  if (WORD(app.languageLibrary) >= 32) FreeLibrary(app.languageLibrary);
  return exitCode;
}

// Another copy runs: show its window instead of starting a second one.
static void HandOverToRunningCopy() {
  const HWND other = FindWindow("TAVENL", nullptr);
  if (!other) return;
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

  if (RunLoginDialog() != 1) return ShutDown(instance, 0);
  if (!RegisterMainClass(instance)) return ShutDown(instance, 0);
  if (!CreateMainWindow(instance, showCommand)) return ShutDown(instance, 0);

  const HACCEL accelerators = LoadAccelerators(instance, MAKEINTRESOURCE(IDA_MAIN));
  const HACCEL languageAccelerators = LoadLanguageAccelerators();
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    if (TranslateAccelerator(app.mainWindow, accelerators, &msg)) continue;
    if (languageAccelerators && TranslateAccelerator(app.mainWindow, languageAccelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return ShutDown(instance, static_cast<int>(msg.wParam));
}
