// An X server of the test's own (Xvfb) for tests of the SDL display: real X input through
// the XTEST extension, the OS window's pixels read back with XGetImage. Xlib stays out of
// this header, since its macros (None, Bool, True ...) break the test framework's headers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_process.h"

struct _XDisplay;

namespace display_test {

class XvfbServer {
 public:
  enum Modifier : unsigned { kShift = 1, kCtrl = 2, kAlt = 4 };

  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts `xvfb` on a display number it picks itself (its messages go to `logPath`),
  // connects and loads the XTEST calls; false with a reason otherwise.
  bool Start(const std::string& xvfb, const std::string& logPath, std::string& error);
  const std::string& display() const { return display_; }  // ":N"
  _XDisplay* connection() const { return x_; }

  // The one viewable top-level window of this size, or 0.
  unsigned long FindTopLevel(int width, int height) const;
  // Where the window's top left corner lies on the root window.
  void WindowOrigin(unsigned long window, int& rootX, int& rootY) const;
  void Focus(unsigned long window) const;

  // The window's pixels, each `scale` × `scale` block one screen pixel; `unevenBlocks`
  // counts the pixels that differ from their block's top left one.
  bool Capture(unsigned long window, int width, int height, int scale, Image& image,
               int& unevenBlocks) const;

  // Input, at root window coordinates; keys by key symbol (X11/keysym.h).
  void MovePointer(int rootX, int rootY) const;
  void Click(int rootX, int rootY, unsigned int button, int times = 1) const;
  bool Key(unsigned long keysym, unsigned modifiers = 0) const;  // false: no key has it
  // Puts each of `symbols` on a key of its own (keys with no symbol yet), as a keyboard
  // layout that has them would, and answers the key codes.
  std::vector<unsigned int> MapKeys(const std::vector<unsigned long>& symbols) const;
  void Press(unsigned int keycode) const;

  // What the window manager sends for the window's close button.
  void SendCloseRequest(unsigned long window) const;

  // The desktop's side of a window: its UTF-8 title (_NET_WM_NAME, else WM_NAME), whether
  // it asks for attention (the urgency hint or _NET_WM_STATE_DEMANDS_ATTENTION), and
  // whether `upper` lies above `lower` among the root window's children.
  std::string Title(unsigned long window) const;
  bool WantsAttention(unsigned long window) const;
  bool IsAbove(unsigned long upper, unsigned long lower) const;
  // A plain mapped window of another client, as another program's would be.
  unsigned long CreateWindowAt(int x, int y, int width, int height) const;
  // A white window above all others that no window manager places or frames
  // (override-redirect, as another program's popup), and taking a window away again.
  unsigned long CoverAt(int x, int y, int width, int height) const;
  void Destroy(unsigned long window) const;
  // The viewable top-level windows, bottom-most first, and the one with this title (0: none).
  std::vector<unsigned long> ViewableTopLevels() const;
  unsigned long FindByTitle(const std::string& title) const;
  void Move(unsigned long window, int rootX, int rootY) const;
  void Resize(unsigned long window, int width, int height) const;
  // The X resources of the desktop (RESOURCE_MANAGER on the root window, as xrdb sets them).
  void SetResources(const std::string& text) const;
  void Raise(unsigned long window) const;
  void Size(unsigned long window, int& width, int& height) const;
  unsigned long Root() const;
  // What a window manager does to minimise a window: the iconic WM_STATE,
  // _NET_WM_STATE_HIDDEN, and the window unmapped.
  void MinimiseAsWindowManager(unsigned long window) const;

  // A window manager (openbox) on this server, its messages to `logPath`: false with a
  // reason when it is not installed or does not come up. It stops with the server.
  bool StartWindowManager(const std::string& openbox, const std::string& logPath,
                          std::string& error);
  // Under a window manager: the managed client window with this title (_NET_CLIENT_LIST;
  // 0: none), the window that has the keyboard (XGetInputFocus), and asking the window
  // manager to activate a window as a click on it in a task bar would.
  unsigned long FindClientByTitle(const std::string& title) const;
  unsigned long KeyboardOwner() const;
  void Activate(unsigned long window) const;
  // A property as xprop shows it: its type's name ("" when unset), the names of the atoms
  // it holds, its 32-bit items (windows, cardinals, the Motif hints).
  std::string PropertyType(unsigned long window, const std::string& property) const;
  std::vector<std::string> AtomNames(unsigned long window, const std::string& property) const;
  std::vector<long> Items(unsigned long window, const std::string& property) const;

  // The CLIPBOARD selection as another program uses it: what its owner holds (UTF-8, asked
  // for as UTF8_STRING; nullopt when no owner answers), and owning it with `text`, which
  // ServeClipboard then hands to whoever asks for the next `ms` milliseconds (it answers how
  // many requests it served).
  // `selection` PRIMARY: the same for the selection X desktops paste with the middle button.
  std::optional<std::string> ReadClipboard(const std::string& selection = "CLIPBOARD") const;
  // A client that asks the owner of `selection` for `target` and quits before the answer,
  // as a clipboard tool started and ended at once does.
  void AskAndVanish(const std::string& selection, const std::string& target) const;
  void OwnClipboard(const std::string& text, const std::string& selection = "CLIPBOARD");
  int ServeClipboard(int ms) const;

 private:
  using Motion = int (*)(_XDisplay*, int, int, int, unsigned long);
  using Button = int (*)(_XDisplay*, unsigned int, int, unsigned long);
  using KeyEvent = int (*)(_XDisplay*, unsigned int, int, unsigned long);

  ChildProcess server_;
  ChildProcess windowManager_;
  std::string display_;
  _XDisplay* x_ = nullptr;
  void* xtest_ = nullptr;
  Motion motion_ = nullptr;
  Button button_ = nullptr;
  KeyEvent key_ = nullptr;
  unsigned long clipboardWindow_ = 0;
  std::string clipboardText_;
};

// Polls `done` every 50 ms until it holds; the limit only keeps a broken run from hanging.
bool Eventually(const std::function<bool()>& done, int limitMs = 30000);
void Pause(int ms);

}  // namespace display_test
