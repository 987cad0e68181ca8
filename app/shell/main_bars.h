// The main window's toolbar along the top and status bar along the bottom.
#pragma once

#include "windows.h"

struct BarHeights {
  int toolbar;
  int statusBar;
};

// Creates both bars in mainWindow; their heights place the message list between them.
BarHeights CreateBars(HINSTANCE instance);
// The toolbar's buttons named for a screen reader by their help texts.
void NameToolbarButtons();

// WM_SIZE of the main window: bars and list follow the new client size.
void ResizeBars(WPARAM sizeType, LPARAM size);

// Help text in the status bar for WM_MENUSELECT and for the toolbar's notifications.
void ShowMenuHelp(WPARAM item, LPARAM flagsAndMenu);
void ShowToolbarHelp(LPARAM notification);

// The toolbar's View and Delete buttons follow the list selection.
void EnableToolbarCommands(bool enable);

void EndStatusBar();

// Enables or greys View and Delete by the list selection; the focus goes to the list
// (FocusMessageList).
void UpdateMessageCommands();

// The record manager's wait hook: while a call waits for another workstation the status
// bar says so and the windows paint what needs painting (the rows come from the message
// store, no record is read), also those the desktop uncovers meanwhile; no command runs.
void ShowWaitForWorkstation(bool waiting);
