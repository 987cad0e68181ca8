/*
 * Runs the program's window code inside a test by filling the global app state that the program's
 * functions read. Start has to come before a main window is created, and Stop undoes it in
 * reverse, with the window gone before its library.
 */
#include "in_process_program.h"

#include <cstdio>
#include <cstring>

#include "main_window.h"
#include "program_state.h"
#include "windows.h"

bool StartProgramInProcess(platform::DisplayBackend& display, const std::string& directory, const char* user,
                           const std::string& languageLibrary) {
  if (!platform::InitWindowSystem(1024, 768)) return false;
  platform::UseVirtualClock();
  platform::SetDisplayBackend(&display);
  std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", directory.c_str());
  app.languageLibrary = LoadLibrary(languageLibrary.c_str());
  // By the Win16 convention a value below 32 is an error code, not a handle.
  if (WORD(app.languageLibrary) < 32) return false;
  std::snprintf(app.currentUserId, sizeof app.currentUserId, "%s", user);
  app.programInstance = GetModuleHandle(nullptr);
  return RegisterMainClass(app.programInstance) == 1;
}

void StopProgramInProcess() {
  if (IsWindow(app.mainWindow)) DestroyWindow(app.mainWindow);
  PumpMessages();
  FreeLibrary(app.languageLibrary);
  platform::ShutdownWindowSystem();
  platform::SetDisplayBackend(nullptr);
}

void PumpMessages() {
  MSG msg;
  for (int n = 0; n < 5000 && PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE); ++n) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void AnsweringDisplay::WaitForEvents(std::optional<DWORD>) {
  const HWND box = GetActiveWindow();
  // Answers stop after 100 waits, so a box that keeps returning cannot fill the list for ever.
  if (!box || ++waits > 100) return;
  char text[512] = "";
  GetWindowText(GetDlgItem(box, 0xFFFF), text, sizeof text);
  boxes.push_back(text);
  PostMessage(box, WM_COMMAND, IDOK, 0);
}
