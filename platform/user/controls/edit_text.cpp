/*
 * Works on byte offsets into the text and keeps no state between calls. LayOut cuts the text into
 * Line records that hold offsets rather than copies, LineOf finds the record for an offset, and
 * MoveCaret joins both with Measure to turn a key into a new caret index. The lines must come from
 * the same text and widths as the caret, since their offsets index the string without a check.
 */
#include "edit_text.h"

#include <algorithm>

#include "control_util.h"

namespace platform::ctl::edit {

namespace {
// The cast to BYTE keeps characters from 0x80 up from turning into negative indexes of the width
// table.
BYTE At(const std::string& text, int i) { return static_cast<BYTE>(text[static_cast<size_t>(i)]); }
bool IsBreak(BYTE c) { return c == '\r' || c == '\n'; }
}  // namespace

// At least 1, because Measure and LayOut divide by it.
int TabWidth(const Widths& ws) { return std::max(1, 8 * ws.avg); }

int Measure(const Widths& ws, const std::string& text, int from, int to) {
  int x = 0;
  for (int i = from; i < to; ++i) {
    const BYTE c = At(text, i);
    if (c == '\t') {
      const int tw = TabWidth(ws);
      // With a tab width of 56, x = 60 goes to 112, and x = 56 also goes to 112, so a tab on a
      // stop still has width.
      x = (x / tw + 1) * tw;
    } else {
      x += ws.w[c];
    }
  }
  return x;
}

std::vector<Line> LayOut(const std::string& text, const Widths& ws, int width, bool wrap) {
  std::vector<Line> lines;
  const int n = static_cast<int>(text.size());
  int pos = 0;
  for (;;) {
    int pe = pos;
    while (pe < n && !IsBreak(At(text, pe))) ++pe;
    int brk = 0;
    // CR LF is skipped as one break of two characters.
    if (pe < n) brk = (At(text, pe) == '\r' && pe + 1 < n && At(text, pe + 1) == '\n') ? 2 : 1;
    int s = pos;
    if (wrap) {
      // Each pass emits one full row, until the rest of the paragraph fits. Measuring restarts at
      // s because tab stops count from the row's own start.
      while (s < pe && Measure(ws, text, s, pe) > width) {
        int k = s;
        int x = 0;
        while (k < pe) {
          const BYTE c = At(text, k);
          const int cw = c == '\t' ? (x / TabWidth(ws) + 1) * TabWidth(ws) - x : ws.w[c];
          // Blanks may run past the width, so they stay at the end of a row instead of opening the
          // next one.
          if (x + cw > width && c != ' ') break;
          x += cw;
          ++k;
        }
        if (k == s) k = s + 1;  // a character wider than the line
        int e = k;
        if (k < pe) {
          // Goes back to just behind the last blank. For "ab cde" with one-pixel characters and
          // width 5, k stops at 5 and e becomes 3, giving "ab " and "cde". Without a blank the
          // word is cut at k.
          int back = k;
          while (back > s && At(text, back - 1) != ' ') --back;
          if (back > s) e = back;
        }
        lines.push_back(Line{s, e - s, e});
        s = e;
      }
    }
    lines.push_back(Line{s, pe - s, pe + brk});
    if (pe >= n) break;
    pos = pe + brk;
    if (pos >= n) {
      lines.push_back(Line{n, 0, n});
      break;
    }
  }
  return lines;
}

// A wrapped row has next equal to start + len, so an index there belongs to the following row. An
// index past the end gives the last line.
int LineOf(const std::vector<Line>& lines, int index) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (index < l.next || i + 1 == lines.size()) {
      if (index <= l.start + l.len || index < l.next) return static_cast<int>(i);
    }
  }
  return static_cast<int>(lines.size()) - 1;
}

int PrevPos(const std::string& text, int i) {
  if (i <= 0) return 0;
  if (i >= 2 && At(text, i - 1) == '\n' && At(text, i - 2) == '\r') return i - 2;
  return i - 1;
}

int NextPos(const std::string& text, int i) {
  const int n = static_cast<int>(text.size());
  if (i >= n) return n;
  if (At(text, i) == '\r' && i + 1 < n && At(text, i + 1) == '\n') return i + 2;
  return i + 1;
}

int WordLeft(const std::string& text, int i) {
  while (i > 0 && !IsAlnum1252(At(text, i - 1))) --i;
  while (i > 0 && IsAlnum1252(At(text, i - 1))) --i;
  return i;
}

int WordRight(const std::string& text, int i) {
  const int n = static_cast<int>(text.size());
  while (i < n && IsAlnum1252(At(text, i))) ++i;
  while (i < n && !IsAlnum1252(At(text, i))) ++i;
  return i;
}

// Where no word touches the index, both scans stop at once and the range is empty.
std::pair<int, int> WordAround(const std::string& text, int i) {
  int a = i, b = i;
  while (a > 0 && IsAlnum1252(At(text, a - 1))) --a;
  while (b < static_cast<int>(text.size()) && IsAlnum1252(At(text, b))) ++b;
  return {a, b};
}

MoveResult MoveCaret(const std::string& text, const std::vector<Line>& lines, const Widths& ws,
                     const CaretState& state, Move move, bool shift, bool ctrl, bool multi, int page) {
  const int n = static_cast<int>(text.size());
  const bool selection = state.anchor != state.caret;
  MoveResult r;
  r.caret = state.caret;
  // Sideways moves drop the remembered column.
  r.preferredX = -1;
  switch (move) {
    case Move::Left:
      // A selection collapses to its start, without Shift.
      if (!shift && selection) r.caret = std::min(state.anchor, state.caret);
      else r.caret = ctrl ? WordLeft(text, state.caret) : PrevPos(text, state.caret);
      return r;
    case Move::Right:
      if (!shift && selection) r.caret = std::max(state.anchor, state.caret);
      else r.caret = ctrl ? WordRight(text, state.caret) : NextPos(text, state.caret);
      return r;
    case Move::Home:
      r.caret = multi && !ctrl ? lines[static_cast<size_t>(LineOf(lines, state.caret))].start : 0;
      return r;
    case Move::End:
      if (multi && !ctrl) {
        const Line& l = lines[static_cast<size_t>(LineOf(lines, state.caret))];
        r.caret = l.start + l.len;
      } else {
        r.caret = n;
      }
      return r;
    case Move::Up:
    case Move::Down:
    case Move::PageUp:
    case Move::PageDown:
      break;
  }
  const bool vertical = move == Move::Up || move == Move::Down;
  if (!multi) {
    // A single line: up and down step like left and right, pages do nothing.
    r.preferredX = state.preferredX;
    if (!vertical) r.moves = false;
    else r.caret = move == Move::Up ? PrevPos(text, state.caret) : NextPos(text, state.caret);
    return r;
  }
  // Up and down keep the column the caret started from, through shorter lines.
  const int li = LineOf(lines, state.caret);
  const Line& cur = lines[static_cast<size_t>(li)];
  const int x = state.preferredX >= 0 ? state.preferredX : Measure(ws, text, cur.start, state.caret);
  // A page keeps one line of the old view: 10 visible lines move by 9.
  const int step = vertical ? 1 : std::max(1, page - 1);
  int target = (move == Move::Up || move == Move::PageUp) ? li - step : li + step;
  target = std::clamp(target, 0, static_cast<int>(lines.size()) - 1);
  const Line& l = lines[static_cast<size_t>(target)];
  int to = l.start;
  while (to < l.start + l.len && Measure(ws, text, l.start, to + 1) <= x) ++to;
  r.caret = to;
  r.preferredX = x;
  // The distance after clamping, negative when going up.
  if (!vertical) r.scrollLines = target - li;
  return r;
}

}  // namespace platform::ctl::edit
