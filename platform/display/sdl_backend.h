// The SDL2 display, in one of two views. On the desktop (the default) every top-level window
// of the program is an OS window of its own: the OS draws its title bar and frame, and the
// window's menu bar and client area, cut from the screen the window system draws into, fill
// it. In the screen view the whole screen is one OS window, our own frames and all. Both
// scale by a whole factor (nearest pixel); keyboard, text, mouse and the close buttons feed
// the window system; MessageBeep plays a short tone. The desktop's side: OS titles, raising,
// notifications and the system clipboard.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_notifier.h"
#include "user/display_link.h"

namespace platform::display {

class SdlBackend : public DisplayBackend {
 public:
  enum class View { Desktop, Screen };
  // Opens SDL. The screen view gets a screen of `width` x `height`; the desktop view a screen
  // the size of the desktop, divided by the scale. `scale` 0 takes the factor from the
  // display's density (and in the screen view no more than lets the window fit the
  // desktop). Null with `error` set to the one line to print when there is no usable display.
  static std::unique_ptr<SdlBackend> Create(View view, int width, int height, int scale,
                                            std::string& error);
  ~SdlBackend() override;

  // The screen the window system is to draw into (InitWindowSystem), and the factor.
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  int scale() const { return scale_; }

  void WaitForEvents(std::optional<DWORD> deadline) override;
  void Present(const RECT& dirty) override;
  void Beep(UINT type) override;
  void PaintWhileBusy() override;
  void SetDesktopTitle(HWND window, const std::string& title) override;
  void Raise(HWND window) override;
  void KeepPlace(HWND window, const std::string& name) override;
  void Notify(const std::string& summary, const std::string& body) override;
  bool PutClipboardText(const std::string& text) override;
  Clipboard GetClipboardText(std::string& text) override;
  void OfferSelectedText(const std::string& text) override;
  Clipboard GetSelectedText(std::string& text) override;

 private:
  // One OS window: the whole screen (screen view), or one top-level window (desktop view).
  struct OsWindow {
    SDL_Window* window = nullptr;
    WORD hwnd = 0;             // 0: the screen
    RECT region{};             // the screen pixels it shows
    bool decorated = true;     // the OS draws its frame
    bool minimized = false;    // as we last told the OS or heard from it
    bool hidden = true;
    bool askingAttention = false;
  };

  SdlBackend() = default;
  bool OpenScreenWindow(std::string& error);
  bool Handle(const SDL_Event& event);  // true when it gave the program input
  bool HandleWindowEvent(const SDL_WindowEvent& event);
  void Flush();                         // copies the changed part of the screen and shows it
  void Render();                        // the screen view's window
  void Blit(OsWindow& w);               // a desktop view window from the screen
  void Reconcile();                     // desktop view: OS windows follow the top-level windows
  void Place(HWND hwnd, OsWindow& w, const RECT& region);
  OsWindow* ByEvent(Uint32 windowId);
  OsWindow* ByWindow(HWND hwnd);
  bool ToScreen(Uint32 windowId, int windowX, int windowY, int& x, int& y);
  void ReleaseModifiers();
  void RaiseOsWindow(OsWindow& w);
  void BringUp(OsWindow& w);  // to the front; the keyboard only when no other program has it
  bool AnotherProgramHasKeyboard() const;
  void SetOsTitle(OsWindow& w, const std::string& utf8);
  void SavePlace(const OsWindow& w);  // where KeepPlace asked for it
  void SetIcon(OsWindow& w, HWND hwnd);
  std::string TitleOf(HWND hwnd) const;

  View view_ = View::Desktop;
  OsWindow screenWindow_;                  // the screen view's one window
  std::map<WORD, OsWindow> windows_;       // the desktop view's, by top-level window
  std::map<WORD, std::string> titles_;     // set through SetDesktopTitle
  std::map<WORD, std::string> keptPlaces_; // KeepDesktopPlace: window, name
  WORD lastActive_ = 0;
  int desktopX_ = 0, desktopY_ = 0;        // where screen pixel 0,0 lies on the desktop
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  bool audioFailed_ = false;
  int width_ = 0, height_ = 0, scale_ = 1;
  int offsetX_ = 0, offsetY_ = 0;  // where the screen sits in a screen window made larger
  bool dirty_ = false;
  RECT dirtyRect_{};
  uint32_t lastFlush_ = 0;
  bool shiftDown_ = false, controlDown_ = false, altDown_ = false;
  SDL_Surface* icon_ = nullptr;  // the program's, from the first window class that has one
  std::vector<uint32_t> iconPixels_;  // the same, 0xAARRGGBB
  int iconWidth_ = 0, iconHeight_ = 0;
  bool shown_ = false;
  DesktopNotifier notifier_;
};

}  // namespace platform::display
