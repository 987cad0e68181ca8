/*
 * Also tests for an enabled window, since a modal box disables its owner.
 */
#include "list_focus.h"

#include "program_state.h"

void FocusMessageList() {
  if (GetActiveWindow() == app.mainWindow && IsWindowEnabled(app.mainWindow)) SetFocus(app.messageList);
}
