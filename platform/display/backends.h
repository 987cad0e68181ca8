// The displays the program entry can pick from.
#pragma once

#include <memory>
#include <string>

#include "user/display_link.h"

namespace platform::display {

// The OS window through SDL2; null with `error` the one line to print when there is no
// usable display.
std::unique_ptr<DisplayBackend> CreateSdlBackend(int width, int height, int scale,
                                                 std::string& error);

}  // namespace platform::display
