// The help viewer behind WinHelp: one top-level window per program showing one page at a
// time (a topic of the help file, its keyword index, the built-in page on using the viewer,
// or the one line that says why the file cannot be shown).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "windows.h"

namespace platform::help {

inline constexpr const char* kViewerClass = "TavenHelpViewer";
inline constexpr const char* kPaneClass = "TavenHelpTopic";

// Control ids of the viewer's buttons.
inline constexpr WORD kContentsButton = 1;
inline constexpr WORD kIndexButton = 2;
inline constexpr WORD kBackButton = 3;

// Posted to the pane: follows link wParam (0-based, in the page's order) as a click on it
// would. The accessibility tree's jump action.
inline constexpr UINT kFollowLinkMessage = WM_USER + 2;

// What the viewer shows, for tests and the driver's event lines.
struct ViewerState {
  HWND frame;
  HWND pane;
  std::string page;   // a context number in decimal, "index", "helponhelp" or "none"
  std::string title;  // the page's title; for "none" the line shown
  int links = 0;
  int focusedLink = -1;
  int scrollPos = 0;  // in body lines
  int scrollMax = 0;
  bool backEnabled = false;
  bool contentsEnabled = false;
  // Where each link starts, in the pane's client coordinates at the current scroll.
  std::vector<RECT> linkRects;
  // The page as words for a screen reader: the title, then each paragraph on a line of its
  // own (a bullet's after "\x95 "); and each link's [start, end) in it.
  std::string text;
  std::vector<std::pair<int, int>> linkSpans;
};

// False when no viewer is open.
bool GetViewerState(ViewerState& state);

}  // namespace platform::help
