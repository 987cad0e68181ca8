/*
 * Runs a private Xvfb child and drives it over one Xlib connection, acting in turn as the typist,
 * the desktop and other programs. Start has to succeed first, because the later calls use x_ and
 * the XTEST pointers without a check. Calls that change something on the server end in XSync
 * (AskAndVanish only flushes), so the server has handled the request on return. The tested program
 * or a window manager reacts later, which is what Eventually is for. OwnClipboard and
 * ServeClipboard are a pair sharing clipboardWindow_ and clipboardText_.
 */
#include "xvfb_server.h"

#include <dlfcn.h>
#include <time.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace display_test {

namespace {
// SDL on X takes a key's release followed within 2 ms by a press of the same key for
// auto-repeat and drops the release (a Shift let go between two capitals would stay down).
// A hand never types that fast; a short gap after each stroke keeps the X input a typist's.
constexpr int kStrokeGapMs = 10;

// The program's windows come and go while the test looks at them: a window listed a moment
// ago may be gone when it is asked about, or a clipboard requestor may have closed. Xlib's
// default handler ends the whole test process on such a BadWindow; the calls' own results
// already say that they failed, so the error itself is let pass.
int LetGoneWindowsPass(Display*, XErrorEvent*) { return 0; }
}  // namespace

// Splits the time because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000
// ns. A signal can end the sleep early, as the remainder is not slept.
void Pause(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Only the pauses count towards the limit, so a slow `done` stretches the real time. With a limit
// of 120 it asks at 0, 50 and 100 ms, pauses after each, and asks a last time after about 150 ms.
// A limit of 0 still asks once.
bool Eventually(const std::function<bool()>& done, int limitMs) {
  for (int waited = 0; waited < limitMs; waited += 50) {
    if (done()) return true;
    Pause(50);
  }
  return done();
}

// The order matters. The window manager goes while its server still runs, and the connection is
// closed before the server stops, since Xlib ends the process when a connection breaks under it.
// libXtst is unloaded last because it can leave a close hook on the display that XCloseDisplay
// calls. A window manager that was never started has pid -1 and is skipped.
XvfbServer::~XvfbServer() {
  if (windowManager_.pid() > 0) windowManager_.Stop();
  if (x_) XCloseDisplay(x_);
  server_.Stop();
  if (xtest_) dlclose(xtest_);
}

// The paths travel as the shell's $0 and $1, so spaces or quotes in them need no escaping. `exec`
// turns the shell into Xvfb itself, so the SIGTERM from Stop reaches the server and not a shell
// around it.
bool XvfbServer::Start(const std::string& xvfb, const std::string& logPath, std::string& error) {
  // -displayfd: the server picks a free display number and tells it on standard output.
  if (!server_.Start({"/bin/sh", "-c",
                      "exec \"$0\" -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>\"$1\"",
                      xvfb, logPath},
                     {}, error))
    return false;
  // This read is also the wait for readiness: Xvfb writes the number once it can take connections.
  // No line comes if it exits early or stays silent for the default 60 seconds.
  auto number = server_.ReadLine();
  if (!number) {
    error = "Xvfb did not start; see " + logPath;
    return false;
  }
  display_ = ":" + *number;
  x_ = XOpenDisplay(display_.c_str());
  if (!x_) {
    error = "cannot connect to " + display_;
    return false;
  }
  // Xlib keeps one error handler for the whole process, so this also covers other connections the
  // test opens.
  XSetErrorHandler(LetGoneWindowsPass);
  // Only the run-time library of XTEST is installed, so its calls are looked up by name.
  xtest_ = dlopen("libXtst.so.6", RTLD_NOW);
  if (xtest_) {
    motion_ = reinterpret_cast<Motion>(dlsym(xtest_, "XTestFakeMotionEvent"));
    button_ = reinterpret_cast<Button>(dlsym(xtest_, "XTestFakeButtonEvent"));
    key_ = reinterpret_cast<KeyEvent>(dlsym(xtest_, "XTestFakeKeyEvent"));
  }
  // Covers a failed dlopen too, since the pointers then keep their null.
  if (!motion_ || !button_ || !key_) {
    error = "XTEST calls not found";
    return false;
  }
  return true;
}

// Looks only at direct children of the root, so under a reparenting window manager it measures
// frames, not the clients inside them. The children come bottom-most first and the loop does not
// stop at a match, so of two windows with this size the upper one is returned.
unsigned long XvfbServer::FindTopLevel(int width, int height) const {
  Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable &&
        a.width == width && a.height == height) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

// Translates the window's own point 0,0 to the root, which also holds for a window inside a frame,
// where its attributes would give a position relative to the frame. The result stays 0,0 when the
// window has gone.
void XvfbServer::WindowOrigin(unsigned long window, int& rootX, int& rootY) const {
  Window child;
  rootX = rootY = 0;
  XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &rootX, &rootY, &child);
}

// X refuses the focus to a window that is not viewable. The error handler swallows that BadMatch,
// so the focus then silently stays where it was; wait until the window is mapped.
void XvfbServer::Focus(unsigned long window) const {
  XSetInputFocus(x_, window, RevertToPointerRoot, CurrentTime);
  XSync(x_, False);
}

// `width` and `height` are in the program's pixels, so 320 × 200 at scale 2 reads 640 × 400 from
// the server. The window must be viewable and that whole area must lie inside it and on the
// screen, otherwise XGetImage gives null and `image` is left untouched.
bool XvfbServer::Capture(unsigned long window, int width, int height, int scale, Image& image,
                         int& unevenBlocks) const {
  XImage* x = XGetImage(x_, window, 0, 0, static_cast<unsigned>(width * scale),
                        static_cast<unsigned>(height * scale), AllPlanes, ZPixmap);
  if (!x) return false;
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  unevenBlocks = 0;
  for (int y = 0; y < height; ++y) {
    for (int px = 0; px < width; ++px) {
      // The block's top left pixel stands for the block: at scale 3, pixel 2,1 is read from 6,3
      // and compared with 6..8 by 3..5. An evenly scaled picture leaves unevenBlocks at 0.
      const unsigned long p = XGetPixel(x, px * scale, y * scale);
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          if (XGetPixel(x, px * scale + dx, y * scale + dy) != p) ++unevenBlocks;
      uint8_t* out = &image.rgb[(static_cast<size_t>(y) * width + px) * 3];
      // The fixed shifts rely on red, green and blue lying in bits 16-23, 8-15 and 0-7, the usual
      // layout at the depth of 24 that Start asks for. 0x3366CC gives 0x33, 0x66, 0xCC.
      out[0] = static_cast<uint8_t>((p & x->red_mask) >> 16);
      out[1] = static_cast<uint8_t>((p & x->green_mask) >> 8);
      out[2] = static_cast<uint8_t>(p & x->blue_mask);
    }
  }
  XDestroyImage(x);
  return true;
}

// Screen -1 means the screen the pointer is already on; the last argument is a delay, here none.
void XvfbServer::MovePointer(int rootX, int rootY) const {
  motion_(x_, -1, rootX, rootY, 0);
  XSync(x_, False);
}

// The strokes follow each other without a pause, so `times` = 2 falls well within a double-click
// time. The pointer moves first, because a button event carries no position of its own.
void XvfbServer::Click(int rootX, int rootY, unsigned int button, int times) const {
  motion_(x_, -1, rootX, rootY, 0);
  for (int i = 0; i < times; ++i) {
    button_(x_, button, True, 0);
    button_(x_, button, False, 0);
  }
  XSync(x_, False);
}

// The look-up finds the key that carries the symbol at any shift level, but does not press Shift
// for it. A capital A therefore needs kShift from the caller, or the program receives a small one.
bool XvfbServer::Key(unsigned long keysym, unsigned modifiers) const {
  const unsigned int code = XKeysymToKeycode(x_, keysym);
  if (code == 0) return false;
  const KeySym held[] = {XK_Shift_L, XK_Control_L, XK_Alt_L};
  const unsigned bits[] = {kShift, kCtrl, kAlt};
  // Modifiers go down before the key and come up after it in reverse order. For kShift | kAlt (5)
  // that is Shift down, Alt down, key down and up, Alt up, Shift up. Leaving one down would alter
  // the strokes of later calls.
  for (int i = 0; i < 3; ++i)
    if (modifiers & bits[i]) key_(x_, XKeysymToKeycode(x_, held[i]), True, 0);
  key_(x_, code, True, 0);
  key_(x_, code, False, 0);
  for (int i = 2; i >= 0; --i)
    if (modifiers & bits[i]) key_(x_, XKeysymToKeycode(x_, held[i]), False, 0);
  XSync(x_, False);
  Pause(kStrokeGapMs);
  return true;
}

// Result i is the key code for symbols[i], to be given to Press. The list is shorter than
// `symbols` when the keyboard runs out of free keys, so compare the sizes. The new mapping stays
// on the server after the call.
std::vector<unsigned int> XvfbServer::MapKeys(const std::vector<unsigned long>& symbols) const {
  int first = 0, last = 0, perKey = 0;
  XDisplayKeycodes(x_, &first, &last);
  KeySym* map = XGetKeyboardMapping(x_, static_cast<KeyCode>(first), last - first + 1, &perKey);
  std::vector<unsigned int> codes;
  for (int code = first; code <= last && codes.size() < symbols.size(); ++code) {
    bool unused = true;
    // The map is one flat array with perKey symbols for each key, beginning at code `first`, not
    // at 0. A key counts as free only when all its columns are empty.
    for (int i = 0; i < perKey; ++i) unused = unused && map[(code - first) * perKey + i] == NoSymbol;
    if (!unused) continue;
    KeySym symbol = symbols[codes.size()];
    XChangeKeyboardMapping(x_, code, 1, &symbol, 1);
    codes.push_back(static_cast<unsigned int>(code));
  }
  XFree(map);
  XSync(x_, False);
  return codes;
}

// Takes a key code where Key takes a symbol, so it needs no look-up and holds no modifiers.
void XvfbServer::Press(unsigned int keycode) const {
  key_(x_, keycode, True, 0);
  key_(x_, keycode, False, 0);
  XSync(x_, False);
  Pause(kStrokeGapMs);
}

// Only a request: the window stays until its program acts on the message. With NoEventMask the
// event goes to the client that created the window, so pass the program's own window and not a
// window manager's frame.
void XvfbServer::SendCloseRequest(unsigned long window) const {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_, window, False, NoEventMask, &close);
  XSync(x_, False);
}

// The length of 1024 counts 32-bit units, so up to 4096 bytes are read and a longer title is cut.
// An empty _NET_WM_NAME, or one not made of bytes, falls through to WM_NAME, whose bytes are
// returned as stored, without conversion to UTF-8.
std::string XvfbServer::Title(unsigned long window) const {
  const Atom names[] = {XInternAtom(x_, "_NET_WM_NAME", False), XA_WM_NAME};
  for (Atom name : names) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x_, window, name, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      std::string title(reinterpret_cast<char*>(data), count);
      XFree(data);
      if (format == 8 && !title.empty()) return title;
    }
  }
  return "";
}

bool XvfbServer::WantsAttention(unsigned long window) const {
  if (XWMHints* hints = XGetWMHints(x_, window)) {
    const bool urgent = (hints->flags & XUrgencyHint) != 0;
    XFree(hints);
    if (urgent) return true;
  }
  const Atom demands = XInternAtom(x_, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(x_, window, XInternAtom(x_, "_NET_WM_STATE", False), 0, 64, False,
                         XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands format 32 items over as longs, the size of an Atom, so the array can be read as
    // atoms directly even where a long has 64 bits.
    const Atom* states = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || states[i] == demands;
    XFree(data);
  }
  return found;
}

// Both windows must be direct children of the root; an index left at -1 makes the answer false. A
// client inside a window manager's frame is not such a child. With children A, B, C, C is above A
// because 2 > 0.
bool XvfbServer::IsAbove(unsigned long upper, unsigned long lower) const {
  Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return false;
  int upperAt = -1, lowerAt = -1;  // bottom-most first
  for (unsigned int i = 0; i < count; ++i) {
    if (children[i] == upper) upperAt = static_cast<int>(i);
    if (children[i] == lower) lowerAt = static_cast<int>(i);
  }
  if (children) XFree(children);
  return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

// Without override-redirect, a running window manager may place and frame this window as it likes.
// The window belongs to the test's connection and goes with it.
unsigned long XvfbServer::CreateWindowAt(int x, int y, int width, int height) const {
  const Window w = XCreateSimpleWindow(x_, DefaultRootWindow(x_), x, y,
                                       static_cast<unsigned>(width), static_cast<unsigned>(height),
                                       0, 0, WhitePixel(x_, DefaultScreen(x_)));
  XMapRaised(x_, w);
  XSync(x_, False);
  return w;
}

unsigned long XvfbServer::CoverAt(int x, int y, int width, int height) const {
  // The mask given to XCreateWindow names the two fields that count; the rest of `a` is ignored.
  // The window is on top when it is mapped, but one raised later can still cover it.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = WhitePixel(x_, DefaultScreen(x_));
  const Window w = XCreateWindow(x_, DefaultRootWindow(x_), x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(x_, w);
  XSync(x_, False);
  return w;
}

// Works on other programs' windows as well, and without asking them as SendCloseRequest does.
void XvfbServer::Destroy(unsigned long window) const {
  XDestroyWindow(x_, window);
  XSync(x_, False);
}

std::vector<unsigned long> XvfbServer::ViewableTopLevels() const {
  Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<unsigned long> found;
  if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable)
      found.push_back(children[i]);
  }
  if (children) XFree(children);
  return found;
}

// The lowest match wins, since the list runs from the bottom up. Under a reparenting window
// manager these are the frames, so FindClientByTitle is the one to use there.
unsigned long XvfbServer::FindByTitle(const std::string& title) const {
  for (unsigned long w : ViewableTopLevels())
    if (Title(w) == title) return w;
  return 0;
}

// Needs Start first, for display_ and the connection. The home and configuration paths that do not
// exist keep the user's own openbox settings out of the test. In the shell line the order of
// redirections counts: standard error goes to the log, then standard output follows it there, so
// nothing fills the pipe that is not read here.
bool XvfbServer::StartWindowManager(const std::string& openbox, const std::string& logPath,
                                    std::string& error) {
  if (!windowManager_.Start({"/bin/sh", "-c", "exec \"$0\" --sm-disable 2>\"$1\" >&2", openbox,
                             logPath},
                            {{"DISPLAY", display_}, {"HOME", "/nonexistent"},
                             {"XDG_CONFIG_HOME", "/nonexistent"}},
                            error))
    return false;
  // Up once it names itself on the root window.
  if (!Eventually([&] { return !Items(DefaultRootWindow(x_), "_NET_SUPPORTING_WM_CHECK").empty(); })) {
    error = "the window manager did not come up; see " + logPath;
    return false;
  }
  return true;
}

unsigned long XvfbServer::FindClientByTitle(const std::string& title) const {
  for (long w : Items(DefaultRootWindow(x_), "_NET_CLIENT_LIST"))
    if (Title(static_cast<unsigned long>(w)) == title) return static_cast<unsigned long>(w);
  return 0;
}

// The answer can also be 0 (nobody) or 1 (PointerRoot, the window under the pointer), which are
// not windows to ask about.
unsigned long XvfbServer::KeyboardOwner() const {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x_, &focus, &revert);
  return focus;
}

// The message names the window but is sent to the root, where the window manager listens through
// the substructure masks. Without a window manager nothing happens, and with one the activation
// comes after this call returns.
void XvfbServer::Activate(unsigned long window) const {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(x_, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager or task bar: the user's own choice
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &e);
  XSync(x_, False);
}

std::string XvfbServer::PropertyType(unsigned long window, const std::string& property) const {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A length of 0 fetches no data; the server still reports the type, which is 0 for a property
  // that is not set.
  if (XGetWindowProperty(x_, window, XInternAtom(x_, property.c_str(), False), 0, 0, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) != Success)
    return "";
  if (data) XFree(data);
  if (type == 0) return "";
  char* name = XGetAtomName(x_, type);
  std::string text = name ? name : "";
  if (name) XFree(name);
  return text;
}

// An unset property, one of another format and a failed call all give an empty list. The items are
// read as longs, because that is how Xlib delivers format 32 whatever the size of a long.
std::vector<long> XvfbServer::Items(unsigned long window, const std::string& property) const {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(x_, window, XInternAtom(x_, property.c_str(), False), 0, 1 << 20, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) != Success)
    return items;
  if (data && format == 32) {
    const long* values = reinterpret_cast<const long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

// A value that is no atom gives no name and is skipped, so the list can be shorter than the one
// from Items.
std::vector<std::string> XvfbServer::AtomNames(unsigned long window,
                                               const std::string& property) const {
  std::vector<std::string> names;
  for (long atom : Items(window, property)) {
    char* name = XGetAtomName(x_, static_cast<Atom>(atom));
    if (name) names.emplace_back(name);
    if (name) XFree(name);
  }
  return names;
}

// A window manager can intercept this for a managed window and choose another place. XSync does
// not wait for its decision, so poll for the result. The same holds for Resize and Raise.
void XvfbServer::Move(unsigned long window, int rootX, int rootY) const {
  XMoveWindow(x_, window, rootX, rootY);
  XSync(x_, False);
}

void XvfbServer::Resize(unsigned long window, int width, int height) const {
  XResizeWindow(x_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(x_, False);
}

// Replaces the whole resource text, not single entries. Xlib reads it when a connection opens, so
// only connections made afterwards see the change through XResourceManagerString.
void XvfbServer::SetResources(const std::string& text) const {
  XChangeProperty(x_, DefaultRootWindow(x_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(x_, False);
}

unsigned long XvfbServer::Root() const { return DefaultRootWindow(x_); }

void XvfbServer::Raise(unsigned long window) const {
  XRaiseWindow(x_, window);
  XSync(x_, False);
}

void XvfbServer::Size(unsigned long window, int& width, int& height) const {
  XWindowAttributes a{};
  width = height = 0;
  if (!XGetWindowAttributes(x_, window, &a)) return;
  width = a.width;
  height = a.height;
}

// The properties are written before the unmapping, so a program that hears of the unmapping
// already finds itself marked as minimised. Replacing _NET_WM_STATE drops other states the window
// had.
void XvfbServer::MinimiseAsWindowManager(unsigned long window) const {
  const Atom wmState = XInternAtom(x_, "WM_STATE", False);
  const long iconic[2] = {IconicState, 0};
  XChangeProperty(x_, window, wmState, wmState, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(iconic), 2);
  const Atom hidden = XInternAtom(x_, "_NET_WM_STATE_HIDDEN", False);
  XChangeProperty(x_, window, XInternAtom(x_, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&hidden), 1);
  XUnmapWindow(x_, window);
  XSync(x_, False);
}

// Asks the owner to store the text in a property of a throwaway window, then waits up to about 5
// seconds for the notice. The owner has to run meanwhile: text held through OwnClipboard is not
// served during this wait, so reading it back from the same thread ends in nullopt.
std::optional<std::string> XvfbServer::ReadClipboard(const std::string& selection) const {
  const Atom clipboard = XInternAtom(x_, selection.c_str(), False);
  const Atom utf8 = XInternAtom(x_, "UTF8_STRING", False);
  const Atom into = XInternAtom(x_, "TAVEN_TEST_PASTE", False);
  const Window w = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(x_, clipboard, utf8, into, w, CurrentTime);
  XSync(x_, False);
  std::optional<std::string> text;
  bool answered = false;
  Eventually(
      [&] {
        XEvent e;
        while (XCheckTypedWindowEvent(x_, w, SelectionNotify, &e)) {
          // Set for a refusal too, so that a missing owner ends the wait at once and is not
          // mistaken for a slow one.
          answered = true;
          if (e.xselection.property == 0) continue;  // no owner, or it refused
          Atom type = 0;
          int format = 0;
          unsigned long count = 0, after = 0;
          unsigned char* data = nullptr;
          if (XGetWindowProperty(x_, w, into, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                 &count, &after, &data) == Success &&
              data != nullptr) {
            text = std::string(reinterpret_cast<char*>(data), count);
            XFree(data);
          }
        }
        return answered;
      },
      5000);
  XDestroyWindow(x_, w);
  XSync(x_, False);
  return text;
}

void XvfbServer::AskAndVanish(const std::string& selection, const std::string& target) const {
  const Window asker = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(x_, XInternAtom(x_, selection.c_str(), False),
                    XInternAtom(x_, target.c_str(), False), XInternAtom(x_, "ANSWER", False),
                    asker, CurrentTime);
  // No round trip lies between the request and this, so the owner is left answering a window that
  // is gone. XFlush sends both without waiting for the server.
  XDestroyWindow(x_, asker);
  XFlush(x_);
}

// One window and one text serve every selection: owning PRIMARY after CLIPBOARD changes what both
// hand out. Requests wait unanswered in the queue until ServeClipboard runs.
void XvfbServer::OwnClipboard(const std::string& text, const std::string& selection) {
  if (clipboardWindow_ == 0)
    clipboardWindow_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
  clipboardText_ = text;
  XSetSelectionOwner(x_, XInternAtom(x_, selection.c_str(), False), clipboardWindow_, CurrentTime);
  XSync(x_, False);
}

// Call OwnClipboard first, as it makes the window whose requests are read here. The full time is
// spent even when a request comes early; `ms` = 0 gives one pass and one pause. Refused requests
// count as served.
int XvfbServer::ServeClipboard(int ms) const {
  const Atom utf8 = XInternAtom(x_, "UTF8_STRING", False);
  const Atom targets = XInternAtom(x_, "TARGETS", False);
  int served = 0;
  for (int waited = 0; waited <= ms; waited += 10) {
    XEvent e;
    while (XCheckTypedWindowEvent(x_, clipboardWindow_, SelectionRequest, &e)) {
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      // Older clients may name no property; by convention the target's name is then used for it.
      reply.xselection.property = r.property != 0 ? r.property : r.target;
      if (r.target == utf8) {
        XChangeProperty(x_, r.requestor, reply.xselection.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(clipboardText_.data()),
                        static_cast<int>(clipboardText_.size()));
      } else if (r.target == targets) {
        const Atom offered[] = {targets, utf8};
        XChangeProperty(x_, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
      } else {
        reply.xselection.property = 0;  // only text
      }
      // Sent after the property is written, because the requestor reads it as soon as this notice
      // arrives.
      XSendEvent(x_, r.requestor, False, NoEventMask, &reply);
      XSync(x_, False);
      ++served;
    }
    Pause(10);
  }
  return served;
}

}  // namespace display_test
