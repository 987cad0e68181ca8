// Viewing a message (dialog 5006, which marks it and the sender's copy read) and deleting one.
#pragma once

#include "windows.h"

// How the view dialog ended: closed, or closed for an answer to the message shown.
enum class ViewEnd { Closed, Reply, Forward };

// View of the selected row, whose number goes into `number`; nothing without a selection.
ViewEnd ViewSelectedMessage(DWORD& number);

// The value of the selected row; false without a selection.
bool SelectedMessage(DWORD& number);

// 0 when the dialog can be shown, 1 when it must end at once.
int FillMessageView(HWND dialog, DWORD messageNumber);

// Delete after the question: of the message the view dialog's Delete button asked for,
// else of the selected row.
void DeleteSelectedMessage();
void DeleteMessage(DWORD messageNumber);
