#include "sdl_backend.h"

#include "backends.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <vector>

#include "cp1252.h"
#include "display_options.h"
#include "gdi/surface.h"
#include "sdl_keymap.h"
#include "windows.h"

namespace platform::display {
namespace {

constexpr uint32_t kFlushEveryMs = 30;  // while the program is busy painting for long
constexpr char kDefaultTitle[] = "TavenNote";

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::Create(int width, int height, int scale,
                                               std::string& error) {
  // Ctrl+C in the terminal should end the program as usual, not turn into a close request.
  // X speaks UTF-8 to us (OS titles, the input method) only in a UTF-8 locale: the user's,
  // or the plain one where the session set none. Only the character type is touched.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = kNoDisplayLine;
    return nullptr;
  }
  std::unique_ptr<SdlBackend> b(new SdlBackend);
  b->width_ = width;
  b->height_ = height;
  b->scale_ = scale;
  b->window_ = SDL_CreateWindow(kDefaultTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                width * scale, height * scale,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (b->window_ == nullptr) {
    error = kNoDisplayLine;
    return nullptr;
  }
  b->renderer_ = SDL_CreateRenderer(b->window_, -1, 0);
  if (b->renderer_ == nullptr) b->renderer_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_SOFTWARE);
  if (b->renderer_ != nullptr) {
    b->texture_ = SDL_CreateTexture(b->renderer_, SDL_PIXELFORMAT_RGB888,
                                    SDL_TEXTUREACCESS_STREAMING, width, height);
  }
  if (b->texture_ == nullptr) {
    error = std::string("sdl: cannot draw into the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_StartTextInput();
  b->dirty_ = true;
  b->dirtyRect_ = RECT{0, 0, width, height};
  return b;
}

SdlBackend::~SdlBackend() {
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlBackend::Present(const RECT& r) {
  RECT clipped{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width_),
               std::min(r.bottom, height_)};
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return;
  if (!dirty_) {
    dirtyRect_ = clipped;
    dirty_ = true;
  } else {
    dirtyRect_.left = std::min(dirtyRect_.left, clipped.left);
    dirtyRect_.top = std::min(dirtyRect_.top, clipped.top);
    dirtyRect_.right = std::max(dirtyRect_.right, clipped.right);
    dirtyRect_.bottom = std::max(dirtyRect_.bottom, clipped.bottom);
  }
  // Changes are shown when the program goes idle; a long stretch of painting still shows.
  if (SDL_GetTicks() - lastFlush_ >= kFlushEveryMs) Flush();
}

void SdlBackend::Flush() {
  if (dirty_) {
    Surface& screen = Screen();
    SDL_Rect area{dirtyRect_.left, dirtyRect_.top, dirtyRect_.right - dirtyRect_.left,
                  dirtyRect_.bottom - dirtyRect_.top};
    const uint32_t* first = screen.pixels + static_cast<size_t>(area.y) * screen.stride + area.x;
    SDL_UpdateTexture(texture_, &area, first, screen.stride * 4);
    dirty_ = false;
    Render();
  }
  lastFlush_ = SDL_GetTicks();
}

void SdlBackend::Render() {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  offsetX_ = std::max(0, (outW - width_ * scale_) / 2);
  offsetY_ = std::max(0, (outH - height_ * scale_) / 2);
  SDL_SetRenderDrawColor(renderer_, 32, 32, 32, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dest{offsetX_, offsetY_, width_ * scale_, height_ * scale_};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

bool SdlBackend::ToScreen(int wx, int wy, int& x, int& y) const {
  x = std::clamp((wx - offsetX_) / scale_, 0, width_ - 1);
  y = std::clamp((wy - offsetY_) / scale_, 0, height_ - 1);
  return true;
}

void SdlBackend::ReleaseModifiers() {
  // Keys let go of while another OS window had the keyboard must not stay down here.
  if (shiftDown_) InjectKey(VK_SHIFT, false);
  if (controlDown_) InjectKey(VK_CONTROL, false);
  if (altDown_) InjectKey(VK_MENU, false);
  shiftDown_ = controlDown_ = altDown_ = false;
}

bool SdlBackend::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          RequestClose();
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (askingAttention_) SDL_FlashWindow(window_, SDL_FLASH_CANCEL);
          askingAttention_ = false;
          return false;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          const bool any = shiftDown_ || controlDown_ || altDown_;
          ReleaseModifiers();
          return any;
        }
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          Render();
          return false;
        default:
          return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint16_t vk = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
      if (vk == 0) return false;
      const bool down = e.type == SDL_KEYDOWN;
      if (vk == VK_SHIFT) shiftDown_ = down;
      if (vk == VK_CONTROL) controlDown_ = down;
      if (vk == VK_MENU) altDown_ = down;
      InjectKey(vk, down);
      return true;
    }
    case SDL_TEXTINPUT: {
      if (!TextInputIsTyping(SDL_GetModState())) return false;
      std::string chars, error;
      // A character the layer's 1252 texts cannot hold is refused whole, never mangled.
      if (!Utf8ToCp1252(e.text.text, chars, error)) return false;
      for (char c : chars) InjectChar(static_cast<BYTE>(c));
      return !chars.empty();
    }
    case SDL_MOUSEMOTION: {
      int x = 0, y = 0;
      ToScreen(e.motion.x, e.motion.y, x, y);
      InjectMouseMove(x, y);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = -1;
      if (e.button.button == SDL_BUTTON_LEFT) button = 0;
      if (e.button.button == SDL_BUTTON_RIGHT) button = 1;
      if (e.button.button == SDL_BUTTON_MIDDLE) button = 2;
      if (button < 0) return false;
      int x = 0, y = 0;
      ToScreen(e.button.x, e.button.y, x, y);
      InjectMouseButton(x, y, button, e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      int wy = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) wy = -wy;
      if (wy == 0) return false;
      int mx = 0, my = 0, x = 0, y = 0;
      SDL_GetMouseState(&mx, &my);
      ToScreen(mx, my, x, y);
      InjectMouseWheel(x, y, wy * 120);
      return true;
    }
    default:
      return false;
  }
}

void SdlBackend::WaitForEvents(std::optional<DWORD> deadline) {
  // Shown once the program first waits for the user: a copy that only hands over to the
  // one already running ends before that, without a window flashing up.
  if (!shown_) {
    SDL_ShowWindow(window_);
    shown_ = true;
  }
  Flush();
  while (true) {
    SDL_Event event;
    // One input event at a time: the window system routes keys to the focus as they are
    // injected, so a click that moves the focus must be handled before the next key goes in.
    if (!SDL_PollEvent(&event)) {
      int got = 0;
      if (deadline) {
        const int32_t left = static_cast<int32_t>(*deadline - ClockNow());
        if (left <= 0) return;  // the timer is due
        got = SDL_WaitEventTimeout(&event, left);
      } else {
        got = SDL_WaitEvent(&event);
      }
      if (!got) {
        if (!deadline) SDL_Delay(10);  // an error with nothing to wait for: do not spin
        continue;                      // timed out: the deadline is checked above
      }
    }
    if (Handle(event)) return;
  }
}

void SdlBackend::Beep(UINT) {
  if (audioFailed_) return;
  constexpr int kRate = 22050;
  if (audio_ == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      audioFailed_ = true;  // no sound here; a beep is not worth an error
      return;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (audio_ == 0) {
      audioFailed_ = true;
      return;
    }
    SDL_PauseAudioDevice(audio_, 0);
  }
  // 120 ms at 880 Hz, faded in and out so it does not click.
  constexpr int kSamples = kRate * 120 / 1000;
  constexpr int kFade = kRate * 10 / 1000;
  std::vector<int16_t> tone(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    double envelope = 1.0;
    if (i < kFade) envelope = static_cast<double>(i) / kFade;
    if (kSamples - i < kFade) envelope = static_cast<double>(kSamples - i) / kFade;
    tone[i] = static_cast<int16_t>(8000.0 * envelope * std::sin(2.0 * M_PI * 880.0 * i / kRate));
  }
  SDL_ClearQueuedAudio(audio_);
  SDL_QueueAudio(audio_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(int16_t)));
}

void SdlBackend::SetDesktopTitle(HWND window, const std::string& title) {
  char text[256] = "";
  if (title.empty()) GetWindowText(window, text, sizeof text);
  const std::string shown = Cp1252ToUtf8(title.empty() ? std::string(text) : title);
  if (shown != SDL_GetWindowTitle(window_))
    SDL_SetWindowTitle(window_, shown.empty() ? kDefaultTitle : shown.c_str());
  // The window that names itself to the desktop is the program's main one: its class icon
  // is the program's.
  if (iconSet_) return;
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  if (!IconPixels(HICON(GetClassWord(window, GCW_HICON)), w, h, argb)) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), w, h, 32, w * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
  iconSet_ = true;
}

void SdlBackend::Raise(HWND) {
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
  const bool hadKeyboard = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
  SDL_RaiseWindow(window_);
  // Window managers that keep other programs' windows in front (focus stealing prevention)
  // still show a window that asks for attention, until the user comes to it.
  if (!hadKeyboard) {
    SDL_FlashWindow(window_, SDL_FLASH_UNTIL_FOCUSED);
    askingAttention_ = true;
  }
}

void SdlBackend::Notify(const std::string& summary, const std::string& body) {
  notifier_.Post(Cp1252ToUtf8(summary), Cp1252ToUtf8(body));
}

bool SdlBackend::PutClipboardText(const std::string& text) {
  // Other programs on this desktop end lines with a line feed alone.
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return SDL_SetClipboardText(Cp1252ToUtf8(lines).c_str()) == 0;
}

SdlBackend::Clipboard SdlBackend::GetClipboardText(std::string& text) {
  char* held = SDL_GetClipboardText();
  if (held == nullptr) return Clipboard::Empty;
  std::string converted, error;
  const bool ok = Utf8ToCp1252(held, converted, error);
  SDL_free(held);
  if (!ok) return Clipboard::Refused;
  text = converted;
  return text.empty() ? Clipboard::Empty : Clipboard::Text;
}

std::unique_ptr<DisplayBackend> CreateSdlBackend(int width, int height, int scale,
                                                 std::string& error) {
  return SdlBackend::Create(width, height, scale, error);
}

}  // namespace platform::display
