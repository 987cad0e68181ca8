/*
 * Writes the state of list boxes and menus as text for the driver's listings. Both entry points
 * check the window handle first, then ask through ordinary window calls and messages, adding one
 * line per entry. Menus are walked recursively, lists by index.
 */
#include "inspect.h"

#include <cstdio>

#include "user/display_link.h"

namespace platform::display {
namespace {

std::string Quoted(const std::string& text) { return QuotedListingText(text); }

void DescribeMenuItems(HMENU menu, int depth, std::string& out) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    char text[256] = "";
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    // Submenus must be tested before separators. For a popup, GetMenuState returns the item count
    // in the high byte, so one with 8 items would have the 0x0800 bit of MF_SEPARATOR set.
    if (const HMENU sub = GetSubMenu(menu, i)) {
      out += indent + "popup " + Quoted(text) + "\n";
      DescribeMenuItems(sub, depth + 1, out);
    } else if (state & MF_SEPARATOR) {
      out += indent + "separator\n";
    } else {
      out += indent + "item " + std::to_string(GetMenuItemID(menu, i)) + " " + Quoted(text) +
             ((state & MF_CHECKED) ? " checked" : " -") + ((state & MF_GRAYED) ? " grayed" : " -") +
             "\n";
    }
  }
}

}  // namespace

std::string DescribeList(HWND list) {
  if (!IsWindow(list)) return "";
  std::string out;
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  const DWORD style = static_cast<DWORD>(GetWindowLong(list, GWL_STYLE));
  // An owner-drawn list without LBS_HASSTRINGS stores only item data, so there is no text to fetch
  // and its rows show empty text.
  const bool hasStrings = !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS);
  for (LRESULT i = 0; i < count; ++i) {
    const WPARAM index = ListRowWParam(i);
    const LPARAM row = ListRowLParam(i);
    const auto data = static_cast<DWORD>(SendMessage(list, LB_GETITEMDATA, index, row));
    // LB_GETSEL answers a negative value on error, which must not count as selected.
    const bool selected = SendMessage(list, LB_GETSEL, index, row) > 0;
    std::string text;
    if (hasStrings) {
      const LRESULT length = SendMessage(list, LB_GETTEXTLEN, index, row);
      if (length > 0) {
        // LB_GETTEXT also writes a terminating NUL: a text of 3 gets 4 bytes, and the second
        // resize drops the extra one.
        text.resize(static_cast<size_t>(length) + 1);
        SendMessage(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length));
      }
    }
    char head[64];
    std::snprintf(head, sizeof head, "item %ld DATA=0x%08X %s ", static_cast<long>(i),
                  static_cast<unsigned>(data), selected ? "selected" : "-");
    out += head + Quoted(text) + "\n";
  }
  out += "count " + std::to_string(count) + " current " +
         std::to_string(static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0))) + "\n";
  return out;
}

// Empty for an invalid window as well as for one without a menu; Host::Menu tells the two apart.
std::string DescribeMenu(HWND window) {
  if (!IsWindow(window)) return "";
  std::string out;
  if (const HMENU menu = GetMenu(window)) DescribeMenuItems(menu, 0, out);
  return out;
}

}  // namespace platform::display
