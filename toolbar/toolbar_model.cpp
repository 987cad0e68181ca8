/*
 * Keeps a toolbar's buttons, image sources and mouse press in a ToolbarRecord that the caller
 * owns, and reaches the window only through the ToolbarHost passed in. ControlMessage turns a
 * window message into a lookup or a change of that record, and changes that show ask the host to
 * repaint. A click runs through MouseDown, MouseMove and MouseUp, which are tied together by
 * pressedButton, an index that is negative when no press is under way. Inserting and removing
 * buttons keep that index on the same button. The host's notifications may change the record
 * before they return, so code after them has to look at it afresh.
 */
#include "toolbar_model.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qzwgtb {
namespace {

// How many of the next Grow calls are to fail, set through FailNextGrowthsForTesting. It is shared
// by all records.
int failGrowths = 0;

// Makes room for `extra` more elements; false when memory runs out, with nothing changed.
template <class T>
bool Grow(std::vector<T>& v, size_t extra) {
  // Reserving ahead means the later insertion needs no new memory, so callers can change the list
  // without a failure halfway.
  if (failGrowths > 0) {
    --failGrowths;
    return false;
  }
  try {
    v.reserve(v.size() + extra);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The state bit each single-bit message works on; 0 for any other message.
BYTE BitOf(UINT message) {
  switch (message) {
    case QZTB_SETENABLED: case QZTB_GETENABLED: return QZTB_STATE_ENABLED;
    case QZTB_SETCHECKED: case QZTB_GETCHECKED: return QZTB_STATE_CHECKED;
    case QZTB_SETPRESSED: case QZTB_GETPRESSED: return QZTB_STATE_PRESSED;
    case QZTB_SETHIDDEN: case QZTB_GETHIDDEN: return QZTB_STATE_HIDDEN;
    case QZTB_SETINDETERMINATE: case QZTB_GETINDETERMINATE: return QZTB_STATE_INDETERMINATE;
    default: return 0;
  }
}

void InvalidateItem(const ToolbarRecord& rec, int index, ToolbarHost& host) {
  RECT r;
  if (ItemRect(rec, index, r)) host.Invalidate(&r, false);
}

// A separator keeps its width in the image field, so that field is the distance to the next item.
int Advance(const ToolbarButton& b) { return IsButton(b) ? kButtonAdvance : b.image; }

LRESULT SetStateBit(ToolbarRecord& rec, UINT message, WORD command, bool set,
                    ToolbarHost& host) {
  int i = FindCommand(rec, command);
  if (i < 0) return 0;
  ToolbarButton& b = rec.buttons[i];
  BYTE bit = BitOf(message);
  BYTE old = b.state;
  // The group rule runs after the bit is stored because ApplyGroupRule acts only on a checked
  // button. Clearing the bit also gets there and returns at once.
  b.state = set ? (old | bit) : (old & ~bit);
  if (b.state == old) return 1;
  if (message == QZTB_SETCHECKED && (b.style & QZTB_STYLE_GROUP)) ApplyGroupRule(rec, command, host);
  if (message == QZTB_SETHIDDEN)
    host.Invalidate(nullptr, true);
  else
    InvalidateItem(rec, i, host);
  return 1;
}

// Answers the bit itself and not 1, so a caller should test for nonzero. An unknown command gives
// -1, which has every bit set and must be checked first.
LRESULT GetStateBit(const ToolbarRecord& rec, UINT message, WORD command) {
  int i = FindCommand(rec, command);
  if (i < 0) return -1;
  return rec.buttons[i].state & BitOf(message);
}

LRESULT SetState(ToolbarRecord& rec, WORD command, BYTE state, ToolbarHost& host) {
  int i = FindCommand(rec, command);
  if (i < 0) return 0;
  BYTE old = rec.buttons[i].state;
  rec.buttons[i].state = state;
  // XOR leaves the bits that differ. A changed hidden bit moves the items to the right, so the
  // whole window is repainted. The group rule is not applied on this path.
  if ((old ^ state) & QZTB_STATE_HIDDEN)
    host.Invalidate(nullptr, true);
  else if (old != state)
    InvalidateItem(rec, i, host);
  return 1;
}

LRESULT GetButton(const ToolbarRecord& rec, WORD index, void* out) {
  if (index >= rec.buttons.size() || out == nullptr) return 0;
  std::memcpy(out, &rec.buttons[index], sizeof(ToolbarButton));
  return 1;
}

}  // namespace

void FailNextGrowthsForTesting(int n) { failGrowths = n; }

bool IsButton(const ToolbarButton& b) { return !(b.style & QZTB_STYLE_SEPARATOR); }
bool IsHidden(const ToolbarButton& b) { return (b.state & QZTB_STATE_HIDDEN) != 0; }

// With duplicate commands the first one wins, so later ones cannot be reached by command.
// Separators are searched too.
int FindCommand(const ToolbarRecord& rec, WORD command) {
  for (size_t i = 0; i < rec.buttons.size(); ++i)
    if (rec.buttons[i].command == command) return static_cast<int>(i);
  return -1;
}

int ItemX(const ToolbarRecord& rec, int index) {
  int x = kFirstItemX;
  for (int i = 0; i < index && i < static_cast<int>(rec.buttons.size()); ++i)
    if (!IsHidden(rec.buttons[i])) x += Advance(rec.buttons[i]);
  return x;
}

bool ItemRect(const ToolbarRecord& rec, int index, RECT& out) {
  if (index < 0 || index >= static_cast<int>(rec.buttons.size())) return false;
  const ToolbarButton& b = rec.buttons[index];
  if (IsHidden(b)) return false;
  int x = ItemX(rec, index);
  // The cell is one pixel wider than the step to the next button, so neighbours share a column.
  out = RECT{x, kBandTop, x + (IsButton(b) ? kCellWidth : b.image), kBandBottom};
  return true;
}

// Walks the visible items, taking each width off the distance. With the test's 15-wide separator
// and 23-pixel buttons, x = 46 gives 38, then 23, then 0, then -23, so the shared column belongs
// to the right-hand button, index 2. Separators give -1 - i and the space past the end -1 - count,
// so different gaps stay distinct for MouseMove while all being negative.
int HitTest(const ToolbarRecord& rec, int x, int y) {
  if (y < kBandTop || y > kBandBottom - 1 || x < kFirstItemX) return -1;
  int r = x - kFirstItemX;
  const int count = static_cast<int>(rec.buttons.size());
  for (int i = 0; i < count; ++i) {
    const ToolbarButton& b = rec.buttons[i];
    if (IsHidden(b)) continue;
    r -= Advance(b);
    if (r < 0) return IsButton(b) ? i : -1 - i;
  }
  return -1 - count;
}

int FirstImageIndex(const ToolbarRecord& rec, int source) {
  int f = 0;
  for (int s = 0; s < source && s < static_cast<int>(rec.imageSources.size()); ++s)
    f += rec.imageSources[s].imageCount;
  return f;
}

// Sources number their images one after another: with counts 11 and 4, image 12 is in source 1 and
// firstIndex is 11. On -1, firstIndex is left as it was.
int SourceOfImage(const ToolbarRecord& rec, int image, int& firstIndex) {
  int f = 0;
  for (size_t s = 0; s < rec.imageSources.size(); ++s) {
    int n = rec.imageSources[s].imageCount;
    if (f <= image && image < f + n) {
      firstIndex = f;
      return static_cast<int>(s);
    }
    f += n;
  }
  return -1;
}

void ApplyGroupRule(ToolbarRecord& rec, WORD command, ToolbarHost& host) {
  int s = FindCommand(rec, command);
  if (s < 0 || !(rec.buttons[s].state & QZTB_STATE_CHECKED)) return;
  auto grouped = [&](int i) { return (rec.buttons[i].style & QZTB_STYLE_GROUP) != 0; };
  if (!grouped(s)) return;  // a run containing s needs s itself in it
  // The run is made of neighbours with the group style. The first other checked member found is
  // cleared and the search ends, which relies on there being at most one.
  int first = s, last = s;
  while (first > 0 && grouped(first - 1)) --first;
  while (last + 1 < static_cast<int>(rec.buttons.size()) && grouped(last + 1)) ++last;
  for (int i = first; i <= last; ++i) {
    if (i == s || !(rec.buttons[i].state & QZTB_STATE_CHECKED)) continue;
    rec.buttons[i].state &= ~QZTB_STATE_CHECKED;
    InvalidateItem(rec, i, host);
    return;
  }
}

LRESULT AddImages(ToolbarRecord& rec, WORD count, HINSTANCE module, WORD bitmapName) {
  int f = 0;
  for (size_t s = 0; s < rec.imageSources.size(); ++s) {
    ImageSource& src = rec.imageSources[s];
    if (src.module == module && src.bitmapName == bitmapName) {
      if (count <= src.imageCount) return f;
      // Only the last source can grow in place; raising an earlier count would shift the image
      // indexes of the sources behind it. Such a request is added as a new source: with counts 11
      // and 4, asking for 13 of the first answers 15.
      if (s + 1 == rec.imageSources.size()) {
        src.imageCount = count;
        return f;
      }
    }
    f += src.imageCount;
  }
  if (!Grow(rec.imageSources, 1)) return -1;
  ImageSource added;
  added.imageCount = count;
  added.module = module;
  added.bitmapName = bitmapName;
  rec.imageSources.push_back(added);
  return f;
}

LRESULT InsertButtons(ToolbarRecord& rec, size_t position, const ToolbarButton* records,
                      size_t count, ToolbarHost& host) {
  if (count > 0 && records == nullptr) return 0;
  if (!Grow(rec.buttons, count)) return 0;
  // A position past the end appends, which is how SIZE_MAX from QZTB_ADDBUTTONS works.
  size_t p = std::min(position, rec.buttons.size());
  rec.buttons.insert(rec.buttons.begin() + p, records, records + count);
  for (size_t i = p; i < p + count; ++i) {
    ToolbarButton& b = rec.buttons[i];
    if ((b.style & QZTB_STYLE_SEPARATOR) && b.image <= 0) b.image = kDefaultSeparatorWidth;
  }
  // Keep a press in progress on the same button it started on.
  if (rec.pressedButton >= 0 && static_cast<size_t>(rec.pressedButton) >= p)
    rec.pressedButton = static_cast<int16_t>(rec.pressedButton + count);
  host.Invalidate(nullptr, true);
  return 1;
}

LRESULT RemoveButton(ToolbarRecord& rec, WORD index, ToolbarHost& host) {
  if (index >= rec.buttons.size()) return 0;
  // The index is checked before this, so erase gets a valid position. Both indexes compare as int
  // below, so a pressedButton of -1 matches no index.
  rec.buttons.erase(rec.buttons.begin() + index);
  if (rec.pressedButton == index) {
    // The pressed button is gone: the press ends here.
    rec.pressedButton = -1;
    host.ReleaseCapture();
  } else if (rec.pressedButton > index) {
    --rec.pressedButton;
  }
  host.Invalidate(nullptr, true);
  return 1;
}

// The three ranges rely on the message numbers being consecutive within each group. Numbers in the
// gaps are left to the caller.
bool IsControlMessage(UINT message) {
  return (message >= QZTB_SETENABLED && message <= QZTB_SETINDETERMINATE) ||
         (message >= QZTB_GETENABLED && message <= QZTB_GETINDETERMINATE) ||
         (message >= QZTB_SETSTATE && message <= QZTB_COMMANDINDEX);
}

LRESULT ControlMessage(ToolbarRecord& rec, UINT message, WPARAM wParam, LPARAM lParam,
                       ToolbarHost& host) {
  switch (message) {
    case QZTB_SETENABLED:
    case QZTB_SETCHECKED:
    case QZTB_SETPRESSED:
    case QZTB_SETHIDDEN:
    case QZTB_SETINDETERMINATE:
      // Only the low word decides, so an lParam of 0x10000 clears the bit.
      return SetStateBit(rec, message, wParam, LOWORD(lParam) != 0, host);
    case QZTB_GETENABLED:
    case QZTB_GETCHECKED:
    case QZTB_GETPRESSED:
    case QZTB_GETHIDDEN:
    case QZTB_GETINDETERMINATE:
      return GetStateBit(rec, message, wParam);
    case QZTB_SETSTATE:
      return SetState(rec, wParam, static_cast<BYTE>(lParam & 0xFF), host);
    case QZTB_GETSTATE: {
      int i = FindCommand(rec, wParam);
      return i < 0 ? -1 : rec.buttons[i].state;
    }
    case QZTB_ADDIMAGES:
      return AddImages(rec, wParam, HINSTANCE(LOWORD(lParam)), HIWORD(lParam));
    case QZTB_ADDBUTTONS:
      return InsertButtons(rec, SIZE_MAX, reinterpret_cast<const ToolbarButton*>(lParam),
                           wParam, host);
    case QZTB_INSERTBUTTON:
      return InsertButtons(rec, wParam, reinterpret_cast<const ToolbarButton*>(lParam), 1,
                           host);
    case QZTB_REMOVEBUTTON:
      return RemoveButton(rec, wParam, host);
    case QZTB_GETBUTTON:
      return GetButton(rec, wParam, reinterpret_cast<void*>(lParam));
    case QZTB_BUTTONCOUNT:
      return static_cast<LRESULT>(rec.buttons.size());
    case QZTB_COMMANDINDEX:
      return FindCommand(rec, wParam);
    default:
      return 0;
  }
}

RECT ToolbarPlacement(int parentClientWidth, int cxBorder) {
  return RECT{0, 0, parentClientWidth + 2 * cxBorder, kToolbarHeight};
}

void MouseMove(ToolbarRecord& rec, int x, int y, ToolbarHost& host) {
  int h = HitTest(rec, x, y);
  if (h != rec.lastHover) {
    host.Notify(QZTBN_POINT, h >= 0 ? rec.buttons[h].command : WORD(0xFFFF));
    rec.lastHover = static_cast<int16_t>(h);
  }
  // The parent may have changed the buttons while it handled the notification.
  int p = rec.pressedButton;
  if (p < 0 || p >= static_cast<int>(rec.buttons.size())) return;
  ToolbarButton& b = rec.buttons[p];
  if (!(b.state & QZTB_STATE_ENABLED)) return;
  bool inside = h >= 0 && h == p;
  bool shown = (b.state & QZTB_STATE_PRESSED) != 0;
  if (inside == shown) return;
  // Inside and shown differ here, so flipping the bit makes the look follow the pointer.
  b.state ^= QZTB_STATE_PRESSED;
  InvalidateItem(rec, p, host);
}

void MouseDown(ToolbarRecord& rec, int x, int y, ToolbarHost& host) {
  int h = HitTest(rec, x, y);
  if (h < 0) return;
  rec.pressedButton = static_cast<int16_t>(h);
  host.Capture();
  ToolbarButton& b = rec.buttons[h];
  WORD command = b.command;
  if (b.state & QZTB_STATE_ENABLED) {
    b.state |= QZTB_STATE_PRESSED;
    InvalidateItem(rec, h, host);
    // Paints before the notification, which the parent may take a long time to handle. The command
    // was copied earlier and nothing touches the button afterwards.
    host.UpdateNow();
  }
  host.Notify(QZTBN_POINT, command);
}

void MouseUp(ToolbarRecord& rec, int x, int y, ToolbarHost& host) {
  int p = rec.pressedButton;
  if (p < 0) return;
  // Capture is given up before the parent hears of the release.
  host.ReleaseCapture();
  host.Notify(QZTBN_RELEASE, rec.buttons[p].command);
  // The notification may have changed the buttons; the press then refers to what remains.
  p = rec.pressedButton;
  if (p < 0 || p >= static_cast<int>(rec.buttons.size())) {
    rec.pressedButton = -1;
    return;
  }
  int h = HitTest(rec, x, y);
  ToolbarButton& b = rec.buttons[p];
  if (!(b.state & QZTB_STATE_ENABLED) || h < 0 || h != p) {
    rec.pressedButton = -1;
    return;
  }
  b.state &= ~QZTB_STATE_PRESSED;
  WORD command = b.command;
  if (b.style & QZTB_STYLE_TOGGLE) {
    if (b.style & QZTB_STYLE_GROUP) {
      if (b.state & QZTB_STATE_CHECKED) {
        // Already the checked member: no command. Its pushed-in look must still go.
        InvalidateItem(rec, p, host);
        rec.pressedButton = -1;
        return;
      }
      // Must be set before ApplyGroupRule, which does nothing for an unchecked button.
      b.state |= QZTB_STATE_CHECKED;
      ApplyGroupRule(rec, command, host);
    } else {
      b.state ^= QZTB_STATE_CHECKED;
    }
  }
  InvalidateItem(rec, p, host);
  // The press is ended before the command goes out, so a handler that inserts or removes buttons
  // finds no press to adjust.
  rec.pressedButton = -1;
  host.Command(command);
}

}  // namespace qzwgtb
