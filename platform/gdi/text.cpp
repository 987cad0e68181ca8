// Fonts through FreeType (DejaVu), text output, measuring and DrawText.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "gdi_internal.h"

namespace platform::gdi {

// Turns logical fonts into FreeType faces with fixed cell sizes, and measures and draws byte
// strings with them. RealizedFont leads from a font handle to a FontInstance, built by Realize on
// first use and shared through a cache; GlyphOf supplies its advances and coverage bitmaps.
// Measuring adds up advances in Width and TabbedRun, and drawing passes through DrawRun to
// DrawGlyph with the same advances, so the two agree. ExtTextOut adds alignment and rectangle
// fills, while DrawText splits, wraps and places lines.
struct Glyph {
  // Set on the first attempt, even a failed one, so that the lookup is not repeated.
  bool loaded = false;
  int advance = 0;
  int left = 0, top = 0, width = 0, rows = 0;  // bitmap placement from the pen and baseline
  // One byte per pixel, from 0 for none to 255 for full, with rows packed without padding. Empty
  // for characters without ink, such as the space.
  std::vector<uint8_t> coverage;
};

// A LOGFONT made concrete, with measures in pixels and height equal to ascent plus descent. face
// may be null: the metrics still hold, and characters advance by aveCharWidth without ink.
struct FontInstance {
  FT_Face face = nullptr;
  int height = 16, ascent = 13, descent = 3, internalLeading = 2, externalLeading = 0;
  int aveCharWidth = 7, maxCharWidth = 14, weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false, fixedPitch = false;
  BYTE family = FF_SWISS;
  std::string faceName;
  std::array<Glyph, 256> glyphs;
};

namespace {

// Windows-1252 to Unicode for 0x80..0x9F; everything else is Latin-1.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t ToUnicode(BYTE c) { return (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c; }

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kSansDir = "/usr/share/fonts/truetype/liberation2/";

// Starts FreeType once, on first use. A failure leaves null, which Realize treats as having no
// face.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

std::string Lower(const char* s) {
  std::string r;
  for (; s && *s; ++s) r += char(std::tolower(static_cast<unsigned char>(*s)));
  return r;
}

bool Readable(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// The dialog face and its kin were drawn on the Helvetica pattern, whose narrow capitals
// and colon DejaVu does not share ("Date:" would not fit its 16 units); Liberation Sans
// has that pattern.
bool HelveticaLike(const std::string& face) {
  return face == "ms sans serif" || face == "helv" || face == "helvetica" || face == "arial";
}

// Every face the system asks for maps onto one of the DejaVu families, or onto Liberation
// Sans for the faces of the Helvetica pattern.
std::string FontFile(const LOGFONT& lf) {
  std::string face = Lower(lf.lfFaceName);
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  bool italic = lf.lfItalic != 0;
  if (HelveticaLike(face)) {
    const char* style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
    std::string file = std::string(kSansDir) + "LiberationSans-" + style + ".ttf";
    // Without the Liberation file the choice goes on below, where ms sans serif ends up at
    // DejaVuSans.
    if (Readable(file)) return file;
  }
  // The pitch bits count just for an empty name; otherwise the name decides.
  bool mono = face.find("courier") != std::string::npos || face.find("fixed") != std::string::npos ||
              face.find("terminal") != std::string::npos || face.find("mono") != std::string::npos ||
              (face.empty() && (lf.lfPitchAndFamily & 3) == FIXED_PITCH);
  // Names with sans are ruled out first, because ms sans serif also contains serif.
  bool serif = !mono && face.find("sans") == std::string::npos &&
               (face.find("times") != std::string::npos || face.find("roman") != std::string::npos ||
                face.find("serif") != std::string::npos || face.find("tms") != std::string::npos);
  std::string base = mono ? "DejaVuSansMono" : serif ? "DejaVuSerif" : "DejaVuSans";
  std::string style;
  if (bold && italic)
    style = serif ? "-BoldItalic" : "-BoldOblique";
  else if (bold)
    style = "-Bold";
  else if (italic)
    style = serif ? "-Italic" : "-Oblique";
  return std::string(kFontDir) + base + style + ".ttf";
}

constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

// Weighted average of the lower-case letters and the space, the classic measure of an
// "average character width", in font units.
double AverageWidthUnits(FT_Face face) {
  static const int weights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                  56, 17, 4,  49, 56, 71,  31, 10, 18, 3, 18, 2, 166};
  double sum = 0, total = 0;
  for (int i = 0; i < 27; ++i) {
    FT_ULong ch = i < 26 ? FT_ULong('a' + i) : FT_ULong(' ');
    FT_UInt gi = FT_Get_Char_Index(face, ch);
    // A character the face lacks drops out of both sums, so the rest still give a true weighted
    // average. With none missing the weights add up to 1000.
    if (!gi || FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE) != 0) continue;
    sum += double(face->glyph->metrics.horiAdvance) * weights[i];
    total += weights[i];
  }
  return total > 0 ? sum / total : face->units_per_EM * 0.55;
}

// Loads a character on first use and keeps it in the instance. The face must have its size set and
// aveCharWidth must be known before the first call, because a stored glyph is not computed again.
Glyph& GlyphOf(FontInstance* f, BYTE c) {
  Glyph& g = f->glyphs[c];
  if (g.loaded) return g;
  g.loaded = true;
  if (!f->face) {
    g.advance = f->aveCharWidth;
    return g;
  }
  FT_UInt gi = FT_Get_Char_Index(f->face, ToUnicode(c));
  if (FT_Load_Glyph(f->face, gi, kLoadFlags) != 0) {
    g.advance = f->aveCharWidth;
    return g;
  }
  FT_GlyphSlot slot = f->face->glyph;
  // Advances come in 1/64 pixel, and adding 32 rounds to the nearest: 480, or 7.5 pixels, gives 8.
  g.advance = int((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.buffer) {
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    g.coverage.resize(size_t(g.width) * size_t(g.rows));
    // Rows are copied singly because FreeType's pitch may exceed the width. The copy itself is
    // needed because the next load overwrites the face's glyph slot.
    for (int y = 0; y < g.rows; ++y)
      std::memcpy(g.coverage.data() + size_t(y) * size_t(g.width),
                  bm.buffer + ptrdiff_t(y) * bm.pitch, size_t(g.width));
  }
  return g;
}

// Opens the face and fits it to the cell asked for. Height and width are scaled apart: emPx sets
// the vertical size, xEm the horizontal one, and glyphs may be loaded only after both are applied.
// If the face cannot be opened or sized, metrics are still worked out and the font has no ink.
std::shared_ptr<FontInstance> Realize(const LOGFONT& lf) {
  auto f = std::make_shared<FontInstance>();
  f->weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  f->italic = lf.lfItalic;
  f->underline = lf.lfUnderline;
  f->strikeOut = lf.lfStrikeOut;
  f->faceName = lf.lfFaceName[0] ? std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE))
                                 : std::string("System");
  std::string file = FontFile(lf);
  f->fixedPitch = file.find("Mono") != std::string::npos;
  f->family = f->fixedPitch ? FF_MODERN : (file.find("Serif") != std::string::npos ? FF_ROMAN : FF_SWISS);

  // Cell height: a positive lfHeight is the cell, a negative one the character (em) height.
  double emPx;
  FT_Face face = nullptr;
  if (Library() && FT_New_Face(Library(), file.c_str(), 0, &face) != 0) face = nullptr;
  double upem = face ? face->units_per_EM : 2048;
  double asc = 1901, desc = 483;  // DejaVu's figures, should the file be missing
  if (face) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    } else {
      asc = face->ascender;
      desc = -face->descender;
    }
  }
  const bool liberation = file.find("Liberation") != std::string::npos;
  // Cells keep the heights of the platform's fonts, which DejaVu's figures give (13 pixels
  // for 8 points): a stand-in of other proportions must not change the dialog units.
  if (liberation) {
    // Scaled to this face's units, because the em size is divided by upem further down.
    asc = 1901.0 * upem / 2048;
    desc = 483.0 * upem / 2048;
  }
  double total = asc + desc;
  int cell;
  // With 1901 + 483 = 2384 units of 2048 per em, a cell of 16 gives an em of 16 * 2048 / 2384 =
  // 13.7 pixels, and an em of 11 gives a cell of 12.8, rounded to 13.
  if (lf.lfHeight > 0) {
    cell = lf.lfHeight;
    emPx = cell * upem / total;
  } else if (lf.lfHeight < 0) {
    emPx = -lf.lfHeight;
    cell = std::max(1, int(std::lround(emPx * total / upem)));
  } else {
    cell = 16;
    emPx = cell * upem / total;
  }
  f->height = cell;
  f->ascent = std::min(cell, int(std::lround(asc * emPx / upem)));
  // The descent takes the remainder, so both parts sum to the cell despite rounding: 13 and 3 for
  // a cell of 16.
  f->descent = cell - f->ascent;
  f->internalLeading = std::max(0, cell - int(std::lround(emPx)));

  double avgUnits = face ? AverageWidthUnits(face) : upem * 0.55;
  double xEm = emPx;
  // Liberation Sans runs a little narrower than the dialog units were made with: widened,
  // the 52 letters of an 8-point dialog font still average 7 pixels a pair of units.
  if (liberation) xEm = emPx * 1.04;
  if (lf.lfWidth > 0) xEm = lf.lfWidth * upem / avgUnits;  // narrower or wider to match
  if (face && Lower(lf.lfFaceName) == "system") {
    // The system font's digits are half its cell wide, so that a date and time such as
    // "28.Dez.2026 - 23:59:58" fits the 160 pixels lists give it; its letters still
    // average lfWidth.
    FT_UInt zero = FT_Get_Char_Index(face, '0');
    // In a cell of 16 the zero comes out 8 pixels wide. This replaces the xEm worked out above,
    // while aveCharWidth below still reports lfWidth when one was given.
    if (zero && FT_Load_Glyph(face, zero, FT_LOAD_NO_SCALE) == 0 && face->glyph->metrics.horiAdvance > 0)
      xEm = (cell / 2.0) * upem / double(face->glyph->metrics.horiAdvance);
  }
  if (face) {
    // Sizes are in 1/64 point, and at 72 dots per inch a point is a pixel, so pixels times 64 can
    // be passed directly. On failure the face is released here and GlyphOf falls back to average
    // advances.
    if (FT_Set_Char_Size(face, FT_F26Dot6(std::lround(xEm * 64)), FT_F26Dot6(std::lround(emPx * 64)), 72, 72) != 0) {
      FT_Done_Face(face);
      face = nullptr;
    }
  }
  f->face = face;
  f->aveCharWidth = lf.lfWidth > 0 ? lf.lfWidth : std::max(1, int(std::lround(avgUnits * xEm / upem)));
  int maxW = 0;
  // Finding the widest advance also loads and renders the characters from 0x20 up, so later
  // drawing finds them ready.
  for (int c = 0x20; c < 0x100; ++c) maxW = std::max(maxW, GlyphOf(f.get(), BYTE(c)).advance);
  f->maxCharWidth = std::max(maxW, f->aveCharWidth);
  return f;
}

// Fonts with equal keys share an instance. The file name tells bold and italic apart; the face
// name is included because GetTextFace reports it and because system has a width rule of its own.
std::string CacheKey(const LOGFONT& lf) {
  return FontFile(lf) + "|" + std::to_string(lf.lfHeight) + "|" + std::to_string(lf.lfWidth) +
         "|" + std::to_string(lf.lfUnderline) + std::to_string(lf.lfStrikeOut) + "|" +
         std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
}

}  // namespace

// A handle that is no font falls back to the system font. The pointer is borrowed: the cache holds
// a reference as well and drops no entry, so the instance outlives the font object.
FontInstance* RealizedFont(WORD h) {
  Font* font = FontOf(h);
  if (!font) font = FontOf(StockHandle(SYSTEM_FONT));
  if (!font->inst) {
    static std::map<std::string, std::shared_ptr<FontInstance>> cache;
    std::string key = CacheKey(font->lf);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, Realize(font->lf)).first;
    font->inst = it->second;
  }
  return font->inst.get();
}

void FontMetrics(FontInstance* f, TEXTMETRIC& tm) {
  tm = TEXTMETRIC{};
  tm.tmHeight = f->height;
  tm.tmAscent = f->ascent;
  tm.tmDescent = f->descent;
  tm.tmInternalLeading = f->internalLeading;
  tm.tmExternalLeading = f->externalLeading;
  tm.tmAveCharWidth = f->aveCharWidth;
  tm.tmMaxCharWidth = f->maxCharWidth;
  tm.tmWeight = f->weight;
  tm.tmItalic = f->italic;
  tm.tmUnderlined = f->underline;
  tm.tmStruckOut = f->strikeOut;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x80;
  tm.tmBreakChar = 0x20;
  // The bit set means a variable pitch, as on the platform; 0x04 marks an outline font.
  tm.tmPitchAndFamily = BYTE((f->fixedPitch ? 0 : TMPF_FIXED_PITCH) | 0x04 | f->family);
  tm.tmCharSet = ANSI_CHARSET;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
}

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::PixelFromColor;

namespace {

// With n at 0 the text is not read and may be null, which the callers rely on.
int Width(FontInstance* f, const char* s, int n) {
  int w = 0;
  for (int i = 0; i < n; ++i) w += GlyphOf(f, BYTE(s[i])).advance;
  return w;
}

// A negative count means that the text runs to its terminator; a null text has length 0 whatever
// the count.
int TextLength(LPCSTR text, int count) {
  if (!text) return 0;
  if (count < 0) return int(std::strlen(text));
  return count;
}

// Rounded x / 255 for x up to 255 * 255, without a division.
inline unsigned Div255(unsigned x) {
  // At the top of the range, 65025 becomes 65153; adding its upper part 254 makes 65407, and
  // shifting by 8 gives 255.
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Draws one glyph with its pen position at target (x, baseline), inside `clip`.
void DrawGlyph(const Target& t, const Glyph& g, int x, int baseline, uint32_t fg, const RECT& clip) {
  if (g.coverage.empty()) return;
  // g.top counts upward from the baseline: with the baseline at 19 and a top of 9 the bitmap
  // starts at row 10.
  int gx = x + g.left, gy = baseline - g.top;
  RECT r = Intersect(RECT{gx, gy, gx + g.width, gy + g.rows}, clip);
  const unsigned fr = (fg >> 16) & 0xFF, fgc = (fg >> 8) & 0xFF, fb = fg & 0xFF;
  for (int y = r.top; y < r.bottom; ++y) {
    // Coverage is laid out from the bitmap's own corner, so the rows and columns cut off by the
    // clip are skipped here.
    const uint8_t* cov = g.coverage.data() + size_t(y - gy) * size_t(g.width) + (r.left - gx);
    uint32_t* d = t.px + size_t(y) * size_t(t.stride) + r.left;
    int n = r.right - r.left;
    // A mono target gets no blended shades: coverage of 128 or more sets the pixel, the rest
    // leaves it alone.
    if (t.mono) {
      for (int i = 0; i < n; ++i)
        if (cov[i] >= 128) d[i] = fg;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      unsigned a = cov[i];
      if (a == 0) continue;
      if (a == 255) {
        d[i] = fg;
        continue;
      }
      // a and ia add up to 255, so the weighted sums stay within the range of Div255. Black at
      // coverage 128 over white gives 255 * 127 / 255 = 127.
      unsigned ia = 255 - a, bg = d[i];
      d[i] = (Div255(fr * a + ((bg >> 16) & 0xFF) * ia) << 16) |
             (Div255(fgc * a + ((bg >> 8) & 0xFF) * ia) << 8) | Div255(fb * a + (bg & 0xFF) * ia);
    }
  }
}

// A run of glyphs from logical (x, y) = top-left of the text cell. `extra` limits the run
// to a target rectangle. Answers the logical advance.
int DrawRun(DC* dc, const Target& t, FontInstance* f, int x, int y, const char* s, int n,
            const int* dx, const RECT* extra, bool fillBackground) {
  POINT p = ToTarget(dc, x, y);
  int total = 0;
  if (dx)
    for (int i = 0; i < n; ++i) total += dx[i];
  else
    total = Width(f, s, n);
  // Without pixels the advance is still answered, so callers can carry on with positions.
  if (!t.px) return total;
  uint32_t fg = PixelFor(t, dc->st.textColor);
  // The background goes down in one piece before the glyphs. Filled character by character, it
  // would cut off ink that reaches into the next cell.
  if (fillBackground)
    SolidRect(dc, t, RECT{p.x, p.y, p.x + total, p.y + f->height}, PixelFor(t, dc->st.bkColor),
              0xF0, extra);
  int baseline = p.y + f->ascent;
  // The run is repeated for each clip rectangle. Antialiased edges blend with what is already
  // there, so this counts on rectangles that do not overlap: a shared pixel would be blended
  // twice.
  for (const RECT& c : dc->clip) {
    RECT clip = extra ? Intersect(c, *extra) : c;
    if (Empty(clip)) continue;
    // Skips rectangles clear of the cell; the 4 pixels leave room for ink that reaches above or
    // below it.
    if (clip.top >= p.y + f->height + 4 || clip.bottom <= p.y - 4) continue;
    int pen = p.x;
    for (int i = 0; i < n; ++i) {
      const Glyph& g = GlyphOf(f, BYTE(s[i]));
      DrawGlyph(t, g, pen, baseline, fg, clip);
      pen += dx ? dx[i] : g.advance;
    }
    int lineW = std::max(1, f->height / 16);
    if (f->underline) {
      RECT u{p.x, baseline + 1, p.x + total, baseline + 1 + lineW};
      SolidRect(dc, t, u, fg, 0xF0, &clip);
    }
    if (f->strikeOut) {
      int sy = baseline - (f->ascent - f->internalLeading) / 3;
      SolidRect(dc, t, RECT{p.x, sy, p.x + total, sy + lineW}, fg, 0xF0, &clip);
    }
  }
  return total;
}

// One stop is a step that repeats; two or more are positions from origin, with defaultStep taking
// over past the last. origin must be in the same coordinates as the x given to NextTab.
struct TabRule {
  int count;
  const int* stops;
  int origin;
  int defaultStep;
};

// Answers a stop strictly beyond x, so a tab that stands on a stop moves on: with a step of 50, 14
// gives 50 and 50 gives 100.
int NextTab(const TabRule& tr, int x) {
  int rel = x - tr.origin;
  if (tr.count >= 2) {
    for (int i = 0; i < tr.count; ++i)
      if (tr.stops[i] > rel) return tr.origin + tr.stops[i];
  }
  int step = (tr.count == 1 && tr.stops && tr.stops[0] > 0) ? tr.stops[0] : tr.defaultStep;
  if (step <= 0) step = 1;
  return tr.origin + (rel / step + 1) * step;
}

// Draws (when dc given) or measures a text with tabs; answers the width.
int TabbedRun(DC* dc, const Target* t, FontInstance* f, int x, int y, const char* s, int n,
              const TabRule& tr, bool fillBackground, const RECT* extra) {
  int pen = x, start = 0;
  // Runs one position past the end, so that the piece after the last tab is handled too. dc and t
  // are given together; with both null the loop just measures.
  for (int i = 0; i <= n; ++i) {
    if (i < n && s[i] != '\t') continue;
    int w = Width(f, s + start, i - start);
    if (dc) DrawRun(dc, *t, f, pen, y, s + start, i - start, nullptr, extra, fillBackground);
    pen += w;
    if (i < n) {
      int next = NextTab(tr, pen);
      // DrawRun fills behind characters alone, so the gap a tab leaves needs its own fill or old
      // pixels would show in it.
      if (dc && fillBackground) {
        POINT a = ToTarget(dc, pen, y);
        POINT b = ToTarget(dc, next, y + f->height);
        SolidRect(dc, *t, RECT{a.x, a.y, b.x, b.y}, PixelFor(*t, dc->st.bkColor), 0xF0, extra);
      }
      pen = next;
    }
    start = i + 1;
  }
  return pen - x;
}

}  // namespace

// Copies the description without opening a face; that waits until the font is used. The name's
// last byte is set to 0 because Lower reads up to a terminator.
HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return HFONT();
  auto f = std::make_unique<Font>();
  f->lf = *lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return HFONT(Insert(std::move(f)));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                 BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                 BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR faceName) {
  // Values go in by position and must follow the member order of LOGFONT. The empty braces clear
  // the name, which leaves a terminator behind the strncpy below.
  LOGFONT lf{height, width, escapement, orientation, weight, italic, underline, strikeOut,
             charSet, outPrecision, clipPrecision, quality, pitchAndFamily, {}};
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

BOOL GetTextMetrics(HDC h, TEXTMETRIC* tm) {
  DC* dc = DcOf(h);
  if (!dc || !tm) return FALSE;
  FontMetrics(RealizedFont(dc->st.font), *tm);
  return TRUE;
}

int GetTextFace(HDC h, int count, LPSTR name) {
  DC* dc = DcOf(h);
  if (!dc || !name || count <= 0) return 0;
  const std::string& face = RealizedFont(dc->st.font)->faceName;
  int n = std::min(count - 1, int(face.size()));
  std::memcpy(name, face.data(), size_t(n));
  name[n] = 0;
  return n;
}

// The width is in the low word and the height in the high word, so a width above 65535 wraps.
// Empty or null text still has the font's height.
DWORD GetTextExtent(HDC h, LPCSTR text, int count) {
  DC* dc = DcOf(h);
  if (!dc) return 0;
  FontInstance* f = RealizedFont(dc->st.font);
  int n = text ? std::max(0, count) : 0;
  return DWORD(MAKELONG(WORD(Width(f, text, n)), WORD(f->height)));
}

BOOL GetTextExtentPoint(HDC h, LPCSTR text, int count, SIZE* size) {
  DC* dc = DcOf(h);
  if (!dc || !size) return FALSE;
  FontInstance* f = RealizedFont(dc->st.font);
  *size = SIZE{Width(f, text, text ? std::max(0, count) : 0), f->height};
  return TRUE;
}

// widths needs room for last - first + 1 entries. The limit on last keeps c within a byte, the
// range of the glyph table.
BOOL GetCharWidth(HDC h, UINT first, UINT last, int* widths) {
  DC* dc = DcOf(h);
  if (!dc || !widths || first > last || last > 0xFF) return FALSE;
  FontInstance* f = RealizedFont(dc->st.font);
  for (UINT c = first; c <= last; ++c) widths[c - first] = GlyphOf(f, BYTE(c)).advance;
  return TRUE;
}

BOOL ExtTextOut(HDC h, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                const int* dx) {
  DC* dc = DcOf(h);
  if (!dc) return FALSE;
  Target t = TargetOf(dc);
  FontInstance* f = RealizedFont(dc->st.font);
  int n = text ? int(count) : 0;
  RECT extra{};
  bool clipped = false;
  if (rect) {
    extra = LogicalRectToTarget(dc, rect->left, rect->top, rect->right, rect->bottom);
    // Comes before the exit for empty text, because ETO_OPAQUE without text is a plain rectangle
    // fill. It ignores bkMode, which governs the background of the text cell.
    if (options & ETO_OPAQUE) SolidRect(dc, t, extra, PixelFor(t, dc->st.bkColor));
    clipped = (options & ETO_CLIPPED) != 0;
  }
  if (n == 0) return TRUE;
  int width = dx ? 0 : Width(f, text, n);
  if (dx)
    for (int i = 0; i < n; ++i) width += dx[i];
  UINT align = dc->st.textAlign;
  if (align & TA_UPDATECP) {
    x = dc->st.pos.x;
    y = dc->st.pos.y;
  }
  int left = x;
  // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the larger value
  // is compared in full and tested first.
  if ((align & TA_CENTER) == TA_CENTER)
    left = x - width / 2;
  else if (align & TA_RIGHT)
    left = x - width;
  int top = y;
  if ((align & TA_BASELINE) == TA_BASELINE)
    top = y - f->ascent;
  else if (align & TA_BOTTOM)
    top = y - f->height;
  DrawRun(dc, t, f, left, top, text, n, dx, clipped ? &extra : nullptr, dc->st.bkMode == OPAQUE);
  if (align & TA_UPDATECP) {
    // The position moves to the far end of the text: right by the width for left alignment, left
    // by it for right alignment. Centred text leaves x in place.
    if ((align & TA_CENTER) != TA_CENTER) dc->st.pos.x = (align & TA_RIGHT) ? x - width : x + width;
  }
  return TRUE;
}

// A negative count becomes 0; converted straight to UINT it would be a huge length.
BOOL TextOut(HDC h, int x, int y, LPCSTR text, int count) {
  return ExtTextOut(h, x, y, 0, nullptr, text, UINT(std::max(0, count)), nullptr);
}

LONG TabbedTextOut(HDC h, int x, int y, LPCSTR text, int count, int tabCount,
                   const int* tabStops, int tabOrigin) {
  DC* dc = DcOf(h);
  if (!dc) return 0;
  Target t = TargetOf(dc);
  FontInstance* f = RealizedFont(dc->st.font);
  // Without stops, tabs fall every 8 average widths. tabOrigin lets pieces of one line drawn in
  // separate calls share their stops.
  TabRule tr{tabStops ? tabCount : 0, tabStops, tabOrigin, 8 * f->aveCharWidth};
  int w = TabbedRun(dc, &t, f, x, y, text, text ? std::max(0, count) : 0, tr,
                    dc->st.bkMode == OPAQUE, nullptr);
  return MAKELONG(WORD(w), WORD(f->height));
}

DWORD GetTabbedTextExtent(HDC h, LPCSTR text, int count, int tabCount, const int* tabStops) {
  DC* dc = DcOf(h);
  if (!dc) return 0;
  FontInstance* f = RealizedFont(dc->st.font);
  TabRule tr{tabStops ? tabCount : 0, tabStops, 0, 8 * f->aveCharWidth};
  int w = TabbedRun(nullptr, nullptr, f, 0, 0, text, text ? std::max(0, count) : 0, tr, false, nullptr);
  return DWORD(MAKELONG(WORD(w), WORD(f->height)));
}

// ---- DrawText

namespace {

// One output line of DrawText. marks refer to text after prefixes are removed and the line is cut,
// so they must be shifted whenever text is.
struct Line {
  std::string text;         // prefixes resolved
  std::vector<int> marks;   // indexes in `text` of the characters to underline
  int width = 0;
};

// Strips '&' prefixes: "&&" is one '&', "&x" underlines x.
void ResolvePrefixes(const std::string& in, bool noPrefix, Line& out) {
  out.text.clear();
  out.marks.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    // S&ave gives Save with a mark at 1. A mark is stored where a character follows, so it is a
    // valid index into text; a lone & at the end disappears.
    if (!noPrefix && in[i] == '&') {
      if (i + 1 < in.size() && in[i + 1] == '&') {
        out.text += '&';
        ++i;
      } else if (i + 1 < in.size()) {
        out.marks.push_back(int(out.text.size()));
      }
      continue;
    }
    out.text += in[i];
  }
}

int LineWidth(FontInstance* f, const std::string& s, bool tabs, int tabStep) {
  if (!tabs) return Width(f, s.data(), int(s.size()));
  TabRule tr{0, nullptr, 0, tabStep};
  return TabbedRun(nullptr, nullptr, f, 0, 0, s.data(), int(s.size()), tr, false, nullptr);
}

}  // namespace

int DrawText(HDC h, LPCSTR text, int count, RECT* rect, UINT format) {
  DC* dc = DcOf(h);
  if (!dc || !rect) return 0;
  FontInstance* f = RealizedFont(dc->st.font);
  int n = TextLength(text, count);
  int tabChars = 8;
  // The byte with the tab width covers the bits of flags such as DT_CALCRECT, DT_NOCLIP and
  // DT_NOPREFIX, so with DT_TABSTOP those flags are not recognized. It is read first, then
  // cleared.
  if (format & DT_TABSTOP) {
    tabChars = (format >> 8) & 0xFF;
    format &= 0xFF;
  }
  bool single = format & DT_SINGLELINE;
  bool noPrefix = format & DT_NOPREFIX;
  bool tabs = format & DT_EXPANDTABS;
  int tabStep = std::max(1, tabChars) * f->aveCharWidth;
  int lineH = f->height + ((format & DT_EXTERNALLEADING) ? f->externalLeading : 0);
  int boxW = rect->right - rect->left;

  // Split into raw lines, then wrap words when asked.
  std::vector<std::string> raw;
  std::string cur;
  for (int i = 0; i < n; ++i) {
    char c = text[i];
    // A carriage return with its line feed makes one break, and either alone makes one too. A
    // single line drops both.
    if (!single && (c == '\n' || c == '\r')) {
      raw.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      continue;
    }
    if (single && (c == '\n' || c == '\r')) continue;
    cur += c;
  }
  // Runs for empty text too, so there is at least one line and the height is not 0.
  raw.push_back(cur);

  std::vector<Line> lines;
  for (const std::string& r : raw) {
    Line whole;
    // Prefixes go before measuring, so a hidden & takes no width and cannot cause a wrap.
    ResolvePrefixes(r, noPrefix, whole);
    if (!(format & DT_WORDBREAK) || single) {
      whole.width = LineWidth(f, whole.text, tabs, tabStep);
      lines.push_back(whole);
      continue;
    }
    // Break at spaces so that each line fits; a word longer than the box keeps its own line.
    size_t pos = 0;
    const std::string& s = whole.text;
    // A do loop, so that an empty line still yields a Line and keeps its height.
    do {
      size_t lineEnd = pos, scan = pos;
      while (scan < s.size()) {
        size_t wordEnd = scan;
        while (wordEnd < s.size() && s[wordEnd] == ' ') ++wordEnd;
        while (wordEnd < s.size() && s[wordEnd] != ' ') ++wordEnd;
        // The first word is accepted however wide it is, which also makes the outer loop advance.
        // In a box that just fits alpha beta, trying gamma stops the scan and leaves lineEnd
        // behind beta.
        if (lineEnd > pos && LineWidth(f, s.substr(pos, wordEnd - pos), tabs, tabStep) > boxW) break;
        lineEnd = wordEnd;
        scan = wordEnd;
      }
      if (lineEnd == pos) lineEnd = s.size();
      Line l;
      // Spaces at the break are cut so that they do not shift centred or right-aligned text; those
      // before the next word are skipped below.
      size_t trimmed = lineEnd;
      while (trimmed > pos && s[trimmed - 1] == ' ') --trimmed;
      l.text = s.substr(pos, trimmed - pos);
      for (int m : whole.marks)
        if (m >= int(pos) && m < int(trimmed)) l.marks.push_back(m - int(pos));
      l.width = LineWidth(f, l.text, tabs, tabStep);
      lines.push_back(l);
      pos = lineEnd;
      while (pos < s.size() && s[pos] == ' ') ++pos;
    } while (pos < s.size());
  }

  int totalH = lineH * int(lines.size());
  // Measuring ends here, before drawing starts. Left and top stay, while right can pass the given
  // box when a word is too wide for it.
  if (format & DT_CALCRECT) {
    int maxW = 0;
    for (const Line& l : lines) maxW = std::max(maxW, l.width);
    rect->right = rect->left + maxW;
    rect->bottom = rect->top + totalH;
    return totalH;
  }

  int y = rect->top;
  // Vertical placement applies to a single line; otherwise text starts at the top. A box from 4 to
  // 40 with a line of 16 gives (4 + 40 - 16) / 2 = 14.
  if (single) {
    if (format & DT_VCENTER)
      y = (rect->top + rect->bottom - lineH) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - lineH;
  }
  Target t = TargetOf(dc);
  RECT box = LogicalRectToTarget(dc, rect->left, rect->top, rect->right, rect->bottom);
  const RECT* extra = (format & DT_NOCLIP) ? nullptr : &box;
  bool opaque = dc->st.bkMode == OPAQUE;
  for (const Line& l : lines) {
    int x = rect->left;
    if (format & DT_CENTER)
      x = (rect->left + rect->right - l.width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - l.width;
    // Stops count from the line's own left edge, matching the origin 0 in LineWidth, so a centred
    // or right-aligned line keeps the width it was placed by.
    TabRule tr{0, nullptr, x, tabStep};
    if (tabs)
      TabbedRun(dc, &t, f, x, y, l.text.data(), int(l.text.size()), tr, opaque, extra);
    else
      DrawRun(dc, t, f, x, y, l.text.data(), int(l.text.size()), nullptr, extra, opaque);
    // Marks are drawn after the text, since an opaque background would cover them.
    for (int m : l.marks) {
      int before = tabs ? TabbedRun(nullptr, nullptr, f, x, y, l.text.data(), m, tr, false, nullptr)
                        : Width(f, l.text.data(), m);
      int cw = GlyphOf(f, BYTE(l.text[size_t(m)])).advance;
      POINT a = ToTarget(dc, x + before, y + f->ascent + 1);
      SolidRect(dc, t, RECT{a.x, a.y, a.x + cw, a.y + 1}, PixelFor(t, dc->st.textColor), 0xF0, extra);
    }
    y += lineH;
  }
  return totalH;
}
