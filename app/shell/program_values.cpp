/*
 * Defines the shared values; having static storage, they start as zero.
 */
#include "program_values.h"

HINSTANCE programInstance;
char programDirectory[kProgramDirectorySize];
HINSTANCE languageLibrary;
int16_t pollCycle;
HWND mainWindow;
HWND messageList;
HWND toolbarWindow;
HWND statusBarWindow;
