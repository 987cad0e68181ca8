// The seam between the window system and the display backend that shows the screen and
// feeds input (an SDL window, or the headless backend with its script driver).
#pragma once

#include <optional>
#include <string>

#include "win_types.h"

namespace platform {

struct Surface;  // platform/gdi/surface.h

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Called by GetMessage/WaitMessage when nothing is queued and no timer is due. Blocks
  // until input arrives (injected with the calls below) or the layer clock reaches
  // `deadline` (nullopt: no timer pending). A driven run executes script commands here,
  // and may advance the virtual clock (never past `deadline` in one call).
  virtual void WaitForEvents(std::optional<DWORD> deadline) = 0;
  virtual void Present(const RECT& dirty) = 0;  // screen pixels changed there
  virtual void Beep(UINT type) = 0;             // MessageBeep
  // PaintWhileBusy (win_desktop.h): the OS windows the desktop asks to be drawn, from the
  // screen, and the screen's changes shown; every other event stays queued, in order.
  virtual void PaintWhileBusy() {}
  // Lines a driven run prints:
  //   "window created HANDLE CLASS"   HANDLE as 0xXXXX, CLASS the class name
  //   "window destroyed HANDLE"
  //   "beep TYPE"                     TYPE the MessageBeep argument in decimal
  virtual void Event(const std::string& line) { (void)line; }

  // The user's desktop (the sdl display; the headless one has none and ignores these).
  // `window` is a top-level window. Texts are Windows-1252.
  // SetDesktopTitle: the title the OS shows for it (win_desktop.h); empty: its window text.
  virtual void SetDesktopTitle(HWND window, const std::string& title) { (void)window, (void)title; }
  // BringWindowToTop, and the hand-over to a running copy: the OS window is restored and
  // raised, and asks for attention where the window manager keeps it down.
  virtual void Raise(HWND window) { (void)window; }
  // KeepDesktopPlace (win_desktop.h): the window's place and size kept under `name`.
  virtual void KeepPlace(HWND window, const std::string& name) { (void)window, (void)name; }
  // A desktop notification (win_desktop.h); never waits.
  virtual void Notify(const std::string& summary, const std::string& body) { (void)summary, (void)body; }
  // The system clipboard. PutClipboardText answers false when there is none (the program
  // keeps its own then); GetClipboardText says what the system clipboard holds.
  // Refused: a character outside 1252, which `text` then names ("U+65E5").
  enum class Clipboard { None, Empty, Text, Refused };
  virtual bool PutClipboardText(const std::string& text) { (void)text; return false; }
  virtual Clipboard GetClipboardText(std::string& text) { (void)text; return Clipboard::None; }
  // The desktop's selection (X's PRIMARY): the text selected in an edit control is offered
  // there, a middle click pastes what it holds. None where the desktop has no such thing.
  virtual void OfferSelectedText(const std::string& text) { (void)text; }
  virtual Clipboard GetSelectedText(std::string& text) { (void)text; return Clipboard::None; }
};

// A display that wraps another and passes every call on: wrappers override only what they
// add, so a call added to DisplayBackend reaches the wrapped display without each wrapper
// having to learn of it (a wrapper that did not once dropped the kept place and PRIMARY).
class ForwardingBackend : public DisplayBackend {
 public:
  explicit ForwardingBackend(DisplayBackend& inner) : inner_(inner) {}
  void WaitForEvents(std::optional<DWORD> deadline) override { inner_.WaitForEvents(deadline); }
  void Present(const RECT& dirty) override { inner_.Present(dirty); }
  void Beep(UINT type) override { inner_.Beep(type); }
  void PaintWhileBusy() override { inner_.PaintWhileBusy(); }
  void Event(const std::string& line) override { inner_.Event(line); }
  void SetDesktopTitle(HWND window, const std::string& title) override {
    inner_.SetDesktopTitle(window, title);
  }
  void Raise(HWND window) override { inner_.Raise(window); }
  void KeepPlace(HWND window, const std::string& name) override { inner_.KeepPlace(window, name); }
  void Notify(const std::string& summary, const std::string& body) override {
    inner_.Notify(summary, body);
  }
  bool PutClipboardText(const std::string& text) override { return inner_.PutClipboardText(text); }
  Clipboard GetClipboardText(std::string& text) override { return inner_.GetClipboardText(text); }
  void OfferSelectedText(const std::string& text) override { inner_.OfferSelectedText(text); }
  Clipboard GetSelectedText(std::string& text) override { return inner_.GetSelectedText(text); }

 protected:
  DisplayBackend& inner_;
};

// On the desktop the OS draws the title bar and frame of every top-level window with a
// caption: such windows then have none of their own (no caption, no frame; the menu bar and
// the client area fill the window), so nothing of ours shows around the OS frame. Off (our
// own frames, as on the one screen) unless the display says so; it outlasts InitWindowSystem.
void SetCaptionFramesByOs(bool byOs);
bool CaptionFramesByOs();

void SetDisplayBackend(DisplayBackend* backend);
DisplayBackend* GetDisplayBackend();

// Makes the screen surface (0x00RRGGBB pixels) and the desktop window. Answers false when
// the size is unusable. Calling it again starts over with no windows.
bool InitWindowSystem(int screenWidth, int screenHeight);
// Destroys every window and forgets classes, timers and queued messages (tests use it).
void ShutdownWindowSystem();
Surface& Screen();

// Input, in screen coordinates. Each call queues the messages the platform would post.
void InjectMouseMove(int x, int y);
void InjectMouseButton(int x, int y, int button, bool down);  // 0 left, 1 right, 2 middle
// A second press within GetDoubleClickTime() (500 ms of layer time) at the same spot is a
// double-click: on the virtual clock two presses with no time between them are one.
void InjectMouseWheel(int x, int y, int delta);               // +120 = one notch up
void InjectKey(UINT vk, bool down);  // Shift/Control/Alt state follows VK_SHIFT/VK_CONTROL/VK_MENU
void InjectChar(BYTE ch);            // Windows-1252
// Keys and text arrive separately, as the display has them: InjectKey queues
// WM_KEYDOWN/UP (WM_SYSKEYDOWN/UP with Alt, F10 or without a focus), InjectChar queues
// WM_CHAR for the focus. TranslateMessage therefore makes WM_CHAR only for keys that
// type no text (Enter 13, Escape 27, Backspace 8, Tab 9, Ctrl+letter 1..26) and
// WM_SYSCHAR for Alt+letter, digit or space; characters injected while Alt is down are
// dropped.
void RequestClose();                 // OS window's close button: WM_CLOSE to the active top-level window

// Makes a top-level window and everything inside it a task of its own, as a separate
// program on the platform would be: the message loops of the program never see its
// messages (no accelerator table, no dialog manager, no translation of theirs). Any
// GetMessage or PeekMessage of the program serves them first, translating and dispatching
// each, as the platform ran the other task whenever the program looked for messages.
void RunAsOwnTask(HWND topLevel);

// The driver's `windows` listing: one line per window, depth-first from the top-level
// windows in z-order (topmost first), children in z-order, each line
//   HANDLE CLASS ID "TEXT" L,T,R,B visible|hidden enabled|disabled STYLE=0xXXXXXXXX PARENT=HANDLE
// HANDLE and PARENT as 0xXXXX (PARENT=0x0000 for a top-level window), ID the control id in
// decimal, TEXT the window text quoted by QuotedListingText, L,T,R,B the window
// rectangle in screen coordinates; `visible` means IsWindowVisible. Lines end in '\n'.
std::string DescribeWindows();
// A text in double quotes for the driver's listings, on one line: '"' and '\' escaped by
// '\', CR, LF and TAB written as \r, \n and \t.
std::string QuotedListingText(const std::string& text);

DWORD ClockNow();          // layer clock, ms
void UseVirtualClock();    // from now on time moves only by AdvanceClock
void AdvanceClock(DWORD ms);
bool HasPendingWork();     // messages queued, a window to paint, or a timer due
// The earliest time a timer falls due, if any timer runs.
std::optional<DWORD> NextTimerDue();

}  // namespace platform
