// WinHelp and its viewer window: a button row (Contents, Index, Back) above a topic pane
// that wraps the page's text to its width, scrolls it, and follows links by mouse or by
// Tab and Enter.
#include "help_viewer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "help_file.h"
#include "scroll_bar.h"
#include "user/display_link.h"
#include "user/system_texts.h"
#include "winhelp.h"

namespace platform::help {

namespace {

// Shows one help page at a time in a frame window, with three buttons above a scrolling pane, and
// answers WinHelp calls. WinHelp loads the file, picks a Page and hands it to ShowPage, the one
// place where the current page changes: that builds the Content, has Relayout turn it into
// positioned runs, and resets scroll and focus. Clicks, keys and posted messages get there through
// Follow or Command. All state sits in the single Viewer behind TheViewer, which both window
// procedures look up; painting, hit testing and GetViewerState read the runs of the last layout.
constexpr int kMargin = 10;
constexpr int kBulletIndent = 18;
constexpr int kButtonBar = 34;
constexpr UINT kRaiseMessage = WM_USER + 1;
constexpr COLORREF kLinkColor = RGB(0, 128, 0);

enum class PageKind { Topic, Index, HelpOnHelp, None };

// `context` counts only for a Topic; the other kinds leave it 0, so ShowPage can compare both
// fields to tell whether two pages are the same.
struct Page {
  PageKind kind = PageKind::None;
  uint32_t context = 0;
};

// A piece of text on one line in one font. Positions are pixels from the top of the whole page,
// not of the visible part: PaintPane subtracts the scroll offset and LinkAt adds it, so scrolling
// needs no new layout.
struct Run {
  int x = 0, y = 0, width = 0;
  std::string text;
  int font = 1;   // 0 title, 1 body, 2 link
  int link = -1;  // index into Layout::targets
};

struct Layout {
  std::vector<Run> runs;
  std::vector<Page> targets;  // per link
  int height = 0;
  // Height of the body font, and also the scroll unit: at position 3 with 16-pixel lines the page
  // is shifted by 48 pixels. Relayout divides by it, so it must not be 0.
  int lineHeight = 16;
};

// The page as the pane shows it.
struct Content {
  std::string title;
  std::vector<HelpParagraph> paragraphs;
  // Must hold one page for each link span, in the order of the paragraphs and their spans.
  // BuildLayout numbers links by counting those spans, and that number is the index used here.
  std::vector<Page> linkPages;  // per link span, in order
  bool list = false;            // one short line per paragraph: no gap between them
};

struct Viewer;

class PaneScroll : public ctl::ScrollClient {
 public:
  explicit PaneScroll(Viewer& v) : viewer(v) {}
  ctl::VScroll& Scroll() override { return vs; }
  void ScrollTo(int pos) override;
  ctl::VScroll vs;
  Viewer& viewer;
};

// `scroll` keeps a reference to its own Viewer, and its address is handed to RegisterScrollClient.
// A Viewer therefore has to stay where it was made, which is why it lives behind a unique_ptr.
struct Viewer {
  HWND frame, pane, contents, index, back;
  std::string path;
  bool fileOk = false;
  HelpFile file;
  std::string fileError;
  Page page;
  std::string missingLine;  // the line shown on a None page
  std::vector<Page> history;
  Content content;
  Layout layout;
  int layoutWidth = -1;
  int focusedLink = -1;
  HFONT fonts[3];
  PaneScroll scroll{*this};
};

// The object can outlast its window: when the user closes the frame, the handles are blanked but
// the Viewer stays until HELP_QUIT or the next OpenViewer replaces it. Code outside the window
// procedures asks Live instead.
std::unique_ptr<Viewer>& TheViewer() {
  static std::unique_ptr<Viewer> viewer;
  return viewer;
}

Viewer* Live() {
  Viewer* v = TheViewer().get();
  if (v && IsWindow(v->frame)) return v;
  return nullptr;
}

void Emit(const std::string& line) {
  if (DisplayBackend* b = GetDisplayBackend()) b->Event(line);
}

std::string PageName(const Page& p) {
  switch (p.kind) {
    case PageKind::Topic: return std::to_string(p.context);
    case PageKind::Index: return "index";
    case PageKind::HelpOnHelp: return "helponhelp";
    case PageKind::None: break;
  }
  return "none";
}

// ---- Building a page ----------------------------------------------------------------------

using platform::SystemString;
using platform::SystemText;

// The lower-case letter after the '&' of a text.
BYTE MnemonicOf(SystemText text) {
  const char* s = SystemString(text);
  const char* amp = std::strchr(s, '&');
  // Setting bit 0x20 lowers an ASCII letter: 'B' (0x42) becomes 'b' (0x62). A text without a
  // mnemonic gives 0, which matches no key, because PaneProc sets the same bit in the typed
  // character.
  return amp && amp[1] ? BYTE(BYTE(amp[1]) | 0x20) : 0;
}

HelpParagraph Plain(const std::string& text, bool bullet = false) {
  HelpParagraph p;
  p.bullet = bullet;
  p.spans.push_back(HelpSpan{text, false, 0});
  return p;
}

Content HelpOnHelpContent() {
  Content c;
  c.title = SystemString(SystemText::UsingHelpTitle);
  c.paragraphs = {
      Plain(SystemString(SystemText::UsingHelp1)),
      Plain(SystemString(SystemText::UsingHelp2)),
      Plain(SystemString(SystemText::UsingHelp3)),
      Plain(SystemString(SystemText::UsingHelp4)),
      Plain(SystemString(SystemText::UsingHelp5), true),
      Plain(SystemString(SystemText::UsingHelp6), true),
      Plain(SystemString(SystemText::UsingHelp7), true),
  };
  return c;
}

Content BuildContent(Viewer& v) {
  Content c;
  switch (v.page.kind) {
    case PageKind::Topic: {
      const HelpTopic* t = v.file.Find(v.page.context);
      if (!t) break;
      c.title = t->title;
      c.paragraphs = t->paragraphs;
      // Collects the targets in the same span order in which BuildLayout hands out link numbers.
      for (const HelpParagraph& p : c.paragraphs)
        for (const HelpSpan& s : p.spans)
          if (s.link) c.linkPages.push_back(Page{PageKind::Topic, s.target});
      return c;
    }
    case PageKind::Index: {
      c.title = SystemString(SystemText::HelpIndexTitle);
      c.list = true;
      std::vector<IndexEntry> entries = BuildIndex(v.file);
      if (entries.empty()) c.paragraphs.push_back(Plain(SystemString(SystemText::HelpNoIndex)));
      for (const IndexEntry& e : entries) {
        std::string text = e.keyword;
        // A keyword of several topics names each of them.
        int same = 0;
        // Compares the spelling exactly, so "Mail" and "mail" count as two keywords although the
        // index sorts them without regard to case. When two topics share "Printing", each line
        // gets its topic's title, as in "Printing - Page setup".
        for (const IndexEntry& o : entries)
          if (o.keyword == e.keyword) ++same;
        const HelpTopic* t = v.file.Find(e.context);
        if (same > 1 && t) text += " - " + t->title;
        HelpParagraph p;
        p.spans.push_back(HelpSpan{text, true, e.context});
        c.paragraphs.push_back(p);
        c.linkPages.push_back(Page{PageKind::Topic, e.context});
      }
      return c;
    }
    case PageKind::HelpOnHelp:
      return HelpOnHelpContent();
    case PageKind::None:
      break;
  }
  c.paragraphs.push_back(Plain(v.missingLine));
  return c;
}

// ---- Layout --------------------------------------------------------------------------------

int TextWidth(HDC dc, const std::string& s) {
  // GetTextExtent packs the width into the low word and the height into the high word.
  return s.empty() ? 0 : LOWORD(GetTextExtent(dc, s.data(), int(s.size())));
}

// Measures whichever font is selected into `dc`, so the caller selects it first.
int FontHeight(HDC dc) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  return tm.tmHeight + tm.tmExternalLeading;
}

// Wraps one paragraph, or the title, into runs. Add may be called several times for spans of
// different fonts; the pen position and a pending space carry over between calls. Finish comes
// last and returns the y below the text.
class LineBuilder {
 public:
  LineBuilder(HDC dc, Layout& out, HFONT* fonts, int left, int right, int y)
      : dc_(dc), out_(out), fonts_(fonts), left_(left), right_(right), x_(left), y_(y) {}

  // Adds a text of one font, word by word; `link` -1 for plain text.
  void Add(const std::string& text, int font, int link) {
    SelectObject(dc_, ToGdiObj(fonts_[font]));
    // A line is as tall as the tallest font the paragraph has used so far, so mixed spans do not
    // overlap the next line.
    lineHeight_ = std::max(lineHeight_, FontHeight(dc_));
    const int space = TextWidth(dc_, " ");
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == ' ') {
        // A space is only remembered here; Word turns it into a gap once a word follows. Several
        // spaces thus become one, trailing ones vanish, and a space at the end of one span still
        // separates it from the next.
        pendingSpace_ = true;
        ++i;
        continue;
      }
      size_t j = text.find(' ', i);
      if (j == std::string::npos) j = text.size();
      Word(text.substr(i, j - i), font, link, space);
      i = j;
    }
  }
  int Finish() {
    // An empty paragraph still takes up one line.
    if (x_ > left_ || !startedLine_) y_ += lineHeight_;
    return y_;
  }
  void SetIndent(int left) { left_ = left; x_ = std::max(x_, left); }

 private:
  void NewLine() {
    y_ += lineHeight_;
    x_ = left_;
    pendingSpace_ = false;
    startedLine_ = true;
  }
  void Word(std::string word, int font, int link, int space) {
    int w = TextWidth(dc_, word);
    // No gap at the start of a line, so wrapped text stays flush left. With right_ at 100, x_ at
    // 80 and a gap of 4, a 20-pixel word would end at 104 and moves to the next line, dropping the
    // gap.
    int gap = (pendingSpace_ && x_ > left_) ? space : 0;
    if (x_ > left_ && x_ + gap + w > right_) {
      NewLine();
      gap = 0;
    }
    // A word wider than the whole line is cut where it must be: after the longest start
    // that fits (at least one character). Widths grow with the length of the start, so a
    // halving search finds it in a few measurements, however long the word.
    while (x_ == left_ && w > right_ - left_ && word.size() > 1) {
      // `tooWide` starts at the whole word, already known not to fit. If 5 of 8 characters fit,
      // the search tries 4 (fits), 6 (too wide) and 5 (fits), then stops with 5. Starting `fits`
      // at 1 makes the outer loop advance even where a single character is wider than the line.
      size_t fits = 1, tooWide = word.size();
      while (tooWide - fits > 1) {
        const size_t middle = fits + (tooWide - fits) / 2;
        if (TextWidth(dc_, word.substr(0, middle)) > right_ - left_) tooWide = middle;
        else fits = middle;
      }
      const size_t n = fits;
      Place(word.substr(0, n), font, link, 0);
      word = word.substr(n);
      w = TextWidth(dc_, word);
      NewLine();
    }
    Place(word, font, link, gap);
    pendingSpace_ = false;
  }
  void Place(const std::string& word, int font, int link, int gap) {
    int w = TextWidth(dc_, word);
    // Only a run that ends exactly at the pen, on the same line and with the same font and link
    // number, is extended. Two neighbouring links keep separate runs, because their numbers
    // differ.
    Run* last = out_.runs.empty() ? nullptr : &out_.runs.back();
    if (last && last->y == y_ && last->font == font && last->link == link &&
        last->x + last->width == x_) {
      // Joins the previous run (with its space) so a link underlines as one piece.
      std::string joined = last->text + (gap ? " " : "") + word;
      last->text = joined;
      // The joined text is measured afresh rather than adding the widths, so the run's width, and
      // with it the hit area and the focus rectangle, is that of the string TextOut draws.
      last->width = TextWidth(dc_, joined);
      x_ = last->x + last->width;
    } else {
      Run r;
      r.x = x_ + gap;
      r.y = y_;
      r.text = word;
      r.width = w;
      r.font = font;
      r.link = link;
      out_.runs.push_back(r);
      x_ = r.x + w;
    }
    startedLine_ = true;
  }

  HDC dc_;
  Layout& out_;
  HFONT* fonts_;
  int left_, right_, x_, y_;
  int lineHeight_ = 0;
  bool pendingSpace_ = false;
  bool startedLine_ = false;
};

// Places the title and then each paragraph, top to bottom, each starting at the y the one before
// it returned. The final y becomes the page height that Relayout scrolls over.
Layout BuildLayout(HDC dc, const Content& c, HFONT* fonts, int width) {
  Layout out;
  out.targets = c.linkPages;
  SelectObject(dc, ToGdiObj(fonts[1]));
  out.lineHeight = std::max(1, FontHeight(dc));
  // Keeps a usable line in a very narrow pane: at a width of 30 the right edge is still 50, which
  // leaves 22 pixels for bullet text starting at 28.
  const int right = std::max(kMargin + 40, width - kMargin);
  int y = 8;
  if (!c.title.empty()) {
    LineBuilder title(dc, out, fonts, kMargin, right, y);
    title.Add(c.title, 0, -1);
    y = title.Finish() + out.lineHeight / 2;
  }
  int link = 0;
  for (const HelpParagraph& p : c.paragraphs) {
    const int left = p.bullet ? kMargin + kBulletIndent : kMargin;
    if (p.bullet) {
      Run bullet;
      bullet.x = kMargin + 4;
      bullet.y = y;
      bullet.text = "\x95";
      SelectObject(dc, ToGdiObj(fonts[1]));
      bullet.width = TextWidth(dc, bullet.text);
      out.runs.push_back(bullet);
    }
    LineBuilder line(dc, out, fonts, left, right, y);
    // The number goes up for each link span, even one with empty text that makes no run, so it
    // stays in step with `targets`.
    for (const HelpSpan& s : p.spans) line.Add(s.text, s.link ? 2 : 1, s.link ? link++ : -1);
    y = line.Finish() + (c.list ? 2 : out.lineHeight / 2);
  }
  out.height = y;
  return out;
}

// ---- The pane ------------------------------------------------------------------------------

int ClientHeight(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return r.bottom - r.top;
}

// Must run after any change of content or pane width. It replaces the runs and the targets, so no
// reference into the old layout may be kept across it.
void Relayout(Viewer& v) {
  RECT r{};
  GetClientRect(v.pane, &r);
  HDC dc = GetDC(v.pane);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, ToGdiObj(v.fonts[1]));
  v.layout = BuildLayout(dc, v.content, v.fonts, r.right - r.left);
  SelectObject(dc, old);
  ReleaseDC(v.pane, dc);
  v.layoutWidth = r.right - r.left;
  ctl::VScroll& s = v.scroll.vs;
  const int lh = v.layout.lineHeight;
  const int visible = std::max(0, r.bottom - r.top);
  s.page = std::max(1, visible / lh);
  const int excess = v.layout.height - visible;
  // Rounded up so that the last line can be scrolled fully into view: 100 pixels of excess at 16
  // per line give 7 positions, 112 pixels. A page that fits gives 0.
  s.maxPos = excess > 0 ? (excess + lh - 1) / lh : 0;
  // A wider or taller pane can shorten the scroll range, so the old position may now lie beyond
  // its end.
  s.pos = std::clamp(s.pos, 0, s.maxPos);
  ctl::UpdateScrollBar(v.pane, true);
  InvalidateRect(v.pane, nullptr, TRUE);
}

void PaneScroll::ScrollTo(int pos) {
  // Callers may pass a position outside the range; the key and wheel code relies on this clamp at
  // both ends.
  pos = std::clamp(pos, 0, vs.maxPos);
  if (pos == vs.pos) return;
  vs.pos = pos;
  InvalidateRect(viewer.pane, nullptr, TRUE);
  ctl::UpdateScrollBar(viewer.pane, true);
}

int ScrollPixels(const Viewer& v) { return v.scroll.vs.pos * v.layout.lineHeight; }

// Brings the focused link's first piece into view.
void RevealLink(Viewer& v) {
  if (v.focusedLink < 0) return;
  for (const Run& r : v.layout.runs) {
    if (r.link != v.focusedLink) continue;
    const int lh = v.layout.lineHeight;
    const int top = r.y - ScrollPixels(v);
    const int h = ClientHeight(v.pane);
    if (top < 0) {
      // Rounds down when the link is above the view, so its top is not cut off: y 100 at 16 per
      // line gives position 6, pixel 96.
      v.scroll.ScrollTo(r.y / lh);
    } else if (top + lh > h) {
      // Rounds up when the link is below the view: y 500 in a pane 300 high needs 216 pixels, so
      // position 14, pixel 224, which puts the line at 276 to 292.
      v.scroll.ScrollTo((r.y + lh - h + lh - 1) / lh);
    }
    return;
  }
}

void ShowPage(Viewer& v, Page page, bool remember);

void Follow(Viewer& v, int link) {
  // Also takes -1, which Enter passes when no link has the focus.
  if (link < 0 || link >= int(v.layout.targets.size())) return;
  ShowPage(v, v.layout.targets[size_t(link)], true);
}

void PaintPane(Viewer& v, HWND hwnd) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  // The layout was made for another width. The paint is ended first, since Relayout takes its own
  // device context; it then invalidates the pane, and the next WM_PAINT draws the new runs.
  if (v.layoutWidth != client.right - client.left) {
    EndPaint(hwnd, &ps);
    Relayout(v);
    return;
  }
  SetBkMode(dc, TRANSPARENT);
  const int dy = ScrollPixels(v);
  HGDIOBJ old = SelectObject(dc, ToGdiObj(v.fonts[1]));
  for (const Run& r : v.layout.runs) {
    const int y = r.y - dy;
    // Skips runs outside the area to be painted. The allowance is two body lines because title
    // text is taller than `lineHeight`.
    if (y + v.layout.lineHeight * 2 < ps.rcPaint.top || y > ps.rcPaint.bottom) continue;
    SelectObject(dc, ToGdiObj(v.fonts[r.font]));
    SetTextColor(dc, r.link >= 0 ? kLinkColor : GetSysColor(COLOR_WINDOWTEXT));
    TextOut(dc, r.x, y, r.text.data(), int(r.text.size()));
    if (r.link >= 0 && r.link == v.focusedLink) {
      RECT f{r.x - 2, y, r.x + r.width + 2, y + v.layout.lineHeight};
      DrawFocusRect(dc, &f);
    }
  }
  // Puts the original font back before the context is released, so none of the viewer's fonts
  // stays selected in it.
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

int LinkAt(const Viewer& v, int x, int y) {
  y += ScrollPixels(v);
  for (const Run& r : v.layout.runs) {
    if (r.link < 0) continue;
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + v.layout.lineHeight) return r.link;
  }
  return -1;
}

void MoveFocusLink(Viewer& v, bool backwards) {
  const int n = int(v.layout.targets.size());
  if (n == 0) return;
  if (v.focusedLink < 0) v.focusedLink = backwards ? n - 1 : 0;
  else v.focusedLink = (v.focusedLink + (backwards ? n - 1 : 1)) % n;
  RevealLink(v);
  InvalidateRect(v.pane, nullptr, TRUE);
}

void Command(Viewer& v, WORD id);

LRESULT PaneProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Viewer* v = TheViewer().get();
  // Messages sent while CreateWindow is still running arrive before `pane` is set, and get the
  // default handling.
  if (!v || v->pane != hwnd) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (ctl::HandleScrollTracking(hwnd, msg, lParam)) return 0;
  switch (msg) {
    case WM_PAINT:
      PaintPane(*v, hwnd);
      return 0;
    case WM_SIZE:
      Relayout(*v);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      const int link = LinkAt(*v, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (link >= 0) {
        v->focusedLink = link;
        Follow(*v, link);
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int notches = static_cast<int16_t>(wParam) / 120;
      // A device with fine steps can send less than 120 at a time, which divides to 0; it still
      // scrolls one notch, three lines, in its direction.
      if (notches == 0) notches = static_cast<int16_t>(wParam) > 0 ? 1 : -1;
      v->scroll.ScrollTo(v->scroll.vs.pos - notches * 3);
      return 0;
    }
    case WM_KEYDOWN: {
      ctl::VScroll& s = v->scroll.vs;
      switch (wParam) {
        case VK_UP: v->scroll.ScrollTo(s.pos - 1); return 0;
        case VK_DOWN: v->scroll.ScrollTo(s.pos + 1); return 0;
        // Moves one line less than a page, so a line of the old view stays visible for the reader.
        // The outer max keeps the key working when the pane shows a single line.
        case VK_PRIOR: v->scroll.ScrollTo(s.pos - std::max(1, s.page - 1)); return 0;
        case VK_NEXT: v->scroll.ScrollTo(s.pos + std::max(1, s.page - 1)); return 0;
        case VK_HOME: v->scroll.ScrollTo(0); return 0;
        case VK_END: v->scroll.ScrollTo(s.maxPos); return 0;
        case VK_TAB: MoveFocusLink(*v, GetKeyState(VK_SHIFT) < 0); return 0;
        case VK_RETURN: Follow(*v, v->focusedLink); return 0;
        case VK_BACK: Command(*v, kBackButton); return 0;
        default: break;
      }
      break;
    }
    case kFollowLinkMessage:
      if (int(wParam) < int(v->layout.targets.size())) {
        v->focusedLink = int(wParam);
        Follow(*v, int(wParam));
      }
      return 0;
    case WM_CHAR:
      return 0;  // keys above do the work; typed text has no meaning here
    case WM_SYSCHAR: {
      // Alt and a button's mnemonic, in the language its text is in.
      const BYTE c = BYTE(wParam) | 0x20;
      if (c == MnemonicOf(SystemText::HelpContents)) Command(*v, kContentsButton);
      else if (c == MnemonicOf(SystemText::HelpIndex)) Command(*v, kIndexButton);
      else if (c == MnemonicOf(SystemText::HelpBack)) Command(*v, kBackButton);
      else break;
      return 0;
    }
    case WM_DESTROY:
      ctl::UnregisterScrollClient(hwnd);
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---- The frame -----------------------------------------------------------------------------

void UpdateButtons(Viewer& v) {
  EnableWindow(v.back, v.history.empty() ? FALSE : TRUE);
  EnableWindow(v.contents, v.fileOk ? TRUE : FALSE);
  EnableWindow(v.index, v.fileOk ? TRUE : FALSE);
}

// Takes the page by value: Follow passes an element of `layout.targets`, and Relayout replaces
// that vector before the page is used for the last time.
void ShowPage(Viewer& v, Page page, bool remember) {
  // A None page is not remembered, nor is a request for the page already shown, so Back always
  // leads to a different kind or context than the one it was recorded from.
  if (remember && v.page.kind != PageKind::None &&
      !(v.page.kind == page.kind && v.page.context == page.context))
    v.history.push_back(v.page);
  // Beyond 100 pages the oldest is forgotten.
  if (v.history.size() > 100) v.history.erase(v.history.begin());
  v.page = page;
  v.content = BuildContent(v);
  v.focusedLink = -1;
  // Set before Relayout, which clamps the position and updates the scroll bar from it.
  v.scroll.vs.pos = 0;
  Relayout(v);
  UpdateButtons(v);
  const std::string title = page.kind == PageKind::None ? v.missingLine : v.content.title;
  Emit("help shows " + PageName(page) + " " + title);
}

void Command(Viewer& v, WORD id) {
  switch (id) {
    case kContentsButton:
      // The buttons are disabled without a readable file, but Alt keys come here directly from
      // PaneProc, so the condition is tested again. The same holds for Backspace and an empty
      // history.
      if (v.fileOk) ShowPage(v, Page{PageKind::Topic, v.file.contents}, true);
      break;
    case kIndexButton:
      if (v.fileOk) ShowPage(v, Page{PageKind::Index, 0}, true);
      break;
    case kBackButton:
      if (!v.history.empty()) {
        Page p = v.history.back();
        v.history.pop_back();
        // Passes false, or the page being left would be pushed and the next Back would return to
        // it.
        ShowPage(v, p, false);
      }
      break;
    default:
      return;
  }
  // A clicked button takes the focus; handing it back lets the scroll, Tab and Enter keys keep
  // working.
  if (IsWindow(v.pane)) SetFocus(v.pane);
}

void LayoutFrame(Viewer& v) {
  RECT r{};
  GetClientRect(v.frame, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  MoveWindow(v.contents, 6, 5, 84, 24, TRUE);
  MoveWindow(v.index, 96, 5, 84, 24, TRUE);
  MoveWindow(v.back, 186, 5, 84, 24, TRUE);
  MoveWindow(v.pane, 0, kButtonBar, w, std::max(0, h - kButtonBar), TRUE);
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Viewer* v = TheViewer().get();
  if (!v || v->frame != hwnd) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED && IsWindow(v->pane)) LayoutFrame(*v);
      return 0;
    case WM_COMMAND:
      // The notification code is in the high word of lParam and the button's id in wParam.
      if (HIWORD(lParam) == BN_CLICKED) Command(*v, wParam);
      return 0;
    case WM_SETFOCUS:
      if (IsWindow(v->pane)) SetFocus(v->pane);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(lParam) && IsWindow(v->pane)) SetFocus(v->pane);
      return 0;
    case kRaiseMessage:
      // Raised after the caller has finished its own focus changes, as a separate help
      // program would have come up.
      if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
      BringWindowToTop(hwnd);
      SetActiveWindow(hwnd);
      if (IsWindow(v->pane)) SetFocus(v->pane);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) {
        RECT r{};
        GetClientRect(hwnd, &r);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ old = SelectObject(dc, ToGdiObj(pen));
        MoveTo(dc, 0, kButtonBar - 1);
        LineTo(dc, r.right, kButtonBar - 1);
        SelectObject(dc, old);
        DeleteObject(ToGdiObj(pen));
        EndPaint(hwnd, &ps);
      }
      return 0;
    }
    case WM_DESTROY:
      // The fonts live exactly as long as the window. OpenViewer makes new ones for the next
      // viewer.
      for (HFONT& f : v->fonts) {
        if (f) DeleteObject(ToGdiObj(f));
        f = HFONT();
      }
      Emit("help closed");
      return 0;
    case WM_NCDESTROY:
      // The handle may name another window later; this viewer is gone for good.
      v->frame = HWND();
      v->pane = HWND();
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

bool RegisterClasses() {
  WNDCLASS probe{};
  // The classes stay registered after a viewer closes, so a second opening finds them and must not
  // register them again.
  if (!GetClassInfo(HINSTANCE(), kViewerClass, &probe)) {
    WNDCLASS wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = FrameProc;
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.hbrBackground = HBRUSH(WORD(COLOR_BTNFACE + 1));
    wc.lpszClassName = kViewerClass;
    if (!RegisterClass(&wc)) return false;
  }
  if (!GetClassInfo(HINSTANCE(), kPaneClass, &probe)) {
    WNDCLASS wc{};
    // With CS_DBLCLKS the second press of a double click comes as WM_LBUTTONDBLCLK, for which
    // PaneProc has no case. A double click on a link therefore follows just that one, not whatever
    // link the new page puts under the pointer.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = PaneProc;
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.hbrBackground = HBRUSH(WORD(COLOR_WINDOW + 1));
    wc.lpszClassName = kPaneClass;
    if (!RegisterClass(&wc)) return false;
  }
  return true;
}

HFONT MakeFont(int height, int weight, bool underline) {
  return CreateFont(height, 0, 0, 0, weight, 0, underline ? 1 : 0, 0, ANSI_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                    "MS Sans Serif");
}

// Over the window that asked (centred on its top-level window, kept on the screen), where
// the user looks; with none, at the screen's top right.
RECT ViewerPlace(HWND owner, int w, int h) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  while (owner && (GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  int x = std::max(0, sw - w - 16), y = std::max(0, std::min(40, sh - h));
  if (owner && IsWindow(owner)) {
    RECT o{};
    GetWindowRect(owner, &o);
    // Centres on the owner and then keeps the whole window on the screen. An owner from 100 to 700
    // with a width of 520 gives 400 - 260 = 140. The inner max keeps the upper bound from falling
    // below 0, as clamp requires.
    x = std::clamp(int((o.left + o.right) / 2) - w / 2, 0, std::max(0, sw - w));
    y = std::clamp(int((o.top + o.bottom) / 2) - h / 2, 0, std::max(0, sh - h));
  }
  return RECT{x, y, x + w, y + h};
}

Viewer* OpenViewer(HWND owner) {
  if (Viewer* v = Live()) return v;
  if (!RegisterClasses()) return nullptr;
  auto v = std::make_unique<Viewer>();
  Viewer* raw = v.get();
  // Stored before any window is created, because the window procedures find the viewer through
  // TheViewer.
  TheViewer() = std::move(v);
  raw->fonts[0] = MakeFont(20, FW_BOLD, false);
  raw->fonts[1] = MakeFont(15, FW_NORMAL, false);
  raw->fonts[2] = MakeFont(15, FW_NORMAL, true);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  const int w = std::min(520, sw), h = std::min(460, sh);
  const RECT place = ViewerPlace(owner, w, h);
  // Created without an owner window, so the viewer is not tied to the caller's window and can go
  // behind it.
  raw->frame = CreateWindow(kViewerClass, SystemString(SystemText::HelpCaption), WS_OVERLAPPEDWINDOW,
                            place.left, place.top, w, h, HWND(),
                            HMENU(), HINSTANCE(), nullptr);
  if (!raw->frame) {
    TheViewer().reset();
    return nullptr;
  }
  auto button = [&](const char* text, WORD id) {
    return CreateWindow("BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 10, 10,
                        raw->frame, HMENU(id), HINSTANCE(), nullptr);
  };
  raw->contents = button(SystemString(SystemText::HelpContents), kContentsButton);
  raw->index = button(SystemString(SystemText::HelpIndex), kIndexButton);
  raw->back = button(SystemString(SystemText::HelpBack), kBackButton);
  raw->pane = CreateWindow(kPaneClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, kButtonBar, 10,
                           10, raw->frame, HMENU(WORD(4)), HINSTANCE(), nullptr);
  if (!raw->pane || !raw->contents || !raw->index || !raw->back) {
    DestroyWindow(raw->frame);
    TheViewer().reset();
    return nullptr;
  }
  // Has to come before LayoutFrame, whose MoveWindow sizes the pane and so leads to Relayout and
  // UpdateScrollBar.
  ctl::RegisterScrollClient(raw->pane, &raw->scroll);
  // Help is a program of its own: the caller's accelerators and dialogs never see its keys.
  RunAsOwnTask(raw->frame);
  // Places the children explicitly: the WM_SIZE sent during the frame's creation came before
  // `frame` was set, so FrameProc did not act on it.
  LayoutFrame(*raw);
  return raw;
}

// Loads the file named by a request; the viewer keeps the last one for Contents and Index.
void UseFile(Viewer& v, const std::string& path) {
  v.path = path;
  v.fileOk = LoadHelpFile(path, v.file, v.fileError);
  std::string caption = v.fileOk && !v.file.title.empty() ? v.file.title : SystemString(SystemText::HelpCaption);
  SetWindowText(v.frame, caption.c_str());
}

std::string CommandName(UINT command) {
  switch (command) {
    case HELP_CONTEXT: return "context";
    case HELP_QUIT: return "quit";
    case HELP_INDEX: return "index";
    case HELP_HELPONHELP: return "helponhelp";
    default: return std::to_string(command);
  }
}

}  // namespace

bool GetViewerState(ViewerState& state) {
  Viewer* v = Live();
  if (!v) return false;
  state = ViewerState{};
  state.frame = v->frame;
  state.pane = v->pane;
  state.page = PageName(v->page);
  state.title = v->page.kind == PageKind::None ? v->missingLine : v->content.title;
  state.links = int(v->layout.targets.size());
  state.focusedLink = v->focusedLink;
  state.scrollPos = v->scroll.vs.pos;
  state.scrollMax = v->scroll.vs.maxPos;
  state.backEnabled = IsWindowEnabled(v->back) != FALSE;
  state.contentsEnabled = IsWindowEnabled(v->contents) != FALSE;
  std::vector<bool> seen(v->layout.targets.size(), false);
  // A link wrapped over several lines has several runs; only the first gives its rectangle. A link
  // without any run keeps an empty one.
  state.linkRects.assign(v->layout.targets.size(), RECT{});
  const int dy = ScrollPixels(*v);
  for (const Run& r : v->layout.runs) {
    if (r.link < 0 || seen[size_t(r.link)]) continue;
    seen[size_t(r.link)] = true;
    state.linkRects[size_t(r.link)] =
        RECT{r.x, r.y - dy, r.x + r.width, r.y - dy + v->layout.lineHeight};
  }
  state.text = v->content.title;
  for (const HelpParagraph& p : v->content.paragraphs) {
    if (!state.text.empty()) state.text += '\n';
    if (p.bullet) state.text += "\x95 ";
    for (const HelpSpan& s : p.spans) {
      // Offsets are taken before the text is appended. With the title "Help" and a paragraph "See
      // " plus the link "Index", the text is "Help\nSee Index" and the span is [9, 14).
      if (s.link) state.linkSpans.emplace_back(int(state.text.size()), int(state.text.size() + s.text.size()));
      state.text += s.text;
    }
  }
  return true;
}

}  // namespace platform::help

using namespace platform::help;

BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD data) {
  // The viewer is a window of its own, as a separate help program's was; the owner only
  // says where it first opens.
  const std::string file = helpFile && *helpFile ? helpFile : "";
  // Reported before the request is checked, so refused calls show up in the event lines too.
  Emit("help " + CommandName(command) + " " + std::to_string(data) + " " +
       (file.empty() ? std::string("-") : file));
  if (command == HELP_QUIT) {
    if (Viewer* v = Live()) DestroyWindow(v->frame);
    TheViewer().reset();
    return TRUE;
  }
  if (command != HELP_CONTEXT && command != HELP_INDEX && command != HELP_HELPONHELP) return FALSE;
  if (command != HELP_HELPONHELP && file.empty()) return FALSE;

  // Has to be asked before OpenViewer, after which a viewer is always live.
  const bool wasOpen = Live() != nullptr;
  Viewer* v = OpenViewer(owner);
  if (!v) return FALSE;
  // Using Help may come without a file; the one loaded earlier then stays in use for Contents and
  // Index.
  if (!file.empty()) UseFile(*v, file);

  Page page;
  BOOL done = TRUE;
  if (command == HELP_HELPONHELP) {
    page = Page{PageKind::HelpOnHelp, 0};
  } else if (!v->fileOk) {
    v->missingLine = v->fileError;
    // The window still opens and shows the reason as a None page, although the caller gets FALSE.
    done = FALSE;
  } else if (command == HELP_INDEX) {
    page = Page{PageKind::Index, 0};
  } else if (v->file.Find(data)) {
    page = Page{PageKind::Topic, data};
  } else {
    v->missingLine = "The help file " + file + " has no topic with the context number " +
                     std::to_string(data) + ".";
    done = FALSE;
  }
  // Back leads through earlier requests too.
  ShowPage(*v, page, wasOpen);
  if (!IsWindowVisible(v->frame)) ShowWindow(v->frame, SW_SHOWNORMAL);
  // Posted rather than sent, so the frame comes forward only after this call has returned and
  // messages are dispatched again.
  PostMessage(v->frame, kRaiseMessage, 0, 0);
  return done;
}
