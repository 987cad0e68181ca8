// What the desktop view needs of X that SDL does not do, or does against the desktop's
// conventions: an error handler that lets the program live on, window names typed as the
// conventions say, dialogs typed and decorated as dialogs, the keyboard owner, and raising
// without taking the keyboard. Every call does nothing (or answers false) where SDL does not
// run on X (Wayland). Xlib stays out of this header, since its macros (None, Bool ...)
// break other headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace platform::display::x11 {

// Replaces Xlib's default handler, which ends the process, with one that lets the program go
// on: errors on a window that has gone meanwhile (another program's, such as a clipboard
// requestor that quit) are normal on a desktop; any other error is told once on standard
// error. Call after SDL has opened its display.
void SurviveErrors();

// WM_NAME as the conventions type it: STRING when the title is Latin-1, else COMPOUND_TEXT
// (SDL writes it typed by the locale's encoding, which no other client reads).
// _NET_WM_NAME stays SDL's (UTF8_STRING).
void WriteWindowName(SDL_Window* window, const std::string& utf8);

// How the window manager is to treat a window, written before it is first shown: a
// dialog's type (_NET_WM_WINDOW_TYPE_DIALOG), and the functions it offers (Motif hints):
// moving always, closing, sizing, minimising and maximising as allowed.
struct Functions {
  bool resize = false, minimize = false, maximize = false, close = true;
};
void MarkAsDialog(SDL_Window* window);
void OfferFunctions(SDL_Window* window, const Functions& functions);

// True when a window of another client has the X keyboard focus, so that a window of ours
// brought up now must not take it. `ours` are the program's OS windows.
bool AnotherProgramHasKeyboard(const std::vector<SDL_Window*>& ours);

// The window's icon in the sizes desktops show (16 to 256 pixels), each scaled from the
// `width` x `height` picture (0xAARRGGBB) by whole pixels, never smoothed: pixel art stays
// crisp in a task bar, a switcher or a dock (_NET_WM_ICON, replacing SDL's single size).
void WriteIcons(SDL_Window* window, int width, int height, const std::vector<uint32_t>& argb);

// The X resource Xft.dpi of the display SDL uses (DISPLAY), as the desktop set it ("192"),
// or empty.
std::string XftDpi();

// Stacks the window above the others without asking for the keyboard (a window manager may
// still keep it down, then the attention hint tells). False where there is no X.
bool RaiseWithoutFocus(SDL_Window* window);

}  // namespace platform::display::x11
