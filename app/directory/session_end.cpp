#include "session_end.h"

#include "error_box.h"
#include "language_ids.h"
#include "program_state.h"

bool CurrentUserGone() { return app.messages.NamesKnown() && !app.messages.Name(app.currentUserId); }

void EndSessionOfDeletedUser(HWND owner) {
  if (app.userGone) return;
  app.userGone = true;
  ShowWarning(owner, IDS_USER_GONE, kWarningCaption);
  // Posted: a dialog that asked ends first, then the main window closes.
  PostMessage(app.mainWindow, WM_CLOSE, 0, 0);
}
