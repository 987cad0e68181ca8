// Viewing a message (dialog 5006, which marks it and the sender's copy read) and deleting one.
#pragma once

#include "windows.h"

// View of the selected row; nothing without a selection.
void ViewSelectedMessage();

// 0 when the dialog can be shown, 1 when it must end at once.
int FillMessageView(HWND dialog, DWORD messageNumber);

// Delete after the question: of the message the view dialog's Delete button asked for,
// else of the selected row.
void DeleteSelectedMessage();
void DeleteMessage(DWORD messageNumber);
