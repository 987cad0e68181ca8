// The address book (dialog 5009) and the user editor (dialog 5010).
#pragma once

#include "windows.h"

enum EditorMode { EditorNew, EditorModify, EditorView };

// Runs the address book over the main window; always ends with 1.
int RunAddressBook();

// 1 when the address list is to be filled again (OK), 2 otherwise.
int UserEditor(HWND owner, DWORD recordNumber);
