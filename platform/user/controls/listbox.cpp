// "LISTBOX": string and owner-drawn lists with single or multiple selection.
#include <algorithm>
#include <climits>
#include <vector>

#include "control_util.h"
#include "../look.h"
#include "controls.h"

namespace platform::ctl {
namespace {

// The items as columns: every item's value; its text only where the list keeps strings, its
// mark only where several may be selected. A million owner-drawn rows without strings take
// 4 bytes each, where one record an item took about 80.
class Items {
 public:
  int size() const { return static_cast<int>(data_.size()); }
  DWORD& Data(int i) { return data_[static_cast<size_t>(i)]; }
  // A row past the end of the column, or any row of a list without strings, answers with one
  // shared empty string. The reference points into the column, so inserting or erasing items can
  // leave it dangling.
  const std::string& Text(int i) const {
    static const std::string none;
    return static_cast<size_t>(i) < texts_.size() ? texts_[static_cast<size_t>(i)] : none;
  }
  // A mark that was never stored reads as not selected, so callers need not know whether the
  // column is in use. A negative index also lands past the end through the cast to size_t.
  bool Selected(int i) const { return static_cast<size_t>(i) < marks_.size() && marks_[static_cast<size_t>(i)]; }
  // Filling first gives every row a mark, so the write lands inside the column even when this is
  // the first mark set. The index must name an existing item.
  void Select(int i, bool on) {
    Fill(marks_);
    marks_[static_cast<size_t>(i)] = on ? 1 : 0;
  }
  int SelectedCount() const { return static_cast<int>(std::count(marks_.begin(), marks_.end(), 1)); }

  // A column comes into use with the first item that needs it (the style decides).
  void Insert(int index, DWORD data, std::string* text, bool marks) {
    // Both optional columns are filled before data_ grows, because Fill takes its length from
    // data_. With 3 items and no marks yet, inserting at 2 first makes 3 zero marks, then 4, and
    // data_ follows to 4. Were data_ to grow first, the column would end one row too long. The
    // text is moved out of the caller's string.
    if (text) {
      Fill(texts_);
      texts_.insert(texts_.begin() + index, std::move(*text));
    }
    if (marks) {
      Fill(marks_);
      marks_.insert(marks_.begin() + index, 0);
    }
    data_.insert(data_.begin() + index, data);
  }
  // Each column is checked against its own length, so one that is not in use is left alone while
  // the others close the gap.
  void Erase(int i) {
    Erase(data_, i);
    Erase(texts_, i);
    Erase(marks_, i);
  }
  // The memory goes too: a list emptied for good keeps none of a million rows.
  void Clear() {
    data_ = {};
    texts_ = {};
    marks_ = {};
  }
  // LB_INITSTORAGE: room for `count` more items without moving them again.
  void Reserve(size_t count, bool texts, bool marks) {
    // The optional columns take their room from the capacity data_ really got, which may be more
    // than was asked for, so they do not have to grow before it does.
    data_.reserve(data_.size() + count);
    if (texts) texts_.reserve(data_.capacity());
    if (marks) marks_.reserve(data_.capacity());
  }
  size_t capacity() const { return data_.capacity(); }

 private:
  // Only ever lengthens a column, with empty strings or zero marks for the rows it lacked.
  template <class T>
  void Fill(std::vector<T>& column) {
    if (column.size() < data_.size()) column.resize(data_.size());
  }
  template <class T>
  static void Erase(std::vector<T>& column, int i) {
    if (static_cast<size_t>(i) < column.size()) column.erase(column.begin() + i);
  }

  std::vector<DWORD> data_;
  std::vector<std::string> texts_;
  std::vector<uint8_t> marks_;
};

// One list window's state. The items, cur, caret and vs.pos all count rows from 0, so whatever
// inserts or removes items has to move the other three along and then call UpdateScroll.
struct ListState : ScrollClient {
  HWND hwnd{};
  Items items;
  int cur = -1;    // single selection: the selected item
  // Stays 0 in an empty list, so it has to be checked with Valid before it is used as an item.
  int caret = 0;   // the item with the focus rectangle
  int itemHeight = 16;
  bool focus = false;
  // While false, nothing is drawn or invalidated and the scroll bar is not updated, but positions
  // and selection still change. WM_SETREDRAW catches up when it turns this on again.
  bool redraw = true;
  // True from a button press in a single-selection list until the release or WM_CANCELMODE; the
  // mouse is captured meanwhile.
  bool tracking = false;
  HFONT font{};
  std::vector<int> tabStops;  // dialog units
  VScroll vs;

  VScroll& Scroll() override { return vs; }
  void ScrollTo(int pos) override;
};

// An entry lives from WM_NCCREATE to WM_NCDESTROY; the scroll client registration holds its
// address for the same span.
StateTable<ListState> g_lists;

DWORD StyleOf(HWND w) { return Style(w); }
bool OwnerDraw(HWND w) { return (StyleOf(w) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// When this is false, the lParam of an add or insert message is the item's 32-bit value and not a
// pointer to text, so it must be asked before lParam is read.
bool HasStrings(HWND w) { return !OwnerDraw(w) || (StyleOf(w) & LBS_HASSTRINGS); }
bool MultiSel(HWND w) { return (StyleOf(w) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool NotifyOn(HWND w) { return (StyleOf(w) & LBS_NOTIFY) != 0; }
int Count(const ListState& s) { return s.items.size(); }
bool Valid(const ListState& s, int i) { return i >= 0 && i < Count(s); }

// An index in the 16-bit wParam is unsigned, 0xFFFF being -1 as on the platform.
int WordIndex(WORD index) { return index == 0xFFFF ? -1 : static_cast<int>(index); }

// Where the platform leaves lParam 0, wParam 0xFFFF with lParam set names a row past
// 0xFFFE (see ListRowWParam), so a list of any length can be addressed.
int RowIndex(WPARAM wParam, LPARAM lParam) {
  // For example, wParam 0xFFFF with lParam 70000 names row 70000, while the same wParam with
  // lParam 0 falls through and gives -1.
  if (wParam == 0xFFFF && lParam > 0 && lParam <= INT_MAX) return static_cast<int>(lParam);
  return WordIndex(wParam);
}

// Counts whole rows only: a client height of 100 with 16-pixel items gives 6, although part of a
// seventh shows. The answer is at least 1 even for a window of no height, and an item height of 0
// cannot divide by zero.
int VisibleRows(HWND w, const ListState& s) {
  RECT r{};
  GetClientRect(w, &r);
  return std::max(1, (r.bottom - r.top) / std::max(1, s.itemHeight));
}

// Has to run after each change to the item count, the item height or the window size, since
// ScrollTo trusts maxPos. With 20 items and 6 rows the last top row is 14, so a position of 17
// comes back to 14. The outer max keeps the clamp's bounds in order when all items fit.
void UpdateScroll(HWND w, ListState& s) {
  int rows = VisibleRows(w, s);
  s.vs.page = rows;
  s.vs.maxPos = std::max(0, Count(s) - rows);
  s.vs.pos = std::clamp(s.vs.pos, 0, s.vs.maxPos);
  if (s.redraw) UpdateScrollBar(w, (StyleOf(w) & LBS_DISABLENOSCROLL) != 0);
}

// Works for rows outside the view too: a row above the top one gets a negative top. With row 5 on
// top and 16-pixel items, row 7 spans 32 to 48.
RECT ItemRect(HWND w, const ListState& s, int i) {
  RECT c{};
  GetClientRect(w, &c);
  int top = (i - s.vs.pos) * s.itemHeight;
  return RECT{c.left, top, c.right, top + s.itemHeight};
}

// Tab stops in pixels, from dialog units of the system font.
std::vector<int> TabPixels(const ListState& s) {
  // A horizontal dialog unit is a quarter of the base width in the low word, so with a base of 8 a
  // stop at 32 units lies at 64 pixels.
  int base = LOWORD(static_cast<DWORD>(GetDialogBaseUnits()));
  std::vector<int> px;
  for (int t : s.tabStops) px.push_back(t * base / 4);
  return px;
}

void DrawStringItem(HWND w, ListState& s, HDC dc, int i, const RECT& r) {
  const std::string& text = s.items.Text(i);
  bool sel = MultiSel(w) ? s.items.Selected(i) : (i == s.cur);
  // The brush is fetched before the text colour is read, so that a colour set on the device
  // context during that call is the one used.
  HBRUSH bg = ControlBrush(w, dc, CTLCOLOR_LISTBOX);
  COLORREF fg = GetTextColor(dc);
  if (sel) {
    FillRect(dc, &r, SysBrush(COLOR_HIGHLIGHT));
    fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    FillRect(dc, &r, bg);
  }
  // Comes after the selection's choice of colour, so a disabled list shows grey text on its
  // selected rows as well.
  if (!IsWindowEnabled(w)) fg = GetSysColor(COLOR_GRAYTEXT);
  SetTextColor(dc, fg);
  SetBkMode(dc, TRANSPARENT);
  int x = r.left + 2;
  if (StyleOf(w) & LBS_USETABSTOPS) {
    std::vector<int> stops = TabPixels(s);
    // A single stop is enough here, because TabbedTextOut repeats a lone stop at equal distances.
    // The last argument makes the stops count from the text's left edge and not from the window's.
    if (stops.empty()) {
      int base = LOWORD(static_cast<DWORD>(GetDialogBaseUnits()));
      stops.push_back(32 * base / 4);  // every 32 dialog units
    }
    TabbedTextOut(dc, x, r.top, text.c_str(), static_cast<int>(text.size()),
                  static_cast<int>(stops.size()), stops.data(), x);
  } else {
    TextOut(dc, x, r.top, text.c_str(), static_cast<int>(text.size()));
  }
  // The fill above has wiped any earlier rectangle, so drawing the row again after the focus or
  // caret has left is what removes it.
  if (s.focus && i == s.caret) DrawFocusRect(dc, &r);
}

// The parent does the drawing inside the SendMessage call, and the structure lives only that long.
// The index must be valid, because the item's data is read without a check.
void SendDrawItem(HWND w, ListState& s, HDC dc, int i, UINT action) {
  HWND parent = GetParent(w);
  if (!parent) return;
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.CtlID = static_cast<UINT>(GetWindowWord(w, GWW_ID));
  dis.itemID = static_cast<UINT>(i);
  dis.itemAction = action;
  bool sel = MultiSel(w) ? s.items.Selected(i) : (i == s.cur);
  dis.itemState = (sel ? ODS_SELECTED : 0) | ((s.focus && i == s.caret) ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(w) ? 0 : ODS_DISABLED);
  dis.hwndItem = w;
  dis.hDC = dc;
  dis.rcItem = ItemRect(w, s, i);
  dis.itemData = s.items.Data(i);
  SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void DrawItem(HWND w, ListState& s, HDC dc, int i, UINT action) {
  if (!Valid(s, i)) return;
  RECT r = ItemRect(w, s, i);
  RECT c{};
  GetClientRect(w, &c);
  // Rows wholly outside the client area are skipped, which also spares the parent a WM_DRAWITEM
  // for them.
  if (r.bottom <= c.top || r.top >= c.bottom) return;
  if (OwnerDraw(w)) {
    SendDrawItem(w, s, dc, i, action);
    return;
  }
  HFONT old = SelectObject(dc, FontOrSystem(s.font));
  DrawStringItem(w, s, dc, i, r);
  SelectObject(dc, old);
}

void DrawInnerShadow(HWND w, HDC dc) {
  RECT c{};
  GetClientRect(w, &c);
  look::FieldShadow(dc, c, (StyleOf(w) & WS_BORDER) != 0);
}

// Redraws one item at once (selection or focus change) with the given action; the item
// reaches under the shadow, which is drawn again.
void RedrawItem(HWND w, ListState& s, int i, UINT action) {
  // Callers may pass -1 for an item that is not there, such as the old selection when nothing was
  // selected.
  if (!s.redraw || !IsWindowVisible(w) || !Valid(s, i)) return;
  HDC dc = GetDC(w);
  if (!dc) return;
  DrawItem(w, s, dc, i, action);
  DrawInnerShadow(w, dc);
  ReleaseDC(w, dc);
}

void Invalidate(HWND w, ListState& s) {
  if (s.redraw) InvalidateRect(w, nullptr, TRUE);
}

void Paint(HWND w, ListState& s) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(w, &ps);
  RECT c{};
  GetClientRect(w, &c);
  HBRUSH bg = ControlBrush(w, dc, CTLCOLOR_LISTBOX);
  // One row more than fits is included, so that a partly visible last row is painted. With the top
  // at 3, 6 whole rows and 20 items, rows 3 to 9 are drawn.
  int end = std::min(Count(s), s.vs.pos + VisibleRows(w, s) + 1);
  int filled = c.top;
  for (int i = s.vs.pos; i < end; ++i) {
    DrawItem(w, s, dc, i, ODA_DRAWENTIRE);
    filled = ItemRect(w, s, i).bottom;
    if (OwnerDraw(w) && s.focus && i == s.caret) SendDrawItem(w, s, dc, i, ODA_FOCUS);
  }
  // WM_ERASEBKGND leaves the background alone, so the space below the last item has to be filled
  // here; in an empty list that is the whole client area.
  if (filled < c.bottom) {
    RECT rest{c.left, filled, c.right, c.bottom};
    FillRect(dc, &rest, bg);
  }
  DrawInnerShadow(w, dc);
  EndPaint(w, &ps);
}

// Positions out of range are clamped, so callers can pass a plain sum such as the wheel's. An
// unchanged position returns early and causes no repaint.
void ListState::ScrollTo(int pos) {
  int p = std::clamp(pos, 0, vs.maxPos);
  if (p == vs.pos) return;
  vs.pos = p;
  Invalidate(hwnd, *this);
  if (redraw) UpdateScrollBar(hwnd, (StyleOf(hwnd) & LBS_DISABLENOSCROLL) != 0);
}

// Scrolls by the least that brings the item into view: with 6 rows and row 0 on top, item 8 puts
// row 3 on top, so rows 3 to 8 show.
void EnsureVisible(HWND w, ListState& s, int i) {
  if (!Valid(s, i)) return;
  int rows = VisibleRows(w, s);
  if (i < s.vs.pos) s.ScrollTo(i);
  else if (i >= s.vs.pos + rows) s.ScrollTo(i - rows + 1);
}

void SetCaretItem(HWND w, ListState& s, int i) {
  if (i == s.caret) return;
  int old = s.caret;
  // The new caret is stored before either row is redrawn, because drawing compares each row with
  // s.caret; the old row would otherwise keep its focus rectangle.
  s.caret = i;
  if (s.focus) {
    RedrawItem(w, s, old, ODA_FOCUS);
    RedrawItem(w, s, i, ODA_FOCUS);
  }
}

// Single selection: answers whether the selection changed.
bool SelectSingle(HWND w, ListState& s, int i) {
  // Choosing the item already selected can still move the caret back to it, but reports no change,
  // so MoveTo sends no notification.
  if (i == s.cur) {
    SetCaretItem(w, s, i < 0 ? s.caret : i);
    return false;
  }
  int old = s.cur;
  s.cur = i;
  RedrawItem(w, s, old, ODA_SELECT);
  // An index of -1 clears the selection and leaves the caret where it was. Otherwise the old caret
  // row is redrawn only with the focus, since without it there is no rectangle to remove.
  if (i >= 0) {
    int oldCaret = s.caret;
    s.caret = i;
    if (s.focus && oldCaret != i) RedrawItem(w, s, oldCaret, ODA_FOCUS);
    RedrawItem(w, s, i, ODA_SELECT);
  }
  return true;
}

void SetItemSelected(HWND w, ListState& s, int i, bool on) {
  if (s.items.Selected(i) == on) return;
  s.items.Select(i, on);
  RedrawItem(w, s, i, ODA_SELECT);
}

// Shared by LB_ADDSTRING and LB_INSERTSTRING. An index of -1 appends, and a null pointer in a list
// with strings stores an empty one.
int InsertAt(HWND w, ListState& s, int index, LPARAM lParam) {
  std::string text;
  DWORD data = 0;
  if (HasStrings(w)) {
    text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
  } else {
    data = static_cast<DWORD>(lParam);
  }
  if (index < 0 || index > Count(s)) index = Count(s);
  s.items.Insert(index, data, HasStrings(w) ? &text : nullptr, MultiSel(w));
  // The selection and caret stay with their items when a row goes in at or before them: with cur
  // 4, inserting at 2 makes it 5. No selection is -1 and never reaches the index. The first item
  // of an empty list leaves the caret at 0.
  if (s.cur >= index) ++s.cur;
  if (s.caret >= index && Count(s) > 1) ++s.caret;
  UpdateScroll(w, s);
  Invalidate(w, s);
  return index;
}

// A binary search, so it relies on the items already being in this order. Equal texts keep their
// order of arrival: adding "b" to "a", "B", "b", "c" answers 3.
int SortedIndex(const ListState& s, const std::string& text) {
  // After the last item that does not sort behind the text.
  int low = 0, high = Count(s);
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (CompareNoCase1252(text, s.items.Text(mid)) < 0) high = mid;
    else low = mid + 1;
  }
  return low;
}

bool PrefixMatch(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix cannot match, while an empty prefix matches every text.
  if (prefix.size() > text.size()) return false;
  return CompareNoCase1252(text.substr(0, prefix.size()), prefix) == 0;
}

int FindString(const ListState& s, int after, const std::string& what, bool exact) {
  int n = Count(s);
  if (n == 0) return static_cast<int>(LB_ERR);
  // The search begins behind `after`, wraps round, and tries `after` itself last. With 5 items and
  // after 3 the order is 4, 0, 1, 2, 3. An index out of range, -1 included, starts at the first
  // item.
  int start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    const std::string& t = s.items.Text(i);
    if (exact ? CompareNoCase1252(t, what) == 0 : PrefixMatch(t, what)) return i;
  }
  return static_cast<int>(LB_ERR);
}

// Moves the caret (and in a single-selection list the selection) as keys and clicks do.
void MoveTo(HWND w, ListState& s, int i, bool notify) {
  if (Count(s) == 0) return;
  // The clamp lets keys pass indexes beyond either end, such as a page down near the last row.
  // Scrolling comes before the selection changes, so the rows redrawn at once are placed by the
  // new top row.
  i = std::clamp(i, 0, Count(s) - 1);
  EnsureVisible(w, s, i);
  if (MultiSel(w)) {
    SetCaretItem(w, s, i);
  } else if (SelectSingle(w, s, i) && notify && NotifyOn(w)) {
    Notify(w, LBN_SELCHANGE);
  }
}

void KeyDefault(HWND w, ListState& s, UINT vk) {
  int rows = VisibleRows(w, s);
  // Keys start from the caret in a multiple-selection list and from the selected item otherwise.
  // With nothing selected the base is -1, so the down key lands on item 0.
  int base = MultiSel(w) ? s.caret : (s.cur < 0 ? -1 : s.cur);
  switch (vk) {
    case VK_UP: MoveTo(w, s, base < 0 ? 0 : base - 1, true); break;
    case VK_DOWN: MoveTo(w, s, base + 1, true); break;
    // A page is one row less than fits, which keeps a row of the old view in sight: with 6 rows,
    // page down from item 2 goes to 7.
    case VK_PRIOR: MoveTo(w, s, (base < 0 ? 0 : base) - (rows - 1), true); break;
    case VK_NEXT: MoveTo(w, s, (base < 0 ? 0 : base) + (rows - 1), true); break;
    case VK_HOME: MoveTo(w, s, 0, true); break;
    case VK_END: MoveTo(w, s, Count(s) - 1, true); break;
    case VK_SPACE:
      if (MultiSel(w) && Valid(s, s.caret)) {
        SetItemSelected(w, s, s.caret, !s.items.Selected(s.caret));
        if (NotifyOn(w)) Notify(w, LBN_SELCHANGE);
      }
      break;
    default:
      break;
  }
}

// Answers -1 above the client area and in the blank space below the last item. With row 4 on top
// and 16-pixel items, a y of 35 hits item 6.
int ItemFromPoint(const ListState& s, int y) {
  if (y < 0) return -1;
  int i = s.vs.pos + y / std::max(1, s.itemHeight);
  return i < Count(s) ? i : -1;
}

void MeasureItems(HWND w, ListState& s) {
  // String lists take their font's height; owner-drawn ones ask the parent once.
  HDC dc = GetDC(w);
  HFONT old = SelectObject(dc, FontOrSystem(s.font));
  s.itemHeight = LineHeight(dc);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  if (OwnerDraw(w) && GetParent(w)) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetWindowWord(w, GWW_ID));
    mis.itemID = 0;
    RECT c{};
    GetClientRect(w, &c);
    mis.itemWidth = static_cast<UINT>(c.right - c.left);
    // The font's height goes in as a default, so a parent that does not fill in the structure
    // leaves it standing; a height of 0 is ignored below.
    mis.itemHeight = static_cast<UINT>(s.itemHeight);
    SendMessage(GetParent(w), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0) s.itemHeight = mis.itemHeight;
  }
}

// Without LBS_NOINTEGRALHEIGHT the list shows whole rows only.
void FitIntegralHeight(HWND w, ListState& s) {
  if (StyleOf(w) & LBS_NOINTEGRALHEIGHT) return;
  RECT c{}, wr{};
  GetClientRect(w, &c);
  GetWindowRect(w, &wr);
  int h = c.bottom - c.top;
  // A client height of 100 with 16-pixel items keeps 6 rows, so the window shrinks by 4. A client
  // height of 10 grows to one full row. Changing the window's height by the difference keeps its
  // borders as they are.
  int rows = std::max(1, h / std::max(1, s.itemHeight));
  int want = rows * s.itemHeight;
  if (want != h) {
    SetWindowPos(w, HWND(0), 0, 0, wr.right - wr.left, (wr.bottom - wr.top) - (h - want),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

LRESULT ListProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      ListState& s = g_lists.Get(w);
      s.hwnd = w;
      RegisterScrollClient(w, &s);
      break;
    }
    case WM_CREATE: {
      ListState& s = g_lists.Get(w);
      // The order matters: the item height is measured first, the window is then fitted to it, and
      // the scroll range is computed last from both.
      s.redraw = !(StyleOf(w) & LBS_NOREDRAW);
      MeasureItems(w, s);
      FitIntegralHeight(w, s);
      UpdateScroll(w, s);
      return 0;
    }
    case WM_NCDESTROY:
      // The registration holds a pointer to the state, so it goes before the state is erased. The
      // lookup below then finds nothing and the message ends in DefWindowProc.
      UnregisterScrollClient(w);
      g_lists.Erase(w);
      break;
    default:
      break;
  }
  ListState* sp = g_lists.Find(w);
  if (!sp) return DefWindowProc(w, msg, wParam, lParam);
  ListState& s = *sp;
  if (HandleScrollTracking(w, msg, lParam)) return 0;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(w, s);
      return 0;
    case WM_SIZE:
      UpdateScroll(w, s);
      Invalidate(w, s);
      return 0;
    case WM_SETFONT:
      s.font = HFONT(wParam);
      // An owner-drawn list keeps the height its parent gave it, so a new font does not measure
      // again.
      if (!OwnerDraw(w)) {
        MeasureItems(w, s);
        FitIntegralHeight(w, s);
      }
      UpdateScroll(w, s);
      if (LOWORD(lParam)) Invalidate(w, s);
      return 0;
    case WM_GETFONT:
      return WORD(s.font);
    case WM_SETREDRAW:
      s.redraw = wParam != 0;
      if (s.redraw) {
        UpdateScroll(w, s);
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case WM_ENABLE:
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      s.focus = true;
      RedrawItem(w, s, s.caret, ODA_FOCUS);
      if (NotifyOn(w)) Notify(w, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focus = false;
      RedrawItem(w, s, s.caret, ODA_FOCUS);
      if (NotifyOn(w)) Notify(w, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != w) SetFocus(w);
      int i = ItemFromPoint(s, GET_Y_LPARAM(lParam));
      if (i < 0) return 0;
      if (MultiSel(w)) {
        SetCaretItem(w, s, i);
        SetItemSelected(w, s, i, !s.items.Selected(i));
        if (NotifyOn(w)) Notify(w, LBN_SELCHANGE);
      } else {
        // With the mouse captured, moves outside the window still arrive, which is what lets a
        // drag scroll the list.
        s.tracking = true;
        SetCapture(w);
        MoveTo(w, s, i, true);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.tracking) {
        int y = GET_Y_LPARAM(lParam);
        RECT c{};
        GetClientRect(w, &c);
        // A drag above the client area aims at the row before the top one, and a drag below it at
        // the first row past the whole visible ones, so each such move scrolls about one row.
        // Blank space inside the list gives -1 and changes nothing.
        int i = y < 0 ? s.vs.pos - 1 : (y >= c.bottom ? s.vs.pos + VisibleRows(w, s) : ItemFromPoint(s, y));
        if (i >= Count(s)) i = Count(s) - 1;
        if (i >= 0) MoveTo(w, s, i, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.tracking) {
        s.tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      int i = ItemFromPoint(s, GET_Y_LPARAM(lParam));
      if (i >= 0 && NotifyOn(w)) Notify(w, LBN_DBLCLK);
      return 0;
    }
    case WM_CANCELMODE:
      if (s.tracking) {
        s.tracking = false;
        // The capture is released only if this window still holds it, as another window may have
        // taken it by now.
        if (GetCapture() == w) ReleaseCapture();
      }
      return 0;
    case WM_MOUSEWHEEL: {
      // A delta of 240 is two notches and scrolls 6 rows towards the start. One smaller than a
      // notch, such as 40, divides to 0 and is then counted as a whole notch in its direction.
      int notches = static_cast<int16_t>(wParam) / 120;
      if (notches == 0) notches = static_cast<int16_t>(wParam) > 0 ? 1 : -1;
      s.ScrollTo(s.vs.pos - notches * 3);
      return 0;
    }
    case WM_KEYDOWN: {
      UINT vk = wParam;
      if ((StyleOf(w) & LBS_WANTKEYBOARDINPUT) && GetParent(w)) {
        LRESULT r = SendMessage(GetParent(w), WM_VKEYTOITEM, static_cast<WPARAM>(vk),
                                MAKELPARAM(WORD(w), static_cast<WORD>(s.caret)));
        // The parent answers -2 when it has dealt with the key itself, an index of 0 or more to
        // move there, and -1 to have the key handled as usual.
        if (r == -2) return 0;
        if (r >= 0) {
          MoveTo(w, s, static_cast<int>(r), true);
          return 0;
        }
      }
      KeyDefault(w, s, vk);
      return 0;
    }
    case WM_CHAR: {
      BYTE ch = static_cast<BYTE>(wParam);
      if ((StyleOf(w) & LBS_WANTKEYBOARDINPUT) && !HasStrings(w) && GetParent(w)) {
        LRESULT r = SendMessage(GetParent(w), WM_CHARTOITEM, static_cast<WPARAM>(ch),
                                MAKELPARAM(WORD(w), static_cast<WORD>(s.caret)));
        if (r == -2) return 0;
        if (r >= 0) {
          MoveTo(w, s, static_cast<int>(r), true);
          return 0;
        }
        return 0;
      }
      if (ch == ' ' && MultiSel(w)) return 0;  // handled as a key
      if (HasStrings(w) && ch >= 0x20) {
        // Starting behind the current item makes a repeated letter step through the items that
        // begin with it, returning to the first after the last.
        int from = MultiSel(w) ? s.caret : s.cur;
        int i = FindString(s, from, std::string(1, static_cast<char>(ch)), false);
        if (i >= 0) MoveTo(w, s, i, true);
      }
      return 0;
    }
    // ---- list messages ----
    case LB_ADDSTRING: {
      int index = Count(s);
      if ((StyleOf(w) & LBS_SORT) && HasStrings(w))
        index = SortedIndex(s, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
      return InsertAt(w, s, index, lParam);
    }
    case LB_INSERTSTRING: {
      int index = WordIndex(wParam);
      // An index of -1 passes this test and is turned into an append by InsertAt.
      if (index > Count(s)) return LB_ERR;
      return InsertAt(w, s, index, lParam);
    }
    case LB_DELETESTRING: {
      int i = RowIndex(wParam, lParam);
      if (!Valid(s, i)) return LB_ERR;
      s.items.Erase(i);
      // Deleting the selected item leaves nothing selected, and a selection further down moves up
      // with its item.
      if (s.cur == i) s.cur = -1;
      else if (s.cur > i) --s.cur;
      // A caret on the deleted row stays put and so lands on the row that followed. If the last
      // row went, it steps back: with 6 items and the caret on 5, deleting 5 leaves it on 4.
      if (s.caret > i || s.caret >= Count(s)) s.caret = std::max(0, s.caret - 1);
      UpdateScroll(w, s);
      Invalidate(w, s);
      return Count(s);
    }
    case LB_RESETCONTENT:
      s.items.Clear();
      s.cur = -1;
      s.caret = 0;
      s.vs.pos = 0;
      UpdateScroll(w, s);
      Invalidate(w, s);
      return 0;
    case LB_GETCOUNT:
      return Count(s);
    case LB_INITSTORAGE: {
      // The items' strings are kept one by one: lParam's bytes need no room ahead. Without
      // strings, lParam may carry a count past 0xFFFE, as rows are named.
      const bool counted = !HasStrings(w) && wParam == 0xFFFF && lParam > 0 && lParam <= INT_MAX;
      s.items.Reserve(counted ? static_cast<size_t>(lParam) : static_cast<size_t>(wParam), HasStrings(w), MultiSel(w));
      return static_cast<LRESULT>(std::min<size_t>(s.items.capacity(), INT_MAX));
    }
    case LB_GETCURSEL:
      if (MultiSel(w)) return Count(s) ? s.caret : LB_ERR;
      return s.cur >= 0 ? s.cur : LB_ERR;
    case LB_SETCURSEL: {
      if (MultiSel(w)) return LB_ERR;
      int i = RowIndex(wParam, lParam);
      if (!Valid(s, i)) {
        SelectSingle(w, s, -1);  // -1 clears the selection, and answers LB_ERR too
        return LB_ERR;
      }
      SelectSingle(w, s, i);
      // A selection made by message sends no LBN_SELCHANGE; only keys and the mouse do, through
      // MoveTo.
      EnsureVisible(w, s, i);
      return i;
    }
    case LB_GETSEL: {
      int i = RowIndex(wParam, lParam);
      if (!Valid(s, i)) return LB_ERR;
      return MultiSel(w) ? (s.items.Selected(i) ? 1 : 0) : (i == s.cur ? 1 : 0);
    }
    case LB_SETSEL: {
      if (!MultiSel(w)) return LB_ERR;
      int i = WordIndex(LOWORD(lParam));
      bool on = wParam != 0;
      // An index of 0xFFFF in the low word applies the state to every item, and each row that
      // changes is redrawn on its own.
      if (i == -1) {
        for (int k = 0; k < Count(s); ++k) SetItemSelected(w, s, k, on);
        return 0;
      }
      if (!Valid(s, i)) return LB_ERR;
      SetItemSelected(w, s, i, on);
      return 0;
    }
    case LB_GETSELCOUNT: {
      if (!MultiSel(w)) return LB_ERR;
      return s.items.SelectedCount();
    }
    case LB_GETSELITEMS: {
      if (!MultiSel(w)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int max = static_cast<int>(wParam);
      int n = 0;
      // Indexes come out in ascending order and stop at the caller's limit. With a null buffer the
      // items are only counted, up to the same limit.
      for (int k = 0; k < Count(s) && n < max; ++k)
        if (s.items.Selected(k)) {
          if (out) out[n] = k;
          ++n;
        }
      return n;
    }
    case LB_GETTEXT: {
      int i = WordIndex(wParam);
      if (!Valid(s, i)) return LB_ERR;
      if (!lParam) return LB_ERR;
      if (!HasStrings(w)) {
        // A list without strings hands out the item's 4-byte value in place of a text, with no
        // terminator behind it.
        const DWORD data = s.items.Data(i);
        std::copy(reinterpret_cast<const char*>(&data), reinterpret_cast<const char*>(&data) + sizeof(DWORD),
                  reinterpret_cast<char*>(lParam));
        return sizeof(DWORD);
      }
      const std::string& text = s.items.Text(i);
      char* buf = reinterpret_cast<char*>(lParam);
      // The buffer needs one byte more than LB_GETTEXTLEN answers, for the terminating zero.
      std::copy(text.begin(), text.end(), buf);
      buf[text.size()] = '\0';
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN: {
      int i = RowIndex(wParam, lParam);
      if (!Valid(s, i)) return LB_ERR;
      return HasStrings(w) ? static_cast<LRESULT>(s.items.Text(i).size())
                           : static_cast<LRESULT>(sizeof(DWORD));
    }
    case LB_GETITEMDATA: {
      int i = RowIndex(wParam, lParam);
      if (!Valid(s, i)) return LB_ERR;
      return static_cast<LRESULT>(s.items.Data(i));
    }
    case LB_SETITEMDATA: {
      int i = WordIndex(wParam);
      if (!Valid(s, i)) return LB_ERR;
      s.items.Data(i) = static_cast<DWORD>(lParam);
      return 0;
    }
    case LB_GETITEMRECT: {
      int i = WordIndex(wParam);
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!Valid(s, i) || !r) return LB_ERR;
      *r = ItemRect(w, s, i);
      return 0;
    }
    case LB_GETTOPINDEX:
      return s.vs.pos;
    case LB_SETTOPINDEX: {
      int i = RowIndex(wParam, lParam);
      if (!Valid(s, i)) return LB_ERR;
      // ScrollTo limits the row to the last full page: with 20 items and 6 rows, asking for row 18
      // puts row 14 on top.
      s.ScrollTo(i);
      return 0;
    }
    case LB_SETTABSTOPS: {
      s.tabStops.clear();
      auto* stops = reinterpret_cast<const int*>(lParam);
      if (wParam == 0 || !stops) {
        // default stops every 32 dialog units
      } else if (wParam == 1) {
        // One value is a distance and not a position, so it is spread into 64 evenly spaced stops:
        // 20 gives 20, 40, 60 and so on.
        for (int k = 1; k <= 64; ++k) s.tabStops.push_back(stops[0] * k);
      } else {
        for (int k = 0; k < static_cast<int>(wParam); ++k) s.tabStops.push_back(stops[k]);
      }
      Invalidate(w, s);
      return (StyleOf(w) & LBS_USETABSTOPS) ? TRUE : FALSE;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
      if (!HasStrings(w) || !lParam) return LB_ERR;
      return FindString(s, WordIndex(wParam), reinterpret_cast<LPCSTR>(lParam),
                        msg == LB_FINDSTRINGEXACT);
    }
    case LB_SELECTSTRING: {
      if (!HasStrings(w) || !lParam) return LB_ERR;
      int i = FindString(s, WordIndex(wParam), reinterpret_cast<LPCSTR>(lParam), false);
      if (i < 0) return LB_ERR;
      // In a multiple-selection list the found item is added to the selection and the caret stays;
      // in a single-selection list both move to it.
      if (MultiSel(w)) SetItemSelected(w, s, i, true);
      else SelectSingle(w, s, i);
      EnsureVisible(w, s, i);
      return i;
    }
    case LB_SETCARETINDEX: {
      int i = RowIndex(wParam, lParam);
      if (!Valid(s, i)) return LB_ERR;
      SetCaretItem(w, s, i);
      EnsureVisible(w, s, i);
      return 0;
    }
    case LB_GETCARETINDEX:
      return s.caret;
    case LB_SETITEMHEIGHT:
      if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
      s.itemHeight = LOWORD(lParam);
      UpdateScroll(w, s);
      Invalidate(w, s);
      return 0;
    case LB_GETITEMHEIGHT:
      return s.itemHeight;
    default:
      break;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

WNDPROC ListBoxWndProc() { return &ListProc; }

}  // namespace platform::ctl
