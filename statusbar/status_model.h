// The status bar without its window: per-bar state in three memory blocks, the field
// layout, and the text, number and colour operations with their result codes. The window
// part (status_window.cpp) adds the class, the repaints and the exports.
#pragma once

#include <cstdint>

#include "qzwgstat.h"

// The header block of one bar.
struct StatusBarState {
  int16_t lines;
  int16_t fieldCount;
  int16_t textSize;
  int16_t barHeight;  // lines x line height
  HWND barWindow;
  HGLOBAL fieldTable;  // fieldCount StatusField entries
  HGLOBAL textBlock;   // fieldCount x textSize bytes; field i's text starts at i x textSize
};

// One entry of the field table.
struct StatusField {
  WORD style;
  int16_t line;
  int16_t width;  // characters
  int16_t x;
  int16_t y;
  int16_t pixelWidth;  // 0: never painted
  int16_t pixelHeight;
  COLORREF textColor;
  COLORREF backColor;
};

inline constexpr long kMaxTextBlockSize = 32767;

// Height and average character width of the system font, from which all geometry follows.
struct FontMetrics {
  int height;        // H
  int averageWidth;  // CW
};

inline int LineHeight(const FontMetrics& m) { return m.height + m.height / 2; }

// The global memory the state lives in (moveable, zero-filled). Tests put their own here.
class BarMemory {
 public:
  virtual ~BarMemory() = default;
  virtual HGLOBAL Alloc(DWORD bytes) = 0;
  virtual void* Lock(HGLOBAL block) = 0;
  virtual void Unlock(HGLOBAL block) = 0;
  virtual void Free(HGLOBAL block) = 0;
};

// First pass: every field after the one before it on its line, from x 1; second pass: on
// each of at most `lines` runs of equal line, the last zero-width field takes what is
// left of `parentWidth` and the fields after it move right.
void LayoutFields(int parentWidth, const FontMetrics& metrics, StatusBarState& state,
                  StatusField* fields);

// Steps of creation up to the window: allocates and fills the three blocks and lays the
// fields out. Answers 0 with `header` set and all blocks unlocked, or 2, 3 or 4 with
// everything allocated so far freed. A product fieldCount x textSize above 32767 is 4.
int CreateBarState(const StatusBarInit& init, BarMemory& memory, const FontMetrics& metrics,
                   int parentWidth, HGLOBAL& header);
// Frees the text block and the field table (each when not 0), then the header.
void FreeBarState(BarMemory& memory, HGLOBAL header);

// The three blocks of one bar, locked for the length of one operation.
class LockedBar {
 public:
  LockedBar(BarMemory& memory, HGLOBAL header);
  ~LockedBar();
  LockedBar(const LockedBar&) = delete;
  LockedBar& operator=(const LockedBar&) = delete;

  bool valid() const { return state != nullptr && fields != nullptr && texts != nullptr; }
  bool HasField(int index) const { return valid() && index >= 0 && index < state->fieldCount; }
  char* Text(int index) const { return texts + static_cast<long>(index) * state->textSize; }

  StatusBarState* state = nullptr;
  StatusField* fields = nullptr;
  char* texts = nullptr;

 private:
  BarMemory& memory_;
  HGLOBAL header_;
};

// The operations on a locked bar; each answers a result code and changes nothing unless
// it answers 0. Repainting is the caller's.
int ModelSetText(LockedBar& bar, int index, LPCSTR text);               // 0, 6, 7 (7 first)
int ModelGetText(LockedBar& bar, int index, LPSTR buffer, UINT size);   // 0, 6, 7
int ModelSetInt(LockedBar& bar, int index, int16_t value);              // 0, 6
int ModelSetLong(LockedBar& bar, int index, int32_t value);             // 0, 6
int ModelGetLong(LockedBar& bar, int index, int32_t* result);           // 0, also out of range
int ModelSetColor(LockedBar& bar, int index, COLORREF text, COLORREF back);   // 0, 6
int ModelGetColor(LockedBar& bar, int index, COLORREF* text, COLORREF* back); // 0, 6

// A field's text as a number: blanks and tabs, one optional sign, decimal digits into 32
// bits wrapping around; no digits gives 0.
int32_t ParseFieldNumber(LPCSTR text);
