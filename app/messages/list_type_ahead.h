// Type-ahead in the message list, as list boxes with texts have it: letters typed in quick
// succession are the start of a partner's name, and the list moves to the next row whose
// partner's name starts so.
#pragma once

#include "program_state.h"
#include "windows.h"

// A pause longer than this starts the typed name afresh.
inline constexpr DWORD kTypeAheadPauseMs = 1000;

// WM_CHARTOITEM of the list for a character at or above a blank: the row to move to, or
// -1 to stay. The same letter again goes on to the next row with that first letter, as
// list boxes do; a longer start is looked for from the current row on; both wrap around.
LRESULT TypeAheadRow(TypeAhead& state, BYTE ch, DWORD now);
