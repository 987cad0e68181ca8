// The three-dimensional dialog look: grey dialog faces and sunken edit and list frames.
#pragma once

#include "win_types.h"

PLATFORM_API BOOL Ctl3dRegister(HINSTANCE instance);
PLATFORM_API BOOL Ctl3dAutoSubclass(HINSTANCE instance);
PLATFORM_API BOOL Ctl3dUnregister(HINSTANCE instance);
