// Compose and send: dialog 5008, one linked pair of records per selected recipient.
#pragma once

#include "windows.h"

// Runs the compose dialog over the main window; always ends with 1.
int RunComposeDialog();

// Writes the pairs for every selected recipient, then posts command 100 to the main window.
void SendComposedMessage(HWND dialog);
