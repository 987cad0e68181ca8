// The window system's own records, shared by the files of platform/user.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../gdi/rect_list.h"
#include "../gdi/surface.h"
#include "display_link.h"
#include "menu_bar_hooks.h"
#include "win_types.h"
#include "win_user.h"

namespace platform::user {

struct WindowClass {
  ATOM atom = 0;
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance;
  HICON icon;
  HCURSOR cursor;
  HBRUSH background;
  std::string menuName;
  std::vector<BYTE> extra;
};

struct Window {
  HWND handle;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent;  // the desktop for top-level windows
  HWND owner;
  WORD id = 0;
  HINSTANCE instance;
  HMENU menu;
  std::string text;
  RECT rect{};        // window rectangle in the parent's client coordinates
  RECT client{};      // client rectangle in the same coordinates
  RECT restore{};     // normal rectangle while minimised or maximised
  bool restoreMaximized = false;
  std::vector<HWND> children;  // front first
  std::vector<BYTE> extra;
  std::vector<std::pair<std::string, WORD>> props;
  // Update state: the region still to paint, as disjoint rectangles in client
  // coordinates; `dirty` while it is not empty.
  bool dirty = false;
  std::vector<RECT> update;
  bool erase = false;
  bool ncDirty = false;
  bool noRedraw = false;   // WM_SETREDRAW FALSE
  bool sizeSent = false;   // WM_SIZE/WM_MOVE sent at least once
  bool destroying = false;
  bool created = false;
  bool activeFrame = false;  // caption drawn active (WM_NCACTIVATE)
  bool vScrollShown = true;
  bool hScrollShown = true;
  int iconSlot = -1;
  bool ownTask = false;  // a top-level window of another task (RunAsOwnTask)
};

struct Timer {
  HWND hwnd;
  UINT id;
  DWORD interval;
  DWORD due;
  TIMERPROC proc;
};

struct State {
  bool initialized = false;
  std::vector<uint32_t> pixels;
  Surface screen{};
  std::map<WORD, std::unique_ptr<Window>> windows;
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  WORD nextHandle = 0x0020;
  HWND desktop;
  HWND active;
  HWND focus;
  HWND capture;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  UINT nextTimerId = 1;
  BYTE keys[256] = {};       // as of the message last retrieved
  BYTE asyncKeys[256] = {};  // as of the input last injected
  POINT cursor{0, 0};
  HCURSOR currentCursor;
  DWORD lastMessageTime = 0;
  POINT lastMessagePos{0, 0};
  // Double-click detection
  HWND lastClickWindow;
  int lastClickButton = -1;
  DWORD lastClickTime = 0;
  POINT lastClickPos{0, 0};
  bool lastClickWasDouble = false;
  // Moving and sizing with the mouse
  int trackHit = 0;  // 0: none
  HWND trackWindow;
  POINT trackStart{0, 0};
  RECT trackRect{};
  bool altAlone = false;
  int defaultPlacements = 0;
  MenuBarHooks menuHooks{};
  ScrollBarHooks scrollHooks{};
  COLORREF colors[COLOR_ENDCOLORS + 1] = {};
};

State& S();
Window* W(HWND hwnd);
bool IsTopLevel(const Window* w);
HWND TopLevelOf(HWND hwnd);

// Geometry
RECT WindowRectScreen(const Window* w);
RECT ClientRectScreen(const Window* w);
POINT ClientOriginScreen(const Window* w);
void ComputeClient(const Window* w, const RECT& windowRect, RECT& client);
int FrameThickness(const Window* w);
int CaptionHeight(const Window* w);  // 0 without a caption
int MenuBarHeight(const Window* w, int width);
// Rectangles of the frame parts, window coordinates.
RECT CaptionRect(const Window* w);
RECT SysMenuBoxRect(const Window* w);
RECT MinBoxRect(const Window* w);
RECT MaxBoxRect(const Window* w);
RECT MenuBarRect(const Window* w);
int HitTest(const Window* w, POINT screen);
void PaintFrame(HWND hwnd);
void PaintDesktop(HWND desktop, HDC dc, const RECT& area);
// Where a minimised window's title may lie on the desktop (screen coordinates).
RECT IconTitleArea(const Window* w);
// A minimised window with a class icon paints as its icon, without WM_PAINT.
bool PaintsAsIcon(const Window* w);

// Painting
std::vector<RECT> VisibleRects(const Window* w, bool clientOnly);
void InvalidateScreenArea(const RECT& area);
// `self` clear: only the children in the area (and theirs) are invalidated.
void InvalidateClient(Window* w, const RECT* rect, bool erase, bool children, bool self = true);
void MarkFrameDirty(Window* w);
bool FindPaintWindow(HWND filter, HWND& out);
bool AnyPaintPending();
void PresentRect(const RECT& r);
HBRUSH ClassBrush(const Window* w, bool& temporary);

// Queue and input
void RemoveMessagesFor(HWND hwnd);
void KillTimersFor(HWND hwnd);
void EmitEvent(const std::string& line);
void ActivateNext(HWND leaving);
// The window belongs to a top-level window of another task.
bool OfOwnTask(HWND hwnd);
// True while the messages of other tasks are being served.
bool ServingOwnTasks();
// The window or one of its parents is disabled: it takes no focus and no input.
bool InsideDisabled(HWND hwnd);
// The visible, enabled window owned by `owner` that a modal loop serves, looking through
// disabled owned windows to the boxes they own in turn; none if there is none.
HWND EnabledPopupOf(HWND owner);
void KeepOwnedAbove(HWND owner, int depth);
void EndTracking();
bool TrackMouse(UINT message, POINT pt);

// Rectangle lists: rect_list.h, shared with GDI.
using platform::AddDisjoint;
using platform::AppendDifference;
using platform::Bounds;
using platform::Empty;
using platform::Intersect;
using platform::IntersectLists;
using platform::IntersectWith;
using platform::Offset;
using platform::SubtractFrom;
using platform::Union;

// The caret comes off the screen while anything else paints.
void CaretOff();
void CaretOn();
bool CaretBusy();
void CaretOwnerGone(HWND hwnd);
void ResetCaret();

LRESULT DesktopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void ResetSysColors();

}  // namespace platform::user
