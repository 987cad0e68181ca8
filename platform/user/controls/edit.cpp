// "EDIT": single-line and multi-line edit controls.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "control_util.h"
#include "../look.h"
#include "../system_texts.h"
#include "controls.h"
#include "edit_text.h"

namespace platform::ctl {

// One string for the whole program, shared by reference: PutClipboard writes it, and TakeClipboard
// reads it back only when there is no display backend or the backend reports no clipboard of its
// own.
std::string& ClipboardText() {
  static std::string text;
  return text;
}

namespace {

constexpr int kMargin = 2;
// Applied by ReplaceSelection only; text given at creation or through SetText is not cut to it.
constexpr int kDefaultLimit = 30000;

using edit::Line;
using edit::Measure;
using edit::Widths;

// The anchor is the fixed end of the selection and the caret the moving one, both offsets into
// text from 0 to its size; equal means nothing is selected, and the anchor may lie after the
// caret. The lines are derived from text by Relayout, in multi-line edits only, and must be
// rebuilt after a change of text, font or size before anything looks a line up.
struct EditState : ScrollClient {
  HWND hwnd{};
  std::string text;
  int anchor = 0;
  int caret = 0;
  int limit = kDefaultLimit;
  bool focus = false;
  bool modified = false;
  bool selecting = false;
  // Takes effect only in a single-line edit with ES_PASSWORD; 0 makes such a field show its text.
  char passwordChar = '*';
  HFONT font{};
  // Pixels the text is shifted to the left; 0 while lines wrap.
  int scrollX = 0;
  VScroll vs;
  std::vector<Line> lines;
  int preferredX = -1;  // kept while moving up and down
  // One level of undo: the text and selection before the last change. Typing a run of
  // characters is one change; undoing twice gives the change back.
  bool canUndo = false;
  std::string undoText;
  int undoAnchor = 0, undoCaret = 0;
  bool typingRun = false;  // the last change typed a character at the caret

  VScroll& Scroll() override { return vs; }
  void ScrollTo(int pos) override;
};

// Entries appear in WM_NCCREATE and go in WM_NCDESTROY. Each state is a heap object of its own, so
// the pointer handed to RegisterScrollClient stays good when the table grows.
StateTable<EditState> g_edits;

DWORD StyleOf(HWND w) { return Style(w); }
bool Multi(HWND w) { return (StyleOf(w) & ES_MULTILINE) != 0; }
bool ReadOnly(HWND w) { return (StyleOf(w) & ES_READONLY) != 0; }
// Decides whether placeholders are shown. Copy, Cut and OfferSelected test ES_PASSWORD as well, so
// a field whose passwordChar is 0 shows its text but still does not give it away.
bool Password(HWND w, const EditState& s) {
  return !Multi(w) && (StyleOf(w) & ES_PASSWORD) && s.passwordChar != 0;
}

// Keyed by the font's description, not its handle: a freed handle comes back for
// another font.
const Widths& WidthsFor(HDC dc, HFONT font) {
  // Entries are never removed, and a map does not move its elements when it grows, so FontDC can
  // keep a pointer to the returned widths.
  static std::map<std::string, Widths> cache;
  LOGFONT lf{};
  GetObject(font, sizeof lf, &lf);
  // The raw bytes of the description are the key. The structure is zeroed first, so bytes
  // GetObject leaves alone compare equal.
  std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Widths ws;
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    SIZE sz{0, 0};
    GetTextExtentPoint(dc, &ch, 1, &sz);
    ws.w[static_cast<size_t>(c)] = sz.cx;
  }
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // A height of 0 would make VisibleLines and HitTest divide by zero, hence the fallback.
  ws.height = tm.tmHeight > 0 ? tm.tmHeight : 16;
  ws.ascent = tm.tmAscent;
  ws.avg = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 7;
  return cache.emplace(key, ws).first->second;
}

// A context on the control with its font selected.
class FontDC {
 public:
  // The font stays selected for the object's lifetime, and the destructor puts the old one back
  // before releasing the context. A null font is measured and drawn as the system font.
  FontDC(HWND w, HFONT font) : w_(w), dc_(GetDC(w)) {
    old_ = SelectObject(dc_, FontOrSystem(font));
    widths_ = &WidthsFor(dc_, FontOrSystem(font));
  }
  ~FontDC() {
    SelectObject(dc_, old_);
    ReleaseDC(w_, dc_);
  }
  HDC dc() const { return dc_; }
  const Widths& widths() const { return *widths_; }

 private:
  HWND w_;
  HDC dc_;
  HFONT old_;
  const Widths* widths_;
};

// One placeholder stands for each character, so an offset into the text is also an offset into
// what is shown, and the caret, selection and hit tests need no conversion.
std::string DisplayText(HWND w, const EditState& s) {
  if (Password(w, s)) return std::string(s.text.size(), s.passwordChar);
  return s.text;
}

// The area the text is laid out in, in client coordinates. A single line is centred vertically: in
// an interior 30 high, a font 16 high starts (30 - 16) / 2 = 7 lower, and a font taller than the
// interior starts at its top. The width never goes below 0.
RECT FormatRect(HWND w, const EditState& s, const Widths& ws) {
  RECT client{};
  GetClientRect(w, &client);
  RECT r = look::FieldInterior(client, (StyleOf(w) & WS_BORDER) != 0);
  r.left += kMargin;
  r.right -= kMargin;
  if (Multi(w)) {
    r.top += 1;
  } else {
    int h = r.bottom - r.top;
    r.top += std::max(0, (h - ws.height) / 2);
  }
  if (r.right < r.left) r.right = r.left;
  (void)s;
  return r;
}

// Counts whole lines only: with 97 pixels below the top of the text and a height of 16, it gives
// 6. The minimum of 1 keeps the page usable in a very low control.
int VisibleLines(HWND w, const EditState& s, const Widths& ws) {
  RECT client{};
  GetClientRect(w, &client);
  RECT fr = FormatRect(w, s, ws);
  return std::max(1, (client.bottom - fr.top) / ws.height);
}

// A multi-line edit wraps unless it may scroll sideways, so ES_AUTOHSCROLL is what turns wrapping
// off.
bool WordWrap(HWND w) { return Multi(w) && !(StyleOf(w) & ES_AUTOHSCROLL); }

int LineOf(const EditState& s, int index) { return edit::LineOf(s.lines, index); }

// Rebuilds the lines and the scroll range from the text; a single-line edit keeps no lines. With
// 20 lines and 6 visible, maxPos is 14, and a position left beyond it after text was deleted is
// pulled back.
void Relayout(HWND w, EditState& s, const Widths& ws) {
  if (!Multi(w)) return;
  RECT fr = FormatRect(w, s, ws);
  s.lines = edit::LayOut(s.text, ws, fr.right - fr.left, WordWrap(w));
  int visible = VisibleLines(w, s, ws);
  s.vs.page = visible;
  s.vs.maxPos = std::max(0, static_cast<int>(s.lines.size()) - visible);
  s.vs.pos = std::clamp(s.vs.pos, 0, s.vs.maxPos);
}

// Client coordinates of the caret's top. They can lie outside the control when the view was
// scrolled away from the caret. In a multi-line edit the lines must match the text.
POINT CaretPoint(HWND w, const EditState& s, const Widths& ws) {
  RECT fr = FormatRect(w, s, ws);
  if (!Multi(w)) {
    std::string d = DisplayText(w, s);
    return POINT{fr.left + Measure(ws, d, 0, s.caret) - s.scrollX, fr.top};
  }
  int li = LineOf(s, s.caret);
  const Line& l = s.lines[static_cast<size_t>(li)];
  return POINT{fr.left + Measure(ws, s.text, l.start, s.caret) - s.scrollX,
               fr.top + (li - s.vs.pos) * ws.height};
}

// The caret is drawn with the text (a steady bar), so a move only asks for a repaint.
void PlaceCaret(HWND w, EditState& s, const Widths& ws) {
  (void)ws;
  if (s.focus) InvalidateRect(w, nullptr, FALSE);
}

// Scrolls no further than needed vertically, but by an extra third of the width sideways, so that
// typing at the edge does not scroll at every character. Relies on the lines and page set by
// Relayout.
void EnsureCaretVisible(HWND w, EditState& s, const Widths& ws) {
  RECT fr = FormatRect(w, s, ws);
  int width = fr.right - fr.left;
  int cx;
  if (!Multi(w)) {
    cx = Measure(ws, DisplayText(w, s), 0, s.caret);
  } else {
    int li = LineOf(s, s.caret);
    const Line& l = s.lines[static_cast<size_t>(li)];
    cx = Measure(ws, s.text, l.start, s.caret);
    if (li < s.vs.pos) s.vs.pos = li;
    if (li >= s.vs.pos + s.vs.page) s.vs.pos = li - s.vs.page + 1;
    s.vs.pos = std::clamp(s.vs.pos, 0, std::max(s.vs.maxPos, s.vs.pos));
  }
  if (Multi(w) && WordWrap(w)) {
    s.scrollX = 0;
  } else if (cx - s.scrollX > width - 1) {
    // With a width of 90, no scroll and the caret at 100, scrollX becomes 100 - 90 + 1 + 30 = 41,
    // which puts the caret at 59.
    s.scrollX = cx - width + 1 + width / 3;
  } else if (cx < s.scrollX) {
    // With a width of 90, scrollX 60 and the caret at 50, scrollX becomes 20 and the caret shows
    // at 30.
    s.scrollX = std::max(0, cx - width / 3);
  }
  if (s.scrollX < 0) s.scrollX = 0;
}

void UpdateBar(HWND w, EditState& s) {
  (void)s;
  if (Multi(w) && (StyleOf(w) & WS_VSCROLL)) UpdateScrollBar(w, true);
}

// The window record keeps a copy of the text for listings; a password edit lists its
// placeholders only.
void SyncWindowText(HWND w, const EditState& s) {
  std::string shown = DisplayText(w, s);
  // Goes straight to DefWindowProc. Sent to the control itself, WM_SETTEXT would run SetText,
  // which drops the undo text and selection and calls this function again.
  DefWindowProc(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

// To be called after each change of text, font or size. The order matters: Relayout sets the lines
// and page that EnsureCaretVisible reads, and the bar is updated last from the final position.
void Refresh(HWND w, EditState& s) {
  FontDC fdc(w, s.font);
  Relayout(w, s, fdc.widths());
  EnsureCaretVisible(w, s, fdc.widths());
  InvalidateRect(w, nullptr, TRUE);
  PlaceCaret(w, s, fdc.widths());
  UpdateBar(w, s);
}

int SelMin(const EditState& s) { return std::min(s.anchor, s.caret); }
int SelMax(const EditState& s) { return std::max(s.anchor, s.caret); }

// Upper case wins when both styles are set. The length does not change, so offsets stay valid.
std::string ConvertCase(HWND w, std::string t) {
  DWORD st = StyleOf(w);
  if (st & ES_UPPERCASE)
    for (char& c : t) c = static_cast<char>(ToUpper1252(static_cast<BYTE>(c)));
  else if (st & ES_LOWERCASE)
    for (char& c : t) c = static_cast<char>(ToLower1252(static_cast<BYTE>(c)));
  return t;
}

// Line breaks as the control stores them: CR LF in a multi-line edit, none in a single one.
std::string NormalizeBreaks(HWND w, const std::string& in) {
  std::string out;
  // Only the part before the first break is kept: "ab\r\ncd" becomes "ab". SetText differs: it
  // drops the break characters and joins the rest to "abcd".
  if (!Multi(w)) {
    for (char c : in) {
      if (c == '\r' || c == '\n') break;
      out.push_back(c);
    }
    return out;
  }
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '\r') {
      out += "\r\n";
      // The LF of a pair belongs to the break just written; without the skip, CR LF would become
      // two breaks.
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Tells whether the text can be shown without scrolling. A style that allows scrolling in the
// edit's direction accepts any length; otherwise a single line must fit the width and a multi-line
// text the visible lines.
bool Fits(HWND w, EditState& s, const std::string& candidate, const Widths& ws) {
  RECT fr = FormatRect(w, s, ws);
  if (!Multi(w)) {
    if (StyleOf(w) & ES_AUTOHSCROLL) return true;
    std::string d = Password(w, s) ? std::string(candidate.size(), s.passwordChar) : candidate;
    // The last pixel column is left for the caret, which is one pixel wide, matching the width - 1
    // in EnsureCaretVisible.
    return Measure(ws, d, 0, static_cast<int>(d.size())) <= fr.right - fr.left - 1;
  }
  if (StyleOf(w) & ES_AUTOVSCROLL) return true;
  auto lines = edit::LayOut(candidate, ws, fr.right - fr.left, WordWrap(w));
  return static_cast<int>(lines.size()) <= VisibleLines(w, s, ws);
}

// Replaces the selection. Answers false when nothing could be inserted. `typed`: one
// character typed, which joins a run of typing for undo.
bool ReplaceSelection(HWND w, EditState& s, std::string insert, bool notify, bool typed = false) {
  // Breaks are normalized before anything is counted, so a line break uses two characters of the
  // limit.
  insert = ConvertCase(w, NormalizeBreaks(w, insert));
  const bool wanted = !insert.empty();
  int a = SelMin(s), b = SelMax(s);
  // What remains once the selection is gone. With 10 characters, 4 of them selected and a limit of
  // 8, keep is 6 and at most 2 characters go in.
  int keep = static_cast<int>(s.text.size()) - (b - a);
  if (keep + static_cast<int>(insert.size()) > s.limit) {
    int room = std::max(0, s.limit - keep);
    insert.resize(static_cast<size_t>(room));
    if (insert.size() > 1 && insert.back() == '\r') insert.pop_back();
  }
  std::string candidate;
  {
    FontDC fdc(w, s.font);
    for (;;) {
      candidate = s.text.substr(0, static_cast<size_t>(a)) + insert + s.text.substr(static_cast<size_t>(b));
      if (Fits(w, s, candidate, fdc.widths()) || insert.empty()) break;
      // Takes characters off the end until the rest fits, both halves of a break together:
      // "ab\r\n" loses the LF, then the CR, and is tried again as "ab".
      insert.pop_back();
      if (!insert.empty() && insert.back() == '\r') insert.pop_back();
    }
    // The text would stay as it is, so the undo record is left untouched. EN_MAXTEXT is sent only
    // when there was something to insert.
    if (insert.empty() && a == b) {
      if (notify && wanted) Notify(w, EN_MAXTEXT);
      return false;
    }
    if (!Fits(w, s, candidate, fdc.widths())) {
      if (notify) Notify(w, EN_MAXTEXT);
      return false;
    }
  }
  // Typing "abc" records the text once, before the "a", so a single undo removes all three. Typing
  // over a selection starts a new record, since it also removes text.
  const bool joinsRun = typed && s.typingRun && a == b && s.canUndo;
  if (!joinsRun) {
    s.undoText = s.text;
    s.undoAnchor = s.anchor;
    s.undoCaret = s.caret;
    s.canUndo = true;
  }
  s.typingRun = typed;
  s.text = candidate;
  s.anchor = s.caret = a + static_cast<int>(insert.size());
  s.modified = true;
  s.preferredX = -1;
  SyncWindowText(w, s);
  // EN_UPDATE goes out before the repaint and EN_CHANGE after it, when the new text is already on
  // the screen. Both come after text, selection and window text agree, so a parent asking for the
  // text gets the new one.
  if (notify) Notify(w, EN_UPDATE);
  Refresh(w, s);
  UpdateWindow(w);
  if (notify) Notify(w, EN_CHANGE);
  return true;
}

// Puts back the text before the last change; what it replaces can be put back in turn.
bool Undo(HWND w, EditState& s) {
  if (!s.canUndo || ReadOnly(w)) return false;
  std::swap(s.text, s.undoText);
  // Copied first, because the next two lines overwrite them with the present selection, which a
  // second undo brings back. canUndo stays set for the same reason.
  const int anchor = s.undoAnchor, caret = s.undoCaret;
  s.undoAnchor = s.anchor;
  s.undoCaret = s.caret;
  const int n = static_cast<int>(s.text.size());
  s.anchor = std::clamp(anchor, 0, n);
  s.caret = std::clamp(caret, 0, n);
  // Otherwise the next typed character would join the old run and leave no record of the text just
  // restored.
  s.typingRun = false;
  s.modified = true;
  s.preferredX = -1;
  SyncWindowText(w, s);
  Notify(w, EN_UPDATE);
  Refresh(w, s);
  UpdateWindow(w);
  Notify(w, EN_CHANGE);
  return true;
}

void OfferSelected(HWND w, const EditState& s);

// The common path for moving the caret or selection without changing text: it clamps both ends,
// offers the text and scrolls the caret into view. It leaves preferredX alone, so callers reset or
// set it themselves.
void SetSelection(HWND w, EditState& s, int anchor, int caret) {
  s.typingRun = false;  // typing elsewhere is a change of its own
  int n = static_cast<int>(s.text.size());
  s.anchor = std::clamp(anchor, 0, n);
  s.caret = std::clamp(caret, 0, n);
  if (!s.selecting) OfferSelected(w, s);  // a drag offers its text once the button is up
  FontDC fdc(w, s.font);
  EnsureCaretVisible(w, s, fdc.widths());
  InvalidateRect(w, nullptr, FALSE);
  PlaceCaret(w, s, fdc.widths());
  UpdateBar(w, s);
}

// Moves the view only. The caret keeps its place in the text and may end up out of sight until the
// next SetSelection or Refresh.
void EditState::ScrollTo(int pos) {
  vs.pos = std::clamp(pos, 0, vs.maxPos);
  InvalidateRect(hwnd, nullptr, TRUE);
  FontDC fdc(hwnd, font);
  PlaceCaret(hwnd, *this, fdc.widths());
  UpdateBar(hwnd, *this);
}

// Gives the offset of the character boundary nearest to a client point. Points beyond the text
// resolve to its nearest line and to that line's start or end.
int HitTest(HWND w, EditState& s, int x, int y) {
  FontDC fdc(w, s.font);
  const Widths& ws = fdc.widths();
  RECT fr = FormatRect(w, s, ws);
  int from = 0, to = static_cast<int>(s.text.size());
  std::string d = DisplayText(w, s);
  const std::string* src = &d;
  if (Multi(w)) {
    int li = s.vs.pos + (y - fr.top) / ws.height;
    // Integer division rounds towards zero, so a point 5 pixels above the text would count as the
    // first visible line. Taking the line before it lets a drag past the top edge scroll up.
    if (y < fr.top) li = s.vs.pos - 1;
    li = std::clamp(li, 0, static_cast<int>(s.lines.size()) - 1);
    from = s.lines[static_cast<size_t>(li)].start;
    // The length leaves out the line break, so a click past the end of a line lands before its
    // break.
    to = from + s.lines[static_cast<size_t>(li)].len;
    src = &s.text;
  }
  int target = x - fr.left + s.scrollX;
  int best = from;
  for (int i = from; i <= to; ++i) {
    int wpx = Measure(ws, *src, from, i);
    if (wpx > target) {
      int prev = Measure(ws, *src, from, i - 1);
      // With boundaries at 8 and 16, a target of 11 is 3 from the first and 5 from the second and
      // picks the first; the midpoint 12 picks the second.
      best = (target - prev < wpx - target) ? i - 1 : i;
      // A target left of the line stops the loop at its first step, where i - 1 would lie before
      // the line.
      return std::max(best, from);
    }
    best = i;
  }
  return best;
}

void Copy(HWND w, EditState& s) {
  if (Password(w, s) || StyleOf(w) & ES_PASSWORD) return;  // a password never leaves the field
  if (SelMin(s) == SelMax(s)) return;
  PutClipboard(s.text.substr(static_cast<size_t>(SelMin(s)), static_cast<size_t>(SelMax(s) - SelMin(s))));
}

// A read-only field refuses before Copy, so a cut there does not touch the clipboard either.
void Cut(HWND w, EditState& s) {
  if (StyleOf(w) & ES_PASSWORD || ReadOnly(w) || SelMin(s) == SelMax(s)) return;
  Copy(w, s);
  ReplaceSelection(w, s, "", true);
}

// The selected text as the desktop's selection, as other programs there offer theirs; a
// password never leaves the field.
void OfferSelected(HWND w, const EditState& s) {
  if (Password(w, s) || StyleOf(w) & ES_PASSWORD || SelMin(s) == SelMax(s)) return;
  OfferSelection(s.text.substr(static_cast<size_t>(SelMin(s)), static_cast<size_t>(SelMax(s) - SelMin(s))));
}

void Paste(HWND w, EditState& s, PasteFrom from = PasteFrom::Clipboard) {
  if (ReadOnly(w)) return;
  std::string text, refused;
  if (!TakeClipboard(text, refused, from)) {
    // A character the field cannot hold: nothing of it goes in, and the user learns which.
    std::string message = SystemString(SystemText::PasteRefused);
    // Plain replacement rather than formatting: other percent signs stay as they are, and a
    // message without the mark is shown unchanged.
    if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, refused);
    MessageBox(GetParent(w) ? GetParent(w) : w, message.c_str(), SystemString(SystemText::PasteCaption),
               MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Replacing with an empty text would delete the selection, so an empty clipboard must stop here.
  if (text.empty()) return;
  ReplaceSelection(w, s, text, true);
}

// With nothing selected, the anchor is moved over the neighbouring character and the result
// deleted as a selection. The undo record therefore holds that selection, and undoing brings the
// character back selected.
void DeleteKey(HWND w, EditState& s, bool backspace) {
  if (ReadOnly(w)) return;
  if (s.anchor == s.caret) {
    if (backspace) {
      if (s.caret == 0) return;
      s.anchor = edit::PrevPos(s.text, s.caret);
    } else {
      if (s.caret >= static_cast<int>(s.text.size())) return;
      s.anchor = edit::NextPos(s.text, s.caret);
    }
  }
  ReplaceSelection(w, s, "", true);
}

void MoveCaret(HWND w, EditState& s, int to, bool extend) {
  if (extend)
    SetSelection(w, s, s.anchor, to);
  else
    SetSelection(w, s, to, to);
}

void KeyDown(HWND w, EditState& s, UINT vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool multi = Multi(w);
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      static const std::pair<UINT, edit::Move> kMoves[] = {
          {VK_LEFT, edit::Move::Left}, {VK_RIGHT, edit::Move::Right}, {VK_HOME, edit::Move::Home},
          {VK_END, edit::Move::End},   {VK_UP, edit::Move::Up},       {VK_DOWN, edit::Move::Down},
          {VK_PRIOR, edit::Move::PageUp}, {VK_NEXT, edit::Move::PageDown}};
      edit::Move move = edit::Move::Left;
      for (const auto& [key, m] : kMoves)
        if (key == vk) move = m;
      FontDC fdc(w, s.font);
      const edit::MoveResult r = edit::MoveCaret(s.text, s.lines, fdc.widths(),
                                                 edit::CaretState{s.anchor, s.caret, s.preferredX}, move,
                                                 shift, ctrl, multi, s.vs.page);
      if (!r.moves) break;
      // The view moves first. EnsureCaretVisible, reached through MoveCaret, then scrolls further
      // only if the caret is still outside it.
      if (r.scrollLines) s.vs.pos = std::clamp(s.vs.pos + r.scrollLines, 0, s.vs.maxPos);
      MoveCaret(w, s, r.caret, shift);
      // Carries the column from one vertical move to the next; edits and mouse clicks set it back
      // to -1.
      s.preferredX = r.preferredX;
      break;
    }
    case VK_DELETE:
      if (shift) Cut(w, s);
      else DeleteKey(w, s, false);
      break;
    case VK_INSERT:
      if (ctrl) Copy(w, s);
      else if (shift) Paste(w, s);
      break;
    default:
      break;
  }
}

// Ctrl with a letter arrives as the letter's place in the alphabet: Ctrl+C as 3, Ctrl+V as 0x16,
// which is 22.
void Char(HWND w, EditState& s, BYTE ch) {
  switch (ch) {
    case 8: DeleteKey(w, s, true); return;
    case 3: Copy(w, s); return;
    case 0x16: Paste(w, s); return;
    case 0x18: Cut(w, s); return;
    case 1: SetSelection(w, s, 0, static_cast<int>(s.text.size())); return;
    case 0x1A: Undo(w, s); return;  // Ctrl+Z
    case '\r':
    case '\n':
      // Not passed as typed, so a line break ends the run of typing and is an undo step of its
      // own.
      if (Multi(w) && !ReadOnly(w)) ReplaceSelection(w, s, "\r\n", true);
      return;
    case '\t':
      if (Multi(w) && !ReadOnly(w)) ReplaceSelection(w, s, "\t", true);
      return;
    default:
      break;
  }
  // Drops the remaining control codes. The byte is unsigned, so the upper half of the character
  // set passes.
  if (ch < 0x20 || ch == 0x7F) return;
  if (ReadOnly(w)) return;
  ReplaceSelection(w, s, std::string(1, static_cast<char>(ch)), true, true);
}

void DrawRun(HDC dc, const Widths& ws, const std::string& text, int lineStart, int from, int to,
             int x0, int y) {
  // Draws text[from, to) of a line that starts at lineStart, tabs expanded.
  int seg = from;
  // Runs one step past the last character so that the final piece is drawn too; a tab ends a piece
  // and is not drawn itself.
  for (int i = from; i <= to; ++i) {
    if (i == to || text[static_cast<size_t>(i)] == '\t') {
      if (i > seg) {
        // Measured from the start of the line rather than of the piece, because the width of a tab
        // depends on where in the line it stands.
        int x = x0 + Measure(ws, text, lineStart, seg);
        TextOut(dc, x, y, text.c_str() + seg, i - seg);
      }
      seg = i + 1;
    }
  }
}

void PaintLine(HDC dc, const Widths& ws, const std::string& text, int start, int len, int x0, int y,
               int selA, int selB, bool showSel, COLORREF fg, COLORREF selFg, HBRUSH selBrush) {
  // Draws up to three runs: before, inside and after the selection. For a line from 10 to 20 and a
  // selection from 15 to 30, a is 15 and b is 20. A hidden selection sets both to the end, so the
  // first run draws the whole line.
  int end = start + len;
  int a = showSel ? std::clamp(selA, start, end) : end;
  int b = showSel ? std::clamp(selB, start, end) : end;
  SetTextColor(dc, fg);
  DrawRun(dc, ws, text, start, start, a, x0, y);
  if (b > a) {
    RECT hr{x0 + Measure(ws, text, start, a), y, x0 + Measure(ws, text, start, b), y + ws.height};
    FillRect(dc, &hr, selBrush);
    SetTextColor(dc, selFg);
    DrawRun(dc, ws, text, start, a, b, x0, y);
  }
  SetTextColor(dc, fg);
  DrawRun(dc, ws, text, start, b, end, x0, y);
}

void Paint(HWND w, EditState& s) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(w, &ps);
  HFONT font = FontOrSystem(s.font);
  HFONT old = SelectObject(dc, font);
  const Widths& ws = WidthsFor(dc, font);
  RECT client{};
  GetClientRect(w, &client);
  HBRUSH bg = ControlBrush(w, dc, CTLCOLOR_EDIT);
  // Read after ControlBrush, since the parent may have chosen the text colour there; a disabled
  // control overrides it.
  COLORREF fg = GetTextColor(dc);
  if (!IsWindowEnabled(w)) fg = GetSysColor(COLOR_GRAYTEXT);
  FillRect(dc, &client, bg);
  look::FieldShadow(dc, client, (StyleOf(w) & WS_BORDER) != 0);
  RECT fr = FormatRect(w, s, ws);
  // Keeps scrolled text off the border, while leaving one pixel of the margin on each side.
  RECT clip{fr.left - kMargin + 1, client.top, fr.right + kMargin - 1, client.bottom};
  SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  SetBkMode(dc, TRANSPARENT);
  bool showSel = s.focus || (StyleOf(w) & ES_NOHIDESEL);
  HBRUSH selBrush = SysBrush(COLOR_HIGHLIGHT);
  COLORREF selFg = GetSysColor(COLOR_HIGHLIGHTTEXT);
  if (!Multi(w)) {
    std::string d = DisplayText(w, s);
    PaintLine(dc, ws, d, 0, static_cast<int>(d.size()), fr.left - s.scrollX, fr.top, SelMin(s),
              SelMax(s), showSel, fg, selFg, selBrush);
  } else {
    // One line more than the page, for a last line that is only partly visible.
    int last = std::min(static_cast<int>(s.lines.size()), s.vs.pos + s.vs.page + 1);
    for (int li = s.vs.pos; li < last; ++li) {
      const Line& l = s.lines[static_cast<size_t>(li)];
      int y = fr.top + (li - s.vs.pos) * ws.height;
      PaintLine(dc, ws, s.text, l.start, l.len, fr.left - s.scrollX, y, SelMin(s), SelMax(s),
                showSel, fg, selFg, selBrush);
      // A selected line break shows as a little highlighted box.
      if (showSel && l.next > l.start + l.len && SelMin(s) <= l.start + l.len &&
          SelMax(s) >= l.next) {
        int x = fr.left - s.scrollX + Measure(ws, s.text, l.start, l.start + l.len);
        RECT br{x, y, x + ws.avg / 2 + 1, y + ws.height};
        FillRect(dc, &br, selBrush);
      }
    }
  }
  if (s.focus && IsWindowEnabled(w)) {
    POINT cp = CaretPoint(w, s, ws);
    RECT caret{cp.x, cp.y, cp.x + 1, cp.y + ws.height};
    FillRect(dc, &caret, ColorBrush(GetSysColor(COLOR_WINDOWTEXT)));
  }
  RestoreDC(dc, -1);
  SelectObject(dc, old);
  EndPaint(w, &ps);
}

// Replaces everything from the program's side: caret to the start, view to the top, undo and the
// modified mark cleared. A null text counts as empty. The parent is notified as for an edit.
void SetText(HWND w, EditState& s, const char* text) {
  std::string t = text ? text : "";
  if (!Multi(w)) {
    std::string flat;
    for (char c : t)
      if (c != '\r' && c != '\n') flat.push_back(c);
    t = flat;
  }
  s.text = ConvertCase(w, t);
  s.canUndo = false;  // a new text is no change to undo
  s.typingRun = false;
  s.anchor = s.caret = 0;
  s.scrollX = 0;
  s.vs.pos = 0;
  s.modified = false;
  s.preferredX = -1;
  SyncWindowText(w, s);
  Notify(w, EN_UPDATE);
  Refresh(w, s);
  Notify(w, EN_CHANGE);
}

LRESULT EditProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      EditState& s = g_edits.Get(w);
      s.hwnd = w;
      if (Multi(w)) RegisterScrollClient(w, &s);
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      // Only stored here; the window text and the layout follow in WM_CREATE, and the parent is
      // not notified.
      if (cs && cs->lpszName) s.text = ConvertCase(w, NormalizeBreaks(w, cs->lpszName));
      break;
    }
    case WM_CREATE: {
      EditState& s = g_edits.Get(w);
      SyncWindowText(w, s);
      Refresh(w, s);
      return 0;
    }
    case WM_NCDESTROY:
      // Unregistered first, because the scroll bar code holds a pointer to the state that Erase
      // destroys.
      UnregisterScrollClient(w);
      g_edits.Erase(w);
      break;
    default:
      break;
  }
  // Null before WM_NCCREATE and again once WM_NCDESTROY has erased the state; such messages get
  // the default handling.
  EditState* sp = g_edits.Find(w);
  if (!sp) return DefWindowProc(w, msg, wParam, lParam);
  EditState& s = *sp;
  if (HandleScrollTracking(w, msg, lParam)) return 0;
  switch (msg) {
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // The message being asked about, which may be null. Enter is claimed only with
      // ES_WANTRETURN; otherwise the dialog keeps it for its default button.
      auto* m = reinterpret_cast<MSG*>(lParam);
      if (Multi(w) && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN &&
          (StyleOf(w) & ES_WANTRETURN))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself; erasing here as well would flicker.
      return 1;
    case WM_PAINT:
      Paint(w, s);
      return 0;
    case WM_SIZE:
      Refresh(w, s);
      return 0;
    case WM_SETFONT:
      s.font = HFONT(wParam);
      Refresh(w, s);
      return 0;
    case WM_GETFONT:
      return WORD(s.font);
    case WM_SETTEXT:
      SetText(w, s, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lParam);
      int size = static_cast<int>(wParam);
      if (!buf || size <= 0) return 0;
      // The size includes the terminator: with a size of 5, "abcdefg" gives "abcd" and the answer
      // 4.
      int n = std::min(static_cast<int>(s.text.size()), size - 1);
      std::copy(s.text.begin(), s.text.begin() + n, buf);
      buf[n] = '\0';
      return n;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s.text.size());
    case WM_ENABLE:
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS: {
      s.focus = true;
      InvalidateRect(w, nullptr, FALSE);
      Notify(w, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      s.focus = false;
      s.selecting = false;
      InvalidateRect(w, nullptr, FALSE);
      Notify(w, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != w) SetFocus(w);
      int at = HitTest(w, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      s.preferredX = -1;
      if (wParam & MK_SHIFT) SetSelection(w, s, s.anchor, at);
      else SetSelection(w, s, at, at);
      s.selecting = true;
      // Keeps the mouse messages coming when a drag leaves the control.
      SetCapture(w);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.selecting) {
        int at = HitTest(w, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // Skipping an unchanged position saves a repaint for each small movement. Over a line
        // outside the view, SetSelection scrolls to it.
        if (at != s.caret) SetSelection(w, s, s.anchor, at);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.selecting) {
        s.selecting = false;
        ReleaseCapture();
        OfferSelected(w, s);
      }
      return 0;
    case WM_MBUTTONDOWN: {
      // The desktop's selection goes in where the pointer is, as in other programs there.
      if (ReadOnly(w)) return 0;
      if (GetFocus() != w) SetFocus(w);
      const int at = HitTest(w, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // Collapses the selection first, so the paste inserts instead of replacing. An empty
      // selection is not offered, so this step does not displace the desktop's selection before it
      // is read.
      SetSelection(w, s, at, at);
      Paste(w, s, PasteFrom::Selection);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      int at = HitTest(w, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // A password's characters are not shown, so neither are its words.
      const std::pair<int, int> word = Password(w, s) ? std::pair<int, int>{at, at} : edit::WordAround(s.text, at);
      SetSelection(w, s, word.first, word.second);
      return 0;
    }
    case WM_CANCELMODE:
      if (s.selecting) {
        s.selecting = false;
        // Another window may have taken the capture meanwhile; it is not released on its behalf.
        if (GetCapture() == w) ReleaseCapture();
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (Multi(w)) {
        int notches = static_cast<int16_t>(wParam) / 120;
        // A delta below 120 still counts as one notch: 40 / 120 is 0 and becomes 1, which scrolls
        // three lines up.
        if (notches == 0) notches = static_cast<int16_t>(wParam) > 0 ? 1 : -1;
        s.ScrollTo(s.vs.pos - notches * 3);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      KeyDown(w, s, wParam);
      return 0;
    case WM_CHAR:
      Char(w, s, static_cast<BYTE>(wParam));
      return 0;
    case WM_CUT: Cut(w, s); return 0;
    case WM_COPY: Copy(w, s); return 0;
    case WM_PASTE: Paste(w, s); return 0;
    case WM_CLEAR:
      if (!ReadOnly(w) && s.anchor != s.caret) ReplaceSelection(w, s, "", true);
      return 0;
    case WM_UNDO:
    case EM_UNDO:
      return Undo(w, s) ? TRUE : FALSE;
    case EM_CANUNDO:
      return s.canUndo && !ReadOnly(w) ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
      s.canUndo = false;
      s.typingRun = false;
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+Backspace undoes, as Ctrl+Z does; its character is swallowed below.
      if (wParam == VK_BACK) {
        Undo(w, s);
        return 0;
      }
      break;
    case WM_SYSCHAR:
      if (wParam == VK_BACK) return 0;
      break;
    case EM_GETSEL:
      return MAKELONG(static_cast<WORD>(SelMin(s)), static_cast<WORD>(SelMax(s)));
    case EM_SETSEL: {
      WORD start = LOWORD(lParam), end = HIWORD(lParam);
      int n = static_cast<int>(s.text.size());
      // 0xFFFF as the start removes the selection and leaves the caret; as the end it means the
      // end of the text. So 0 and 0xFFFF select everything, with the caret last.
      if (start == 0xFFFF) {
        SetSelection(w, s, s.caret, s.caret);
        return 0;
      }
      int a = std::min<int>(start, n);
      int b = end == 0xFFFF ? n : std::min<int>(end, n);
      SetSelection(w, s, a, b);
      return 0;
    }
    case EM_LIMITTEXT:
      // 0 asks for the largest limit. Text already longer than a new limit is kept.
      s.limit = wParam == 0 ? 0xFFFF : wParam;
      return 0;
    case EM_SETREADONLY: {
      DWORD st = StyleOf(w);
      // The style bit is the only record of this state; ReadOnly reads it afresh at each call.
      st = wParam ? (st | ES_READONLY) : (st & ~ES_READONLY);
      SetWindowLong(w, GWL_STYLE, static_cast<LONG>(st));
      InvalidateRect(w, nullptr, TRUE);
      return TRUE;
    }
    case EM_REPLACESEL:
      // ReadOnly is not tested: the style holds back the user's editing, while the program can
      // still change the text.
      ReplaceSelection(w, s, lParam ? reinterpret_cast<LPCSTR>(lParam) : "", true);
      return 0;
    case EM_GETMODIFY:
      return s.modified ? 1 : 0;
    case EM_SETMODIFY:
      s.modified = wParam != 0;
      return 0;
    case EM_SETPASSWORDCHAR:
      s.passwordChar = static_cast<char>(wParam);
      SyncWindowText(w, s);
      // The placeholder's width may differ, so the scroll position must be worked out again.
      Refresh(w, s);
      return 0;
    case EM_GETPASSWORDCHAR:
      return static_cast<BYTE>(s.passwordChar);
    case EM_GETLINECOUNT:
      return Multi(w) ? static_cast<LRESULT>(s.lines.size()) : 1;
    case EM_GETFIRSTVISIBLELINE:
      return Multi(w) ? s.vs.pos : 0;
    case EM_LINEFROMCHAR: {
      if (!Multi(w)) return 0;
      // -1 asks for the line where the selection starts; an index past the text counts as its end.
      int idx = static_cast<int16_t>(wParam) < 0 ? SelMin(s) : static_cast<int>(wParam);
      return LineOf(s, std::min(idx, static_cast<int>(s.text.size())));
    }
    case EM_LINEINDEX: {
      if (!Multi(w)) return 0;
      int line = static_cast<int16_t>(wParam) < 0 ? LineOf(s, s.caret) : static_cast<int>(wParam);
      if (line >= static_cast<int>(s.lines.size())) return -1;
      return s.lines[static_cast<size_t>(line)].start;
    }
    case EM_LINELENGTH: {
      if (!Multi(w)) return static_cast<LRESULT>(s.text.size());
      // Takes a character index, not a line number; -1 means the caret's line. The length leaves
      // out the break.
      int idx = static_cast<int16_t>(wParam) < 0 ? s.caret : static_cast<int>(wParam);
      return s.lines[static_cast<size_t>(LineOf(s, std::min(idx, static_cast<int>(s.text.size()))))].len;
    }
    case EM_GETLINE: {
      auto* buf = reinterpret_cast<char*>(lParam);
      if (!buf) return 0;
      WORD size = 0;
      // The caller passes the buffer's size in its first two bytes, which the copy below
      // overwrites, so it is read first. Copying bytes avoids relying on the buffer's alignment.
      std::copy(buf, buf + 2, reinterpret_cast<char*>(&size));
      int line = Multi(w) ? static_cast<int>(wParam) : 0;
      int start = 0, len = static_cast<int>(s.text.size());
      if (Multi(w)) {
        if (line >= static_cast<int>(s.lines.size())) return 0;
        start = s.lines[static_cast<size_t>(line)].start;
        len = s.lines[static_cast<size_t>(line)].len;
      }
      int n = std::min<int>(len, size);
      std::copy(s.text.begin() + start, s.text.begin() + start + n, buf);
      // No terminator is written; the caller must use the returned count.
      return n;
    }
    case EM_LINESCROLL:
      // The low word is a signed number of lines, so a negative one scrolls up; ScrollTo clamps
      // the result.
      if (Multi(w)) s.ScrollTo(s.vs.pos + static_cast<int16_t>(LOWORD(lParam)));
      return TRUE;
    case EM_GETRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r) {
        // The font is needed because its height decides where a single line starts.
        FontDC fdc(w, s.font);
        *r = FormatRect(w, s, fdc.widths());
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

WNDPROC EditWndProc() { return &EditProc; }

}  // namespace platform::ctl
