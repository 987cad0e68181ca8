/*
 * Keeps a status bar's fields in three memory blocks, a header, a field table and a text block,
 * with the header holding the handles of the other two. CreateBarState allocates, fills and lays
 * them out, and FreeBarState releases them. In between, the Model functions work through a
 * LockedBar, which keeps the blocks locked for as long as it lives. A field's value is held as
 * text in a slot of textSize bytes: numbers are written as decimal digits and parsed again when
 * read.
 */
#include "status_model.h"

#include <cstdio>
#include <cstring>

namespace {

// Clamps where a plain cast would wrap: 40000 becomes 32767 and not a negative coordinate.
int16_t ToInt16(long value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// Copies a text into a field's slot, cut to the slot, zero-filling the rest.
void StoreText(LockedBar& bar, int index, LPCSTR text) {
  char* slot = bar.Text(index);
  size_t size = static_cast<size_t>(bar.state->textSize);
  // One byte is kept for the NUL, so a slot of 4 stores "123" of "12345". The size must be at
  // least 1, which CreateBarState makes sure of.
  size_t n = text ? strnlen(text, size - 1) : 0;
  // A null text copies 0 bytes, but memcpy still needs a valid pointer, hence the empty string.
  std::memcpy(slot, text ? text : "", n);
  std::memset(slot + n, 0, size - n);
}

}  // namespace

// Works in two passes: the first places fields by their own widths, the second gives leftover
// width to a field of width 0. Without a table only the bar's height is set.
void LayoutFields(int parentWidth, const FontMetrics& metrics, StatusBarState& state,
                  StatusField* fields) {
  const int h = metrics.height;
  const int lineHeight = LineHeight(metrics);
  state.barHeight = ToInt16(static_cast<long>(lineHeight) * state.lines);
  const int count = fields ? state.fieldCount : 0;

  long runX = 1;
  for (int i = 0; i < count; ++i) {
    StatusField& f = fields[i];
    // Only neighbours are compared, so the fields of a line must be consecutive. At 8 pixels a
    // character, widths of 10 and 20 put the fields at x 1 and 81.
    if (i == 0 || f.line != fields[i - 1].line) runX = 1;
    f.x = ToInt16(runX);
    f.y = ToInt16(h / 4 + (static_cast<long>(f.line) - 1) * lineHeight);
    f.pixelWidth = ToInt16(static_cast<long>(f.width) * metrics.averageWidth);
    f.pixelHeight = ToInt16(h);
    runX += f.pixelWidth;
  }

  // Each run on its own, whatever became of the runs before it.
  int first = 0;
  // Handles at most as many runs as the bar has lines. Fields in runs beyond that keep the
  // positions of the first pass.
  for (int run = 0; first < count && run < state.lines; ++run) {
    int last = first;
    while (last + 1 < count && fields[last + 1].line == fields[first].line) ++last;
    long fixed = 0;
    // With several zero-width fields in a run the last one stretches and the others stay at 0.
    int stretch = -1;
    for (int i = first; i <= last; ++i) {
      if (fields[i].pixelWidth != 0)
        fixed += fields[i].pixelWidth;
      else
        stretch = i;
    }
    // In a parent 400 wide with 240 fixed, the field gets 160 and those after it move right by
    // 160. If the fixed fields alone are wider than the parent, it stays at 0.
    if (stretch >= 0 && parentWidth >= fixed) {
      long extra = parentWidth - fixed;
      fields[stretch].pixelWidth = ToInt16(extra);
      for (int i = stretch + 1; i <= last; ++i) fields[i].x = ToInt16(fields[i].x + extra);
    }
    first = last + 1;
  }
}

// On success the caller owns the header and releases it with FreeBarState. On failure header stays
// null.
int CreateBarState(const StatusBarInit& init, BarMemory& memory, const FontMetrics& metrics,
                   int parentWidth, HGLOBAL& header) {
  header = HGLOBAL();
  HGLOBAL headerBlock = memory.Alloc(sizeof(StatusBarState));
  if (!headerBlock) return QZST_NO_HEADER;

  // A negative count is no table at all; a slot needs room for at least the NUL.
  const long count = init.fieldCount;
  const long textSize = init.textSize;
  // With no fields one entry is still allocated, so a null handle means failure and not an empty
  // bar.
  HGLOBAL table = count < 0 ? HGLOBAL()
                            : memory.Alloc(static_cast<DWORD>((count > 0 ? count : 1) *
                                                              sizeof(StatusField)));
  if (!table) {
    memory.Free(headerBlock);
    return QZST_NO_FIELD_TABLE;
  }
  // Both factors come from 16-bit values, so the product is at most 32767 * 32767 and fits even a
  // 32-bit long.
  const long textBytes = count * textSize;
  HGLOBAL texts = (textSize < 1 || textBytes > kMaxTextBlockSize)
                      ? HGLOBAL()
                      : memory.Alloc(static_cast<DWORD>(textBytes > 0 ? textBytes : 1));
  if (!texts) {
    memory.Free(table);
    memory.Free(headerBlock);
    return QZST_NO_TEXT_BLOCK;
  }

  auto* state = static_cast<StatusBarState*>(memory.Lock(headerBlock));
  if (state == nullptr) {  // a block just allocated that cannot be reached: as no memory
    memory.Free(texts);
    memory.Free(table);
    memory.Free(headerBlock);
    return QZST_NO_HEADER;
  }
  state->lines = init.lines;
  state->fieldCount = init.fieldCount;
  state->textSize = init.textSize;
  // The handles must be in the header before the LockedBar below is made, because it finds the
  // table and the texts through them.
  state->fieldTable = table;
  state->textBlock = texts;
  memory.Unlock(headerBlock);

  {
    // The inner scope unlocks the blocks before the header is handed to the caller.
    LockedBar bar(memory, headerBlock);
    if (!bar.valid()) {
      FreeBarState(memory, headerBlock);
      return QZST_NO_HEADER;
    }
    for (int i = 0; i < count; ++i) {
      StatusField& f = bar.fields[i];
      if (init.fieldInits != nullptr) {
        const StatusFieldInit& source = init.fieldInits[i];
        f.style = source.style;
        f.line = source.line;
        f.width = source.width;
        f.textColor = source.textColor;
        f.backColor = source.backColor;
        // An initial text longer than the slot is cut to it.
        if (source.initialText != nullptr) StoreText(bar, i, source.initialText);
      }
    }
    // Layout reads the line and width of the fields, so it has to follow the copying.
    LayoutFields(parentWidth, metrics, *bar.state, bar.fields);
  }
  header = headerBlock;
  return QZST_OK;
}

void FreeBarState(BarMemory& memory, HGLOBAL header) {
  if (!header) return;
  HGLOBAL table, texts;
  auto* state = static_cast<StatusBarState*>(memory.Lock(header));
  if (state != nullptr) {
    // The handles are copied out first because the header is unlocked before the blocks they name
    // are freed.
    table = state->fieldTable;
    texts = state->textBlock;
    memory.Unlock(header);
    if (texts) memory.Free(texts);
    if (table) memory.Free(table);
  }
  memory.Free(header);
}

// The header is locked first, since the other two handles are read from it. If that fails, state
// stays null and the destructor has nothing to unlock.
LockedBar::LockedBar(BarMemory& memory, HGLOBAL header) : memory_(memory), header_(header) {
  if (!header_) return;
  state = static_cast<StatusBarState*>(memory_.Lock(header_));
  if (state == nullptr) return;
  if (state->fieldTable) fields = static_cast<StatusField*>(memory_.Lock(state->fieldTable));
  if (state->textBlock) texts = static_cast<char*>(memory_.Lock(state->textBlock));
}

// The header is unlocked last because the other handles are still read through state.
LockedBar::~LockedBar() {
  if (state == nullptr) return;
  if (texts != nullptr) memory_.Unlock(state->textBlock);
  if (fields != nullptr) memory_.Unlock(state->fieldTable);
  memory_.Unlock(header_);
}

int ModelSetText(LockedBar& bar, int index, LPCSTR text) {
  // The length is tested before the index. A null text is an empty one.
  size_t size = static_cast<size_t>(bar.state->textSize);
  // The scan stops at the slot's size, so a longer text is not read to its end. A slot of 8
  // accepts 7 characters. Too long a text is refused here, while numbers are cut.
  if (text != nullptr && strnlen(text, size) >= size) return QZST_TEXT_TOO_LONG;
  if (!bar.HasField(index)) return QZST_BAD_INDEX;
  StoreText(bar, index, text);
  return QZST_OK;
}

int ModelGetText(LockedBar& bar, int index, LPSTR buffer, UINT size) {
  if (!bar.HasField(index)) return QZST_BAD_INDEX;
  const char* slot = bar.Text(index);
  size_t length = strnlen(slot, static_cast<size_t>(bar.state->textSize));
  // The buffer needs a byte for the NUL: "12345" takes 6. If it is too small nothing is written,
  // so the caller never gets part of a text.
  if (length >= size || buffer == nullptr) return QZST_TEXT_TOO_LONG;
  std::memcpy(buffer, slot, length);
  buffer[length] = '\0';
  return QZST_OK;
}

int ModelSetInt(LockedBar& bar, int index, int16_t value) {
  if (!bar.HasField(index)) return QZST_BAD_INDEX;
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  StoreText(bar, index, text);  // cut to a slot too small for it
  return QZST_OK;
}

int ModelSetLong(LockedBar& bar, int index, int32_t value) {
  if (!bar.HasField(index)) return QZST_BAD_INDEX;
  char text[16];
  // The longest value, -2147483648, has 11 characters and fits the 16 bytes with its NUL. The cast
  // matches %ld.
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  StoreText(bar, index, text);
  return QZST_OK;
}

int ModelGetLong(LockedBar& bar, int index, int32_t* result) {
  if (!bar.HasField(index)) return QZST_OK;  // out of range: the output stays as it was
  // A text without a leading number gives 0, so the result cannot tell it from a stored 0.
  if (result != nullptr) *result = ParseFieldNumber(bar.Text(index));
  return QZST_OK;
}

int ModelSetColor(LockedBar& bar, int index, COLORREF text, COLORREF back) {
  if (!bar.HasField(index)) return QZST_BAD_INDEX;
  bar.fields[index].textColor = text;
  bar.fields[index].backColor = back;
  return QZST_OK;
}

int ModelGetColor(LockedBar& bar, int index, COLORREF* text, COLORREF* back) {
  if (!bar.HasField(index)) return QZST_BAD_INDEX;
  // Either output may be null when the caller wants just one colour.
  if (text != nullptr) *text = bar.fields[index].textColor;
  if (back != nullptr) *back = bar.fields[index].backColor;
  return QZST_OK;
}

// Skips blanks, takes one optional sign and reads digits up to the first other character: " -12ab"
// gives -12, and an empty text gives 0.
int32_t ParseFieldNumber(LPCSTR text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  // Steps over either sign but remembers only the minus.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;  // unsigned: overflow wraps around by definition
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
  // Negates in unsigned arithmetic, which is defined for -2147483648 too: 12 becomes 4294967284,
  // which converts to -12.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}
