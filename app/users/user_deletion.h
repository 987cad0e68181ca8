// The administrator's deletions: a user with every message he owns, and a password.
#pragma once

#include "windows.h"

// True exactly when the user's record was deleted. Nothing happens for a logged-in user
// other than the administrator.
bool DeleteUser(HWND owner, DWORD recordNumber);

// Zeroes the first byte of the user's password; the user sets a new one at his next login.
void DeletePassword(HWND owner, DWORD recordNumber);
