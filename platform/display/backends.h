// The displays the program entry can pick from.
#pragma once

#include <memory>
#include <string>

#include "user/display_link.h"

namespace platform::display {

// SDL2: with `desktop`, every top-level window in an OS window of its own on a screen the
// desktop's size; else a `width` x `height` screen in one OS window. On return `width` and
// `height` are the screen the window system is to draw into. `scale` 0: from the display.
// Null with `error` the one line to print when there is no usable display.
std::unique_ptr<DisplayBackend> CreateSdlBackend(bool desktop, int& width, int& height, int scale,
                                                 std::string& error);

// Makes the SDL display's wait for input return; safe from any thread (the accessibility
// bus's thread has a call for the program).
void WakeSdlDisplay();

}  // namespace platform::display
