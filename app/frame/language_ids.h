// Resource ids shared by the program and every language library, and the program's own:
// the names live in the one header the resource scripts include too.
#pragma once

#include "resource_ids.h"

inline constexpr char kProgramIconName[] = "LIGHT";
