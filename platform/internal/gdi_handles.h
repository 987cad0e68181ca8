// What GDI tells the rest of the window system about its handles, without showing how it
// keeps its objects.
#pragma once

#include "win_types.h"

namespace platform::gdi {

// True while `handle` names a live icon (one nobody destroyed and no restart forgot).
bool IsIcon(WORD handle);

}  // namespace platform::gdi
