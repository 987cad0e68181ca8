#include "sdl_backend.h"

#include "backends.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cp1252.h"
#include "desktop_places.h"
#include "display_options.h"
#include "gdi/surface.h"
#include "sdl_keymap.h"
#include "windows.h"
#include "x11_desktop.h"

namespace platform::display {
namespace {

constexpr uint32_t kFlushEveryMs = 30;  // while the program is busy painting for long
constexpr char kDefaultTitle[] = "TavenNote";
constexpr Uint8 kBorderGrey = 32;     // around the screen in a screen window made larger

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return RECT{};
  return r;
}
bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The part of the screen a top-level window's OS window shows: all of the window. With a
// caption the OS draws title bar and frame (`decorated`), and the window has none of its own
// (SetCaptionFramesByOs); without one (popup menus) its own border is part of it.
RECT RegionOf(HWND hwnd, bool& decorated) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  decorated = (DWORD(GetWindowLong(hwnd, GWL_STYLE)) & WS_CAPTION) == WS_CAPTION;
  return r;
}

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::Create(View view, int width, int height, int scale,
                                               std::string& error) {
  // X speaks UTF-8 to us (OS titles, the input method) only in a UTF-8 locale: the user's,
  // or the plain one where the session set none. Only the character type is touched.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Ctrl+C in the terminal should end the program as usual, not turn into a close request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The desktop view's windows draw through the window system's own framebuffer. An
  // accelerated one would have SDL make each OS window again on its first picture, dropping
  // what we told the desktop about it (owner, type, name).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = kNoDisplayLine;
    return nullptr;
  }
  x11::SurviveErrors();
  std::unique_ptr<SdlBackend> b(new SdlBackend);
  b->view_ = view;
  SDL_Rect desktop{0, 0, width, height}, usable{0, 0, width, height};
  SDL_GetDisplayBounds(0, &desktop);
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = desktop;
  if (scale == 0) {
    float dpi = 0;
    scale = SDL_GetDisplayDPI(0, nullptr, nullptr, &dpi) == 0
                ? ScaleForDensity(dpi)
                : ScaleFromDesktopSettings(x11::XftDpi().c_str(), std::getenv("GDK_SCALE"),
                                           std::getenv("QT_SCALE_FACTOR"));
    // The screen window must fit the desktop, or part of the screen is out of reach.
    if (view == View::Screen)
      scale = std::max(1, std::min({scale, usable.w / width, usable.h / height}));
  }
  b->scale_ = scale;
  if (view == View::Desktop) {
    SetCaptionFramesByOs(true);
    b->width_ = std::max(64, desktop.w / scale);
    b->height_ = std::max(64, desktop.h / scale);
    b->desktopX_ = desktop.x;
    b->desktopY_ = desktop.y;
  } else {
    b->width_ = width;
    b->height_ = height;
    if (!b->OpenScreenWindow(error)) return nullptr;
  }
  SDL_StartTextInput();
  b->dirty_ = true;
  b->dirtyRect_ = RECT{0, 0, b->width_, b->height_};
  return b;
}

bool SdlBackend::OpenScreenWindow(std::string& error) {
  // Shown once the program first waits for the user: a copy that only hands over to the
  // one already running ends before that, without a window flashing up.
  screenWindow_.window = SDL_CreateWindow(kDefaultTitle, SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, width_ * scale_,
                                          height_ * scale_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (screenWindow_.window == nullptr) {
    error = kNoDisplayLine;
    return false;
  }
  x11::WriteWindowName(screenWindow_.window, kDefaultTitle);
  screenWindow_.region = RECT{0, 0, width_, height_};
  renderer_ = SDL_CreateRenderer(screenWindow_.window, -1, 0);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(screenWindow_.window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ != nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 width_, height_);
  }
  if (texture_ == nullptr) {
    error = std::string("sdl: cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  return true;
}

SdlBackend::~SdlBackend() {
  for (const auto& [hwnd, w] : windows_) SavePlace(w);
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (screenWindow_.window != nullptr) SDL_DestroyWindow(screenWindow_.window);
  for (auto& [hwnd, w] : windows_) SDL_DestroyWindow(w.window);
  if (icon_ != nullptr) SDL_FreeSurface(icon_);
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
    if (view_ == View::Screen) {
      Surface& screen = Screen();
      SDL_Rect area{dirtyRect_.left, dirtyRect_.top, dirtyRect_.right - dirtyRect_.left,
                    dirtyRect_.bottom - dirtyRect_.top};
      const uint32_t* first = screen.pixels + static_cast<size_t>(area.y) * screen.stride + area.x;
      SDL_UpdateTexture(texture_, &area, first, screen.stride * 4);
      Render();
    } else {
      for (auto& [hwnd, w] : windows_)
        if (!w.hidden && !w.minimized && !Empty(Intersect(w.region, dirtyRect_))) Blit(w);
    }
    dirty_ = false;
  }
  lastFlush_ = SDL_GetTicks();
}

void SdlBackend::Render() {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  offsetX_ = std::max(0, (outW - width_ * scale_) / 2);
  offsetY_ = std::max(0, (outH - height_ * scale_) / 2);
  SDL_SetRenderDrawColor(renderer_, kBorderGrey, kBorderGrey, kBorderGrey, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dest{offsetX_, offsetY_, width_ * scale_, height_ * scale_};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

void SdlBackend::Blit(OsWindow& w) {
  SDL_Surface* target = SDL_GetWindowSurface(w.window);
  if (target == nullptr) return;
  Surface& screen = Screen();
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      screen.pixels, screen.width, screen.height, 32, screen.stride * 4, SDL_PIXELFORMAT_RGB888);
  if (source == nullptr) return;
  // A window partly off the screen has no pixels there: the rest of its OS window is grey.
  const RECT shown = Intersect(w.region, RECT{0, 0, width_, height_});
  const SDL_Rect whole{0, 0, target->w, target->h};
  const SDL_Rect inside{(shown.left - w.region.left) * scale_, (shown.top - w.region.top) * scale_,
                        (shown.right - shown.left) * scale_, (shown.bottom - shown.top) * scale_};
  if (Empty(shown) || inside.w < target->w || inside.h < target->h)
    SDL_FillRect(target, &whole, SDL_MapRGB(target->format, kBorderGrey, kBorderGrey, kBorderGrey));
  if (!Empty(shown)) {
    SDL_Rect from{shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top};
    SDL_Rect to = inside;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (scale_ == 1) SDL_BlitSurface(source, &from, target, &to);
    else SDL_BlitScaled(source, &from, target, &to);
  }
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(w.window);
}

std::string SdlBackend::TitleOf(HWND hwnd) const {
  auto it = titles_.find(WORD(hwnd));
  if (it != titles_.end() && !it->second.empty()) return Cp1252ToUtf8(it->second);
  char text[256] = "";
  GetWindowText(hwnd, text, sizeof text);
  return Cp1252ToUtf8(text);
}

void SdlBackend::SetIcon(OsWindow& w, HWND hwnd) {
  // The window's class icon, else its owner's, else the program's.
  for (HWND h = hwnd; h && icon_ == nullptr; h = GetWindow(h, GW_OWNER)) {
    int iw = 0, ih = 0;
    std::vector<uint32_t> argb;
    if (!IconPixels(HICON(GetClassWord(h, GCW_HICON)), iw, ih, argb)) continue;
    SDL_Surface* made = SDL_CreateRGBSurfaceWithFormat(0, iw, ih, 32, SDL_PIXELFORMAT_ARGB8888);
    if (made == nullptr) break;
    for (int y = 0; y < ih; ++y)
      std::memcpy(static_cast<uint8_t*>(made->pixels) + y * made->pitch, &argb[size_t(y) * iw],
                  size_t(iw) * 4);
    icon_ = made;
    iconWidth_ = iw, iconHeight_ = ih;
    iconPixels_ = std::move(argb);
  }
  if (icon_ == nullptr || w.window == nullptr) return;
  SDL_SetWindowIcon(w.window, icon_);
  // Framed windows show it in the task bar and switchers too, at their sizes.
  if (w.decorated) x11::WriteIcons(w.window, iconWidth_, iconHeight_, iconPixels_);
}

SdlBackend::OsWindow* SdlBackend::ByEvent(Uint32 windowId) {
  if (view_ == View::Screen) return &screenWindow_;
  for (auto& [hwnd, w] : windows_)
    if (SDL_GetWindowID(w.window) == windowId) return &w;
  return nullptr;
}

SdlBackend::OsWindow* SdlBackend::ByWindow(HWND hwnd) {
  if (view_ == View::Screen) return &screenWindow_;
  for (HWND h = hwnd; h; h = GetParent(h)) {
    auto it = windows_.find(WORD(h));
    if (it != windows_.end()) return &it->second;
    if (!(GetWindowLong(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return nullptr;
}

void SdlBackend::Place(HWND hwnd, OsWindow& w, const RECT& region) {
  const bool moved = region.left != w.region.left || region.top != w.region.top;
  const bool sized = region.right - region.left != w.region.right - w.region.left ||
                     region.bottom - region.top != w.region.bottom - w.region.top;
  w.region = region;
  if (sized)
    SDL_SetWindowSize(w.window, std::max(1, int(region.right - region.left)) * scale_,
                      std::max(1, int(region.bottom - region.top)) * scale_);
  if (moved)
    SDL_SetWindowPosition(w.window, desktopX_ + region.left * scale_, desktopY_ + region.top * scale_);
  (void)hwnd;
}

void SdlBackend::Reconcile() {
  std::vector<HWND> tops;
  EnumWindows(
      [](HWND h, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tops));
  // Gone windows first, so that a handle used again starts afresh.
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (std::find(tops.begin(), tops.end(), HWND(it->first)) == tops.end()) {
      SavePlace(it->second);
      SDL_DestroyWindow(it->second.window);
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = titles_.begin(); it != titles_.end();)
    it = IsWindow(HWND(it->first)) ? std::next(it) : titles_.erase(it);
  // Bottom to top, so that the OS creates them in our stacking order.
  for (auto t = tops.rbegin(); t != tops.rend(); ++t) {
    const HWND h = *t;
    const bool visible = IsWindowVisible(h) != FALSE;
    const bool iconic = IsIconic(h) != FALSE;
    auto found = windows_.find(WORD(h));
    if (found == windows_.end() && (!visible || iconic)) continue;
    if (found == windows_.end()) {
      OsWindow w;
      w.hwnd = WORD(h);
      w.region = RegionOf(h, w.decorated);
      const DWORD style = DWORD(GetWindowLong(h, GWL_STYLE));
      const HWND owner = GetWindow(h, GW_OWNER);
      // An owned window (dialog, message box) is its owner's business: not in the task bar.
      Uint32 flags = SDL_WINDOW_HIDDEN;
      if (!w.decorated) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
      else if (owner) flags |= SDL_WINDOW_SKIP_TASKBAR;
      if (w.decorated && (style & WS_THICKFRAME)) flags |= SDL_WINDOW_RESIZABLE;
      const std::string title = TitleOf(h);
      w.window = SDL_CreateWindow(title.c_str(), desktopX_ + w.region.left * scale_,
                                  desktopY_ + w.region.top * scale_,
                                  std::max(1, int(w.region.right - w.region.left)) * scale_,
                                  std::max(1, int(w.region.bottom - w.region.top)) * scale_, flags);
      if (w.window == nullptr) continue;
      x11::WriteWindowName(w.window, title);
      if (w.decorated) {
        // The title bar offers what the window's own caption would: its boxes and frame.
        // A window whose Close is greyed (a Yes/No message box) offers no close either.
        const bool closable =
            !(GetMenuState(GetSystemMenu(h, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
        x11::OfferFunctions(w.window, {(style & WS_THICKFRAME) != 0, (style & WS_MINIMIZEBOX) != 0,
                                       (style & WS_MAXIMIZEBOX) && (style & WS_THICKFRAME), closable});
        char className[32] = "";
        GetClassName(h, className, sizeof className);
        if (owner || std::strcmp(className, "#32770") == 0) x11::MarkAsDialog(w.window);
      }
      SetIcon(w, h);
      // Dialogs and message boxes stay above the window that owns them.
      if (owner && w.decorated)
        if (auto o = windows_.find(WORD(owner)); o != windows_.end())
          SDL_SetWindowModalFor(w.window, o->second.window);
      found = windows_.emplace(WORD(h), w).first;
    }
    OsWindow& w = found->second;
    const std::string title = TitleOf(h);
    SetOsTitle(w, title);
    if (!iconic) {
      bool decorated = w.decorated;
      const RECT region = RegionOf(h, decorated);
      if (!Same(region, w.region)) {
        Place(h, w, region);
        dirty_ = true;
        dirtyRect_ = RECT{0, 0, width_, height_};
      }
    }
    if (visible && !iconic && (w.hidden || w.minimized)) {
      if (w.minimized) SDL_RestoreWindow(w.window);
      // A window the OS unmapped (minimised) is mapped again only by showing it.
      if (w.hidden || !(SDL_GetWindowFlags(w.window) & SDL_WINDOW_SHOWN)) SDL_ShowWindow(w.window);
      w.hidden = w.minimized = false;
      Blit(w);
    } else if (iconic && !w.minimized) {
      SDL_MinimizeWindow(w.window);
      w.minimized = true;
    } else if (!visible && !w.hidden) {
      SDL_HideWindow(w.window);
      w.hidden = true;
    }
  }
  // The window the program made active comes to the front on the desktop too.
  const HWND active = GetActiveWindow();
  if (WORD(active) != lastActive_) {
    lastActive_ = WORD(active);
    if (auto it = windows_.find(WORD(active)); it != windows_.end() && !it->second.hidden)
      BringUp(it->second);
  }
}

void SdlBackend::SetOsTitle(OsWindow& w, const std::string& utf8) {
  if (utf8 == SDL_GetWindowTitle(w.window)) return;
  SDL_SetWindowTitle(w.window, utf8.c_str());
  x11::WriteWindowName(w.window, utf8);
}

bool SdlBackend::AnotherProgramHasKeyboard() const {
  std::vector<SDL_Window*> ours;
  if (screenWindow_.window != nullptr) ours.push_back(screenWindow_.window);
  for (const auto& [hwnd, w] : windows_) ours.push_back(w.window);
  return x11::AnotherProgramHasKeyboard(ours);
}

void SdlBackend::BringUp(OsWindow& w) {
  // While the user works in another program the keyboard stays there: the window only comes
  // to the front (where the window manager lets it) and asks for attention.
  if (AnotherProgramHasKeyboard() && x11::RaiseWithoutFocus(w.window)) return;
  SDL_RaiseWindow(w.window);
}

bool SdlBackend::ToScreen(Uint32 windowId, int wx, int wy, int& x, int& y) {
  if (view_ == View::Screen) {
    x = std::clamp((wx - offsetX_) / scale_, 0, width_ - 1);
    y = std::clamp((wy - offsetY_) / scale_, 0, height_ - 1);
    return true;
  }
  OsWindow* w = ByEvent(windowId);
  if (w == nullptr) return false;
  x = std::clamp(int(w->region.left) + FloorDiv(wx, scale_), 0, width_ - 1);
  y = std::clamp(int(w->region.top) + FloorDiv(wy, scale_), 0, height_ - 1);
  return true;
}

void SdlBackend::ReleaseModifiers() {
  // Keys let go of while another OS window had the keyboard must not stay down here.
  if (shiftDown_) InjectKey(VK_SHIFT, false);
  if (controlDown_) InjectKey(VK_CONTROL, false);
  if (altDown_) InjectKey(VK_MENU, false);
  shiftDown_ = controlDown_ = altDown_ = false;
}

bool SdlBackend::HandleWindowEvent(const SDL_WindowEvent& e) {
  OsWindow* w = ByEvent(e.windowID);
  if (w == nullptr) return false;
  const HWND h(w->hwnd);
  const bool desktop = view_ == View::Desktop;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      if (!desktop) {
        RequestClose();
        return true;
      }
      // A window disabled under its modal dialog takes no close; the OS has sent it anyway.
      if (!IsWindowEnabled(h)) return false;
      PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (w->askingAttention) SDL_FlashWindow(w->window, SDL_FLASH_CANCEL);
      w->askingAttention = false;
      if (!desktop || !w->decorated) return false;
      if (IsWindowEnabled(h)) {
        if (GetActiveWindow() == h) return false;
        lastActive_ = w->hwnd;
        SetActiveWindow(h);
        return true;
      }
      // The owner of an open dialog: the dialog comes up instead.
      if (OsWindow* active = ByWindow(GetActiveWindow()); active && active != w)
        SDL_RaiseWindow(active->window);
      return false;
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      const bool any = shiftDown_ || controlDown_ || altDown_;
      ReleaseModifiers();
      return any;
    }
    case SDL_WINDOWEVENT_EXPOSED:
      if (desktop) Blit(*w);
      else Render();
      return false;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      if (!desktop) {
        Render();
        return false;
      }
      if (!w->decorated || w->minimized || IsIconic(h)) return false;
      // Where the OS put the window (or the user dragged it), the window is.
      int ox = 0, oy = 0, ow = 0, oh = 0;
      SDL_GetWindowPosition(w->window, &ox, &oy);
      SDL_GetWindowSize(w->window, &ow, &oh);
      const RECT region{FloorDiv(ox - desktopX_, scale_), FloorDiv(oy - desktopY_, scale_),
                        FloorDiv(ox - desktopX_, scale_) + std::max(1, ow / scale_),
                        FloorDiv(oy - desktopY_, scale_) + std::max(1, oh / scale_)};
      if (Same(region, w->region)) {
        if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) Blit(*w);
        return false;
      }
      RECT r{};
      GetWindowRect(h, &r);
      const RECT old = w->region;
      w->region = region;
      MoveWindow(h, r.left + (region.left - old.left), r.top + (region.top - old.top),
                 (r.right - r.left) + (region.right - region.left) - (old.right - old.left),
                 (r.bottom - r.top) + (region.bottom - region.top) - (old.bottom - old.top), TRUE);
      return true;
    }
    // Only what the OS reports as minimised and restored counts: an OS window is unmapped
    // and mapped again for other reasons too.
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!desktop || !w->decorated || w->hidden) return false;
      w->minimized = true;
      if (IsIconic(h)) return false;
      ShowWindow(h, SW_MINIMIZE);
      return true;
    case SDL_WINDOWEVENT_RESTORED:
      if (!desktop || !w->decorated || !w->minimized) return false;
      w->minimized = false;
      if (!IsIconic(h)) return false;
      ShowWindow(h, SW_RESTORE);
      return true;
    default:
      return false;
  }
}

bool SdlBackend::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      return HandleWindowEvent(e.window);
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
      if (!ToScreen(e.motion.windowID, e.motion.x, e.motion.y, x, y)) return false;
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
      if (!ToScreen(e.button.windowID, e.button.x, e.button.y, x, y)) return false;
      InjectMouseButton(x, y, button, e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      int wy = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) wy = -wy;
      if (wy == 0) return false;
      int mx = 0, my = 0, x = 0, y = 0;
      SDL_GetMouseState(&mx, &my);
      if (!ToScreen(e.wheel.windowID, mx, my, x, y)) return false;
      InjectMouseWheel(x, y, wy * 120);
      return true;
    }
    case SDL_USEREVENT:
      return true;  // WakeSdlDisplay: the wait ends so the idle turn serves what came in
    default:
      return false;
  }
}

void SdlBackend::WaitForEvents(std::optional<DWORD> deadline) {
  if (view_ == View::Desktop) {
    Reconcile();
  } else if (!shown_) {
    SDL_ShowWindow(screenWindow_.window);
    screenWindow_.hidden = false;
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

void SdlBackend::PaintWhileBusy() {
  SDL_PumpEvents();
  // Only exposures are taken out (a window made larger is exposed too, and draws what it
  // had, grey beyond); input, closes and new sizes stay queued, in order, for the message
  // loop, where the window follows its new size.
  std::vector<Uint32> exposed;
  SDL_FilterEvents(
      [](void* seen, SDL_Event* e) -> int {
        if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_EXPOSED) return 1;
        static_cast<std::vector<Uint32>*>(seen)->push_back(e->window.windowID);
        return 0;
      },
      &exposed);
  Flush();
  std::sort(exposed.begin(), exposed.end());
  exposed.erase(std::unique(exposed.begin(), exposed.end()), exposed.end());
  for (Uint32 id : exposed) {
    OsWindow* w = ByEvent(id);
    if (w == nullptr) continue;
    if (view_ == View::Screen) Render();
    else if (!w->hidden && !w->minimized) Blit(*w);
  }
}

void SdlBackend::Beep(UINT) {
  if (audioFailed_) return;
  constexpr int kRate = 22050;
  if (audio_ == 0) {
    // Without a sound card the ALSA library writes its complaints to standard error; then
    // only a sound server (which may play elsewhere) is tried, which fails quietly.
    std::error_code ignored;
    if (!std::filesystem::exists("/dev/snd", ignored))
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio");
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
  titles_[WORD(window)] = title;
  OsWindow* w = view_ == View::Screen ? &screenWindow_ : ByWindow(window);
  if (w != nullptr) {
    std::string shown = TitleOf(window);
    if (shown.empty()) shown = kDefaultTitle;
    SetOsTitle(*w, shown);
  }
  // In the screen view the window that names itself to the desktop is the program's main
  // one: its class icon is the program's.
  if (view_ == View::Screen && icon_ == nullptr) SetIcon(screenWindow_, window);
}

void SdlBackend::RaiseOsWindow(OsWindow& w) {
  const bool minimized = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_MINIMIZED) != 0 || w.minimized;
  // On the desktop a minimised OS window is a minimised window, which only ShowWindow
  // restores (as the hand-over does); raised, it asks for attention in the task bar. The one
  // screen window has no such window to follow.
  if (minimized && view_ == View::Screen) SDL_RestoreWindow(w.window);
  const bool hadKeyboard = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  if (!minimized || view_ == View::Screen) BringUp(w);
  // Window managers that keep other programs' windows in front (focus stealing prevention)
  // still show a window that asks for attention, until the user comes to it.
  if (!hadKeyboard) {
    SDL_FlashWindow(w.window, SDL_FLASH_UNTIL_FOCUSED);
    w.askingAttention = true;
  }
}

void SdlBackend::Raise(HWND window) {
  if (view_ == View::Desktop) {
    Reconcile();  // a window restored just now gets its OS window back first
    // The window's open dialog comes up with it, above it.
    OsWindow* w = ByWindow(window);
    if (w == nullptr) return;
    RaiseOsWindow(*w);
    if (OsWindow* active = ByWindow(GetActiveWindow()); active && active != w) RaiseOsWindow(*active);
    return;
  }
  RaiseOsWindow(screenWindow_);
}

void SdlBackend::KeepPlace(HWND window, const std::string& name) {
  if (view_ != View::Desktop) return;  // the screen view's windows are inside our screen
  keptPlaces_[WORD(window)] = name;
  const auto place = ReadPlace(PlacesFile([](const char* n) -> const char* { return std::getenv(n); }), name);
  if (!place) return;
  // Only a place that lies whole on the desktop as it is now: screens come and go.
  const int right = desktopX_ + width_ * scale_, bottom = desktopY_ + height_ * scale_;
  if (place->left < desktopX_ || place->top < desktopY_ || place->left + place->width > right ||
      place->top + place->height > bottom || place->width < 64 || place->height < 64)
    return;
  MoveWindow(window, FloorDiv(place->left - desktopX_, scale_), FloorDiv(place->top - desktopY_, scale_),
             place->width / scale_, place->height / scale_, FALSE);
}

void SdlBackend::SavePlace(const OsWindow& w) {
  const auto kept = keptPlaces_.find(w.hwnd);
  if (kept == keptPlaces_.end()) return;
  // The place is the frame's, as a window manager places a window asked for there; the size
  // the window's own.
  int top = 0, left = 0;
  if (SDL_GetWindowBordersSize(w.window, &top, &left, nullptr, nullptr) != 0) top = left = 0;
  const RECT& r = w.region;
  const DesktopPlace place{desktopX_ + int(r.left) * scale_ - left, desktopY_ + int(r.top) * scale_ - top,
                           int(r.right - r.left) * scale_, int(r.bottom - r.top) * scale_};
  WritePlace(PlacesFile([](const char* n) -> const char* { return std::getenv(n); }), kept->second, place);
  keptPlaces_.erase(kept);
}

void SdlBackend::Notify(const std::string& summary, const std::string& body) {
  notifier_.Post(Cp1252ToUtf8(summary), Cp1252ToUtf8(body));
}

namespace {

// What the desktop holds (SDL's copy, freed here), in 1252; on a refusal `text` names the
// first character 1252 cannot hold.
DisplayBackend::Clipboard FromTheDesktop(char* held, std::string& text) {
  if (held == nullptr) return DisplayBackend::Clipboard::Empty;
  std::string converted, error;
  const bool ok = Utf8ToCp1252(held, converted, error);
  SDL_free(held);
  if (!ok) {
    const size_t at = error.find("U+");
    text = at == std::string::npos ? error : error.substr(at, error.find(' ', at) - at);
    return DisplayBackend::Clipboard::Refused;
  }
  text = converted;
  return text.empty() ? DisplayBackend::Clipboard::Empty : DisplayBackend::Clipboard::Text;
}

}  // namespace

bool SdlBackend::PutClipboardText(const std::string& text) {
  return SDL_SetClipboardText(ClipboardTextForDesktop(text).c_str()) == 0;
}

SdlBackend::Clipboard SdlBackend::GetClipboardText(std::string& text) {
  return FromTheDesktop(SDL_GetClipboardText(), text);
}

void SdlBackend::OfferSelectedText(const std::string& text) {
  SDL_SetPrimarySelectionText(ClipboardTextForDesktop(text).c_str());
}

SdlBackend::Clipboard SdlBackend::GetSelectedText(std::string& text) {
  return FromTheDesktop(SDL_GetPrimarySelectionText(), text);
}

std::unique_ptr<DisplayBackend> CreateSdlBackend(bool desktop, int& width, int& height, int scale,
                                                 std::string& error) {
  auto b = SdlBackend::Create(desktop ? SdlBackend::View::Desktop : SdlBackend::View::Screen,
                              width, height, scale, error);
  if (!b) return nullptr;
  width = b->screenWidth();
  height = b->screenHeight();
  return b;
}

void WakeSdlDisplay() {
  SDL_Event wake{};
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
}

}  // namespace platform::display
