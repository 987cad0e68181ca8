// The platform as the program and its libraries are written against it.
#pragma once

#include "win_types.h"
#include "win_kernel.h"
#include "win_gdi.h"
#include "win_user.h"
#include "win_ctrl.h"
