// Requests to the help engine for the program's help file beside it.
#pragma once

#include "windows.h"

// Help contexts of the dialogs' Help buttons.
enum : DWORD {
  HelpContents = 0,
  HelpViewMessage = 5,
  HelpCompose = 10,
  HelpPhonebook = 15,
  HelpAddressBook = 20,
  HelpUserEditor = 25,
  HelpFind = 35,  // 30 is replying and forwarding, in the help file only
};

// WinHelp with mainWindow as owner and TAVENL.HLP, then the focus back to the message list
// unless a dialog asked (FocusMessageList).
void RequestHelp(UINT command, DWORD context);
