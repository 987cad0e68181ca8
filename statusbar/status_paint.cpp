/*
 * Draws the bar with GDI calls on a device context the caller supplies, and keeps the one font
 * that the field texts share. A field is painted in layers: box and frame first, then the text
 * over the fill; the border around the bar is a separate call. Pens, brushes and fonts selected
 * here are put back before return, while the text colour and background mode stay changed in the
 * context. The metrics for the layout come from the system font, not from the shared one.
 */
#include "status_paint.h"

#include <cstring>
#include <cstdlib>

namespace {

HFONT statusFont;

}  // namespace

BOOL Paint3DRect(HDC dc, int style, int x, int y, int cx, int cy, COLORREF backColor) {
  // The fill: the null pen leaves the rectangle's last column and row out.
  HPEN oldPen = SelectObject(dc, HPEN(WORD(GetStockObject(NULL_PEN))));
  HBRUSH brush = CreateSolidBrush(backColor);
  HBRUSH oldBrush = SelectObject(dc, brush);
  // Rectangle leaves out its right and bottom edge, and the null pen takes one more column and
  // row. For x 1, y 4, cx 7, cy 16 the call gets (1, 4, 8, 22) and fills columns 1 to 6 and rows 4
  // to 20.
  Rectangle(dc, x, y, x + cx, y + cy + 2);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  BOOL result = DeleteObject(brush);
  if (style == 0) return result;

  HPEN shadow = CreatePen(PS_SOLID, 1, kShadowColor);
  HPEN white = HPEN(WORD(GetStockObject(WHITE_PEN)));
  HPEN first = style == 1 ? white : shadow;
  HPEN second = style == 1 ? shadow : white;
  oldPen = SelectObject(dc, first);
  // The outline is one path: up the left and along the top, then down the right and back along the
  // bottom in the second pen, which goes on from the current position. LineTo omits its end point,
  // so the bottom left pixel keeps the first pen's colour.
  MoveTo(dc, x - 1, y + cy + 1);
  LineTo(dc, x - 1, y - 1);
  LineTo(dc, x + cx - 1, y - 1);
  SelectObject(dc, second);
  LineTo(dc, x + cx - 1, y + cy + 1);
  LineTo(dc, x - 1, y + cy + 1);
  SelectObject(dc, oldPen);
  return DeleteObject(shadow);
}

void PaintStatusField(HDC dc, const StatusField& field, LPCSTR text) {
  // A field without width is never shown (a negative one cannot come from a sound layout).
  if (field.pixelWidth <= 0) return;
  Paint3DRect(dc, field.style & QZST_FRAME_MASK, field.x, field.y, field.pixelWidth,
              field.pixelHeight, field.backColor);
  if (text == nullptr || text[0] == '\0') return;
  UINT align;
  switch (field.style & QZST_ALIGN_MASK) {
    case QZST_ALIGN_CENTER: align = DT_CENTER; break;
    case QZST_ALIGN_LEFT: align = DT_LEFT; break;
    case QZST_ALIGN_RIGHT: align = DT_RIGHT; break;
    default: return;  // this field never shows its text
  }
  SetTextColor(dc, field.textColor);
  SetBkMode(dc, TRANSPARENT);
  HFONT oldFont = HFONT();
  if (statusFont) oldFont = SelectObject(dc, statusFont);
  RECT rect{field.x + 1, field.y, field.x + field.pixelWidth - 2, field.y + field.pixelHeight};
  // DT_NOPREFIX shows an ampersand as itself instead of underlining the next letter.
  DrawText(dc, text, -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
  if (statusFont) SelectObject(dc, oldFont);
}

void PaintBarBorder(HDC dc, int width, int height) {
  HPEN shadow = CreatePen(PS_SOLID, 1, kShadowColor);
  HPEN oldPen = SelectObject(dc, HPEN(WORD(GetStockObject(WHITE_PEN))));
  MoveTo(dc, 0, height);
  LineTo(dc, 0, 0);
  LineTo(dc, width - 1, 0);
  SelectObject(dc, shadow);
  LineTo(dc, width - 1, height - 1);
  LineTo(dc, 0, height - 1);
  SelectObject(dc, oldPen);
  DeleteObject(shadow);
}

void CreateStatusFont() {
  if (statusFont) return;
  LOGFONT font{};
  font.lfHeight = -10;
  font.lfWidth = 0;
  font.lfEscapement = 0;
  font.lfOrientation = 0;
  font.lfWeight = FW_NORMAL;
  font.lfItalic = 0;
  font.lfUnderline = 0;
  font.lfStrikeOut = 0;
  font.lfCharSet = ANSI_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfClipPrecision = CLIP_EMBEDDED;
  font.lfQuality = PROOF_QUALITY;
  font.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
  std::strcpy(font.lfFaceName, "MS Sans Serif");
  statusFont = CreateFontIndirect(&font);
}

void DeleteStatusFont() {
  if (statusFont) DeleteObject(statusFont);
  // Clearing the handle keeps a second call from deleting the font again; WEP and the unload
  // routine both end up here.
  statusFont = HFONT();
}

HFONT StatusFont() { return statusFont; }

FontMetrics SystemFontMetrics() {
  LOGFONT font{};
  FontMetrics m{0, 0};
  if (GetObject(GetStockObject(SYSTEM_FONT), sizeof font, &font) == sizeof font) {
    m.height = std::abs(font.lfHeight);
    m.averageWidth = font.lfWidth;
  }
  // A description that leaves a size to the face: ask the face itself.
  if (m.height == 0 || m.averageWidth == 0) {
    HDC dc = CreateCompatibleDC(HDC());
    if (dc) {
      HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
      TEXTMETRIC tm{};
      if (GetTextMetrics(dc, &tm)) {
        if (m.height == 0) m.height = tm.tmHeight;
        if (m.averageWidth == 0) m.averageWidth = tm.tmAveCharWidth;
      }
      SelectObject(dc, old);
      DeleteDC(dc);
    }
  }
  if (m.height == 0) m.height = 16;
  if (m.averageWidth == 0) m.averageWidth = 7;
  return m;
}
