// The login dialog: the gate of the program.
#pragma once

#include <cstdint>

#include "windows.h"

enum LoginResult : int16_t {
  LoginAccepted = 0,
  LoginUnknownUser = 1,
  LoginWrongPassword = 2,
  LoginPasswordMissing = 3,
  LoginNewPasswordsDiffer = 4,
  LoginNoPasswordYet = 5,
  LoginStoreFailed = 99,  // already shown
};

// What the four fields hold (each cut to 8 characters).
struct LoginFields {
  char userId[9];
  char password[9];
  char newPassword1[9];
  char newPassword2[9];
};

// The check behind OK, on ADR.DBD in programDirectory through a position block of its own.
// Store failures are shown with `owner`. For LoginAccepted, currentUserId is set.
LoginResult CheckLogin(HWND owner, const LoginFields& fields);

// Reads the dialog's fields and runs CheckLogin.
LoginResult ValidateLogin(HWND dialog);

// Dialog 5007 without owner: 1 when a user has logged in, 0 otherwise.
int RunLoginDialog();
