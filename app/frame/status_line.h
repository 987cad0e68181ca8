// The middle field of the main window's status bar: help texts and what runs meanwhile.
#pragma once

// A blank clears it; nothing happens before the status bar exists.
void ShowStatusLine(const char* text);
