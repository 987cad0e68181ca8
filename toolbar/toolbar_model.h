// The button model of a toolbar: the item list, state bits, image sources, layout, hit
// test, group rule, control-message answers and press tracking. Plain logic on a
// ToolbarRecord; whatever needs the window system goes through a ToolbarHost.
#pragma once

#include <cstddef>

#include "qzwgtb.h"

namespace qzwgtb {

// Layout in client coordinates.
constexpr int kFirstItemX = 8;
constexpr int kCellWidth = 24;
constexpr int kCellHeight = 22;
constexpr int kButtonAdvance = 23;  // neighbouring cells share a column
constexpr int kBandTop = 2;         // fixed band for hit testing and repainting one item
constexpr int kBandBottom = 24;     // exclusive
constexpr int kToolbarHeight = 27;
constexpr int kDefaultSeparatorWidth = 8;
constexpr int kImageWidth = 16;
constexpr int kImageHeight = 15;

// What the model asks of the window it belongs to.
class ToolbarHost {
 public:
  virtual ~ToolbarHost() = default;
  // rect == nullptr: the whole toolbar.
  virtual void Invalidate(const RECT* rect, bool erase) = 0;
  // WM_COMMAND(control id, MAKELONG(command, code)) to the parent.
  virtual void Notify(WORD code, WORD command) = 0;
  // WM_COMMAND(command, 0) to the parent.
  virtual void Command(WORD command) = 0;
  virtual void Capture() = 0;
  virtual void ReleaseCapture() = 0;
  virtual void UpdateNow() = 0;  // paint what is invalid at once
};

bool IsButton(const ToolbarButton& b);  // not a separator
bool IsHidden(const ToolbarButton& b);

// First index whose command matches (separators included); -1 none.
int FindCommand(const ToolbarRecord& rec, WORD command);

// Left edge of every item in client coordinates; hidden items get the x where they would
// start but take no room.
int ItemX(const ToolbarRecord& rec, int index);
// Rectangle used to repaint one item; false for a hidden item or a bad index.
bool ItemRect(const ToolbarRecord& rec, int index, RECT& out);
// >= 0: the button under (x, y); negative: no button there.
int HitTest(const ToolbarRecord& rec, int x, int y);

// Source holding image k and its first image index; -1 none.
int SourceOfImage(const ToolbarRecord& rec, int image, int& firstIndex);
int FirstImageIndex(const ToolbarRecord& rec, int source);

void ApplyGroupRule(ToolbarRecord& rec, WORD command, ToolbarHost& host);

LRESULT AddImages(ToolbarRecord& rec, WORD count, HINSTANCE module, WORD bitmapName);
// position larger than the count appends (SIZE_MAX for "at the end").
LRESULT InsertButtons(ToolbarRecord& rec, size_t position, const ToolbarButton* records,
                      size_t count, ToolbarHost& host);
LRESULT RemoveButton(ToolbarRecord& rec, WORD index, ToolbarHost& host);

// The control messages QZTB_SETENABLED .. QZTB_COMMANDINDEX.
bool IsControlMessage(UINT message);
LRESULT ControlMessage(ToolbarRecord& rec, UINT message, WPARAM wParam, LPARAM lParam,
                       ToolbarHost& host);

// Size rule: the toolbar's window rectangle inside a parent client area of this width.
RECT ToolbarPlacement(int parentClientWidth, int cxBorder);

// Press tracking, with client coordinates.
void MouseMove(ToolbarRecord& rec, int x, int y, ToolbarHost& host);
void MouseDown(ToolbarRecord& rec, int x, int y, ToolbarHost& host);
void MouseUp(ToolbarRecord& rec, int x, int y, ToolbarHost& host);

// Tests only: make the next `n` growths of a record's arrays fail as if memory ran out.
void FailNextGrowthsForTesting(int n);

}  // namespace qzwgtb
