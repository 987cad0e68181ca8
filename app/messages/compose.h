// Compose and send: dialog 5008, one linked pair of records per selected recipient.
#pragma once

#include <string>

#include "windows.h"

// What an answer fills in before the user types: the recipient chosen (none when empty),
// the subject and the text, with the caret at the text's start.
struct ComposeStart {
  std::string recipientId;
  std::string subject;
  std::string text;
};

// Runs the compose dialog over the main window, empty or filled from `start`; always ends
// with 1.
int RunComposeDialog(const ComposeStart* start = nullptr);

// Writes the pairs for every selected recipient, then posts command 100 to the main window.
void SendComposedMessage(HWND dialog);
