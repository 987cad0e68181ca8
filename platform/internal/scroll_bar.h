// The vertical scroll bar a window system window draws in the frame space WS_VSCROLL
// reserves: the list box and the multi-line edit use it, and so does the help viewer's pane.
#pragma once

#include "windows.h"

namespace platform::ctl {

// The bar's state, kept by the window that owns it.
struct VScroll {
  int pos = 0;     // first visible line
  int maxPos = 0;  // largest useful first line (0: nothing to scroll)
  int page = 1;    // lines visible
  bool tracking = false;
  int trackOffset = 0;
  RECT bar{};      // last painted, window coordinates
};

// Called by the controls when their scroll state changes.
class ScrollClient {
 public:
  virtual ~ScrollClient() = default;
  virtual VScroll& Scroll() = 0;
  virtual void ScrollTo(int pos) = 0;
};
void RegisterScrollClient(HWND w, ScrollClient* client);
void UnregisterScrollClient(HWND w);
// Shows or hides the bar (LBS_DISABLENOSCROLL keeps it) and repaints the frame.
void UpdateScrollBar(HWND w, bool keepWhenUseless);
// Window messages of a control that tracks its scroll thumb after a press in the bar.
bool HandleScrollTracking(HWND w, UINT msg, LPARAM lParam);
void InstallScrollBarHooks();

}  // namespace platform::ctl
