// Placeholder until its part of the layer declares it.
#pragma once
#include "win_types.h"
