// The three-dimensional dialog look: grey dialog faces and sunken edit and list frames.
#pragma once

#include "win_types.h"

BOOL Ctl3dRegister(HINSTANCE instance);
BOOL Ctl3dAutoSubclass(HINSTANCE instance);
BOOL Ctl3dUnregister(HINSTANCE instance);
