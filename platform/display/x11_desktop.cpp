/*
 * Goes past SDL to the X window underneath, for titles, window hints, icons, focus and stacking.
 * Functions given SDL windows get the display and window id through XOf, and on another video
 * driver they change nothing or answer false, so callers need not ask which one runs. They share
 * SDL's connection, where requests may wait in Xlib's buffer until something flushes it; XftDpi
 * opens a connection of its own.
 */
#include "x11_desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace platform::display::x11 {
namespace {

bool OnX() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

bool XOf(SDL_Window* window, Display*& display, Window& xwindow) {
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  // SDL reads the version to learn which layout of the structure the caller was built with, so it
  // has to be filled in before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return display != nullptr && xwindow != 0;
}

// A window's ancestor among the root window's children: under a reparenting window manager
// the frame around it. 0 when the window has gone.
Window TopOf(Display* display, Window window) {
  // Climbs one parent at a time. With root > frame > client > child, starting at the child gives
  // the frame.
  while (window != 0) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
  return 0;
}

int OnError(Display* display, XErrorEvent* error) {
  // The window (or its pixmap) went away between our request and the server's reading it,
  // or was unmapped just then: what happens between clients on a live desktop.
  if (error->error_code == BadWindow || error->error_code == BadDrawable ||
      error->error_code == BadMatch)
    return 0;
  static std::mutex lock;
  static std::set<std::pair<int, int>> told;
  std::lock_guard<std::mutex> hold(lock);
  // Tells each pair of error and request once, so a request that fails on every frame prints a
  // single line. The lock guards the set in case threads meet errors on different connections.
  if (!told.insert({error->error_code, error->request_code}).second) return 0;
  char text[160] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error %s (request %d.%d); the program goes on\n", text,
               error->request_code, error->minor_code);
  return 0;
}

}  // namespace

// Call it once SDL's video is up, since before that there is no current driver and nothing is
// installed. It replaces Xlib's default handler, which ends the process, for all connections.
void SurviveErrors() {
  if (OnX()) XSetErrorHandler(OnError);
}

// Only a negative result is a failure. A positive one counts characters that could not be
// converted, and the property is still usable, so it takes the normal path.
void WriteWindowName(SDL_Window* window, const std::string& utf8) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XOf(window, display, xwindow)) return;
  char* list[] = {const_cast<char*>(utf8.c_str())};
  XTextProperty name{};
  // STRING where Latin-1 holds the text, COMPOUND_TEXT otherwise.
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) < Success ||
      name.value == nullptr) {
    // An X library without the locale's converters: UTF8_STRING, which the newer
    // conventions also allow.
    name.value = reinterpret_cast<unsigned char*>(list[0]);
    name.encoding = XInternAtom(display, "UTF8_STRING", False);
    name.format = 8;
    name.nitems = utf8.size();
    XSetWMName(display, xwindow, &name);
    XSetWMIconName(display, xwindow, &name);
    // name.value points into `utf8` here, so this path must not reach the XFree below, which is
    // for memory Xlib allocated.
    return;
  }
  XSetWMName(display, xwindow, &name);
  XSetWMIconName(display, xwindow, &name);
  XFree(name.value);
}

void MarkAsDialog(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XOf(window, display, xwindow)) return;
  const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                  32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
}

void OfferFunctions(SDL_Window* window, const Functions& f) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XOf(window, display, xwindow)) return;
  // The Motif window manager hints: flags, functions, decorations, input mode, status.
  enum : long { kFunctions = 1, kDecorations = 2 };
  enum : long { kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32 };
  enum : long { kDecBorder = 2, kDecResizeH = 4, kDecTitle = 8, kDecMenu = 16, kDecMinimize = 32, kDecMaximize = 64 };
  // The flags say that the functions and decorations fields count. Bit 1 of either field means
  // "all" and turns the other bits into exceptions, so it is left out. With only `close` set,
  // functions are 4 + 32 = 36 and decorations 2 + 8 + 16 = 26.
  long hints[5] = {kFunctions | kDecorations, kFuncMove, kDecBorder | kDecTitle | kDecMenu, 0, 0};
  if (f.close) hints[1] |= kFuncClose;
  if (f.resize) hints[1] |= kFuncResize, hints[2] |= kDecResizeH;
  if (f.minimize) hints[1] |= kFuncMinimize, hints[2] |= kDecMinimize;
  if (f.maximize) hints[1] |= kFuncMaximize, hints[2] |= kDecMaximize;
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, xwindow, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
}

// Compares top-level ancestors, because the focus can sit on a child window or a frame and not on
// the window SDL knows. In doubt, without X or when the focused window has just gone, it answers
// false.
bool AnotherProgramHasKeyboard(const std::vector<SDL_Window*>& ours) {
  Display* display = nullptr;
  Window any = 0;
  // Any of our windows will do here; it only lends its connection.
  for (SDL_Window* w : ours)
    if (XOf(w, display, any)) break;
  if (display == nullptr) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // Nobody's (None, PointerRoot, the root): the keyboard is there for the taking.
  if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display)) return false;
  const Window focusTop = TopOf(display, focus);
  if (focusTop == 0) return false;
  for (SDL_Window* w : ours) {
    Display* d = nullptr;
    Window x = 0;
    if (XOf(w, d, x) && TopOf(display, x) == focusTop) return false;
  }
  return true;
}

void WriteIcons(SDL_Window* window, int width, int height, const std::vector<uint32_t>& argb) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XOf(window, display, xwindow) || width <= 0 || height <= 0 ||
      argb.size() < size_t(width) * size_t(height))
    return;
  // Format 32 items are longs to Xlib, whatever their size on this machine.
  std::vector<long> items;
  // Each size is written as width, height and then its pixels, row by row. The nearest source
  // pixel is taken: from a 32 wide image, x = 5 reads column 10 at size 16 and column 2 at size
  // 64. A source that is not square is stretched.
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    items.push_back(size);
    items.push_back(size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        items.push_back(long(argb[size_t(y * height / size) * width + size_t(x * width / size)]));
  }
  XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
                  int(items.size()));
}

std::string XftDpi() {
  if (!OnX()) return "";
  // A fresh connection, because Xlib keeps the resource text as it was when a connection opened;
  // SDL's would miss a later change.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return "";
  std::string value;
  if (const char* resources = XResourceManagerString(display)) {
    // Lines "NAME:\tVALUE"; the one named Xft.dpi.
    const std::string all = resources;
    for (size_t at = 0; at < all.size();) {
      // find gives npos for a last line without a newline, and min turns that into the end of the
      // text. `at` then passes the size and the loop ends.
      const size_t end = std::min(all.find('\n', at), all.size());
      const std::string line = all.substr(at, end - at);
      if (line.rfind("Xft.dpi:", 0) == 0) {
        value = line.substr(8);
        // "Xft.dpi:\t96" gives "96". For a value of blanks alone the search gives npos, which
        // erases everything. A later line of the same name wins.
        value.erase(0, value.find_first_not_of(" \t"));
      }
      at = end + 1;
    }
  }
  XCloseDisplay(display);
  return value;
}

// Changes the stacking only, where SDL_RaiseWindow would also ask for the focus. The flush
// matters, as the request could otherwise wait for SDL's next traffic. True means the request was
// sent, not that a window manager granted it.
bool RaiseWithoutFocus(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XOf(window, display, xwindow)) return false;
  XRaiseWindow(display, xwindow);
  XFlush(display);
  return true;
}

}  // namespace platform::display::x11
