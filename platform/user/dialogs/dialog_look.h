// The look of dialogs: white with flat controls, or the grey face with sunken edit and list
// frames of the three-dimensional control library, which switches it.
#pragma once

namespace platform {

void SetDialog3DLook(bool on);
bool Dialog3DLook();

}  // namespace platform
