// The look of dialogs: white with flat controls, or the grey face with sunken edit and list
// frames. The window system owns the switch; the three-dimensional control library turns it.
#pragma once

namespace platform {

void SetDialog3DLook(bool on);
bool Dialog3DLook();

}  // namespace platform
