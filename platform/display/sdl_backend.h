// The screen in one OS window through SDL2, scaled by a whole factor; keyboard, text input,
// mouse and the close button feed the window system; MessageBeep plays a short tone. The
// desktop's side: the OS title, raising, notifications and the system clipboard.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "desktop_notifier.h"
#include "user/display_link.h"

namespace platform::display {

class SdlBackend : public DisplayBackend {
 public:
  // Opens the OS window for a screen of width x height pixels. Null with `error` set to
  // the one line to print when there is no usable display.
  static std::unique_ptr<SdlBackend> Create(int width, int height, int scale, std::string& error);
  ~SdlBackend() override;

  void WaitForEvents(std::optional<DWORD> deadline) override;
  void Present(const RECT& dirty) override;
  void Beep(UINT type) override;
  void SetDesktopTitle(HWND window, const std::string& title) override;
  void Raise(HWND window) override;
  void Notify(const std::string& summary, const std::string& body) override;
  bool PutClipboardText(const std::string& text) override;
  Clipboard GetClipboardText(std::string& text) override;

 private:
  SdlBackend() = default;
  bool Handle(const SDL_Event& event);  // true when it gave the program input
  void Flush();                         // copies the changed part of the screen and shows it
  void Render();
  bool ToScreen(int windowX, int windowY, int& x, int& y) const;
  void ReleaseModifiers();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  bool audioFailed_ = false;
  int width_ = 0, height_ = 0, scale_ = 1;
  int offsetX_ = 0, offsetY_ = 0;  // where the screen sits in a window made larger
  bool dirty_ = false;
  RECT dirtyRect_{};
  uint32_t lastFlush_ = 0;
  bool shiftDown_ = false, controlDown_ = false, altDown_ = false;
  bool askingAttention_ = false;  // until the OS window next has the keyboard
  bool iconSet_ = false;
  bool shown_ = false;
  DesktopNotifier notifier_;
};

}  // namespace platform::display
