/*
 * Opens the help file in the program directory, then calls FocusMessageList.
 */
#include "help_requests.h"

#include <string>

#include "message_list.h"
#include "program_values.h"
#include "winhelp.h"

void RequestHelp(UINT command, DWORD context) {
  const std::string file = std::string(programDirectory) + "TAVENL.HLP";
  WinHelp(mainWindow, file.c_str(), command, context);
  FocusMessageList();
}
