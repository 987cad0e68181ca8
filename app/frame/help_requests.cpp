/*
 * Appends the file name directly, as programDirectory is empty or ends with its separator.
 */
#include "help_requests.h"

#include <string>

#include "list_focus.h"
#include "program_state.h"
#include "winhelp.h"

void RequestHelp(UINT command, DWORD context) {
  const std::string file = std::string(app.programDirectory) + "TAVENL.HLP";
  WinHelp(app.mainWindow, file.c_str(), command, context);
  FocusMessageList();
}
