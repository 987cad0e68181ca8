// The edit control's text model, apart from its window: measuring with a font's widths,
// breaking the text into lines, and where the caret goes for a key. No window, no device
// context: the control hands in the text, the widths and the room, and applies the answers.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace platform::ctl::edit {

// Additive character widths of a font, so measuring and caret placement agree.
struct Widths {
  std::array<int, 256> w{};
  int height = 16;
  int ascent = 12;
  int avg = 7;
};

int TabWidth(const Widths& ws);  // eight average widths
// Width of text[from, to) drawn from the start of a line (tabs go to the next stop).
int Measure(const Widths& ws, const std::string& text, int from, int to);

struct Line {
  int start;
  int len;   // characters drawn (without the line break)
  int next;  // start of the next line
};

// The lines of a multi-line text: at each CR LF (or lone CR or LF), and with `wrap` also
// where the next word would pass `width` pixels (at a blank, or anywhere in a word longer
// than the line). A text ending in a line break has an empty last line.
std::vector<Line> LayOut(const std::string& text, const Widths& ws, int width, bool wrap);
// The line that holds the character index (an index at a line's end belongs to it).
int LineOf(const std::vector<Line>& lines, int index);

// Steps over a CR LF pair as one character.
int PrevPos(const std::string& text, int i);
int NextPos(const std::string& text, int i);
// To the start of the word before, or after the word and the gap behind it.
int WordLeft(const std::string& text, int i);
int WordRight(const std::string& text, int i);
// The word around an index, as [first, last).
std::pair<int, int> WordAround(const std::string& text, int i);

// A movement key's effect on the caret.
enum class Move { Left, Right, Home, End, Up, Down, PageUp, PageDown };
struct CaretState {
  int anchor = 0, caret = 0;
  int preferredX = -1;  // kept while moving up and down; -1: the caret's own
};
struct MoveResult {
  bool moves = true;  // false: the key does nothing here (a page key in a single line)
  int caret = 0;
  int preferredX = -1;
  int scrollLines = 0;  // page keys scroll the view by as many lines as the caret moved
};
// `lines` and `page` (visible lines) matter for multi-line fields only.
MoveResult MoveCaret(const std::string& text, const std::vector<Line>& lines, const Widths& ws,
                     const CaretState& state, Move move, bool shift, bool ctrl, bool multi, int page);

}  // namespace platform::ctl::edit
