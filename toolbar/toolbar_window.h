// Inside the library: the class registration that runs at load.
#pragma once

#include "windows.h"

namespace qzwgtb {
// Registers "QZWGTB" unless the system knows it already; false when registering failed.
// Runs at library load; a window system started over (tests) calls it again.
bool RegisterToolbarClass();
HINSTANCE LibraryInstance();
}  // namespace qzwgtb
