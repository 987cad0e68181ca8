// Commands a language library may add to the ones every library has: their menu items go
// to the end of the "Message" popup, their keys into a table of the library's own. A
// library without them leaves the menu and the keys as they are.
#pragma once

#include "windows.h"

// Appends the items of menu IDM_MESSAGE_ADDITIONS to the popup of `menu` that holds View.
void AddLanguageMenuItems(HMENU menu);

// Accelerator table IDA_MESSAGE_ADDITIONS of the language library; 0 when it has none.
HACCEL LoadLanguageAccelerators();
