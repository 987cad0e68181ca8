// Where the keyboard goes back to after a command.
#pragma once

// The focus goes to the list only while the main window is the active window with no
// dialog or box of the program open over it: a refill under an open dialog, or a pointer
// passing over the toolbar while Help is in front, leaves the keyboard where the user is.
void FocusMessageList();
