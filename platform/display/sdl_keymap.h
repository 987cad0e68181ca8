// From SDL's keys to the platform's virtual-key codes.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::display {

// The virtual key for an SDL key event, 0 when it has none. Letters, digits and punctuation
// follow the character on the key (so a German layout gives VK_Z for the key labelled Z and
// the usual OEM codes for its umlaut keys); keys with no character follow the key itself.
// Left and right Shift and Ctrl give VK_SHIFT and VK_CONTROL, left Alt VK_MENU; right Alt
// (AltGr) gives none, so that what it types reaches the program as characters.
uint16_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode);

// Whether a text input event is real typing rather than the echo of a Ctrl or Alt shortcut
// (which reaches the program as keys, as WM_CHAR control codes or WM_SYSCHAR). Right Alt
// alone is AltGr and types.
bool TextInputIsTyping(SDL_Keymod modifiers);

}  // namespace platform::display
