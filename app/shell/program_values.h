// The values the whole program shares, one set per running program.
#pragma once

#include <cstdint>

#include "windows.h"

constexpr int kProgramDirectorySize = 260;

extern HINSTANCE programInstance;
extern char programDirectory[kProgramDirectorySize];  // ends with the path separator, or empty
extern HINSTANCE languageLibrary;                     // every menu, dialog, text and icon
extern int16_t pollCycle;                             // the "Cycle" setting
extern HWND mainWindow;
extern HWND messageList;      // control IDC_MESSAGE_LIST
extern HWND toolbarWindow;    // control 120
extern HWND statusBarWindow;

// The caption of every record manager failure and of most other warnings.
inline constexpr char kWarningCaption[] = "TavenMail Light";
