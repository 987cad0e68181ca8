// A user deleted while logged in: he is told so and his session ends, so that nothing is
// ever sent from an id that no longer exists.
#pragma once

#include "windows.h"

// Whether the directory, as last read, no longer holds the logged-in user.
bool CurrentUserGone();

// Says so once (owned by `owner`) and closes the main window.
void EndSessionOfDeletedUser(HWND owner);
