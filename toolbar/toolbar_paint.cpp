/*
 * Draws toolbar buttons from one process-wide set of GDI objects, held in lib and shared by the
 * toolbars that acquire them. A paint runs from PaintToolbar through ColourCheck, which fixes the
 * colours in use, to DrawItems, which walks the buttons and calls DrawButton for the visible ones.
 * Images come from bitmaps selected one at a time into the image surface; the mask surface turns
 * them into one-bit masks for the disabled, checked and indeterminate looks. Both surfaces must be
 * acquired before a paint, and the image surface gets its former bitmap back at the end of it.
 */
#include "toolbar_paint.h"

#include <cstdlib>
#include <cstring>

namespace qzwgtb {
namespace {

// State shared by all toolbars. The brush and the two surfaces are counted separately, and each is
// freed when its own count falls to zero.
struct Library {
  HBRUSH ditherBrush;
  int ditherUsers = 0;
  HDC imageSurface;
  HDC maskSurface;
  HBITMAP maskBitmap;
  HBITMAP maskHeldBefore;  // put back before the mask context goes
  int surfaceUsers = 0;
  ButtonColours inUse{kNoColour, kNoColour, kNoColour, kNoColour};
  // Starts as kNoColour, which no real colour equals, so the first ColourCheck always finds a
  // change.
  ButtonColours lastSeen{kNoColour, kNoColour, kNoColour, kNoColour};
  // Which source is selected into the image surface during the current paint.
  const ToolbarRecord* currentRecord = nullptr;
  // Index into currentRecord's imageSources, or -1 when nothing is selected. It means something
  // only together with currentRecord, and only during a paint.
  int currentSource = -1;
  HBITMAP imageHeldBefore;  // the image surface's bitmap before the paint's first select
};
Library lib;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

RGBQUAD Quad(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

// A rectangle in one exact colour.
void Fill(HDC dc, int x, int y, int w, int h, COLORREF c) {
  RECT r{x, y, x + w, y + h};
  SetBkColor(dc, c);
  ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// Builds an 8 x 8 checkerboard of the two colours. They are fixed in the bitmap when the brush is
// made, so a change of system colours needs a new brush. Returns null on failure.
HBRUSH MakeDitherBrush(COLORREF face, COLORREF highlight) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = 8;
  info.header.biHeight = 8;
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  info.header.biCompression = BI_RGB;
  info.colours[0] = Quad(face);
  info.colours[1] = Quad(highlight);
  // Rows are stored bottom-up and padded to 4 bytes; the bottom row is 0xAA.
  BYTE bits[8 * 4] = {};
  // Clear bits take the face colour and set bits the highlight. 0xAA is 10101010 and 0x55 is
  // 01010101, so alternate rows are shifted by one pixel. Only the first byte of each 4-byte row
  // carries pixels.
  for (int row = 0; row < 8; ++row) bits[row * 4] = (row % 2 == 0) ? 0xAA : 0x55;
  HDC screen = GetDC(HWND());
  HBITMAP bitmap = CreateDIBitmap(screen, &info.header, CBM_INIT, bits,
                                  reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
  ReleaseDC(HWND(), screen);
  if (!bitmap) return HBRUSH();
  HBRUSH brush = CreatePatternBrush(bitmap);
  // The brush keeps its own pattern, so the bitmap can go whether or not the brush was made.
  DeleteObject(bitmap);
  return brush;
}

// Selects the bitmap into the image surface; remembers what it held at the paint's first
// select so that the paint can put it back.
bool SelectIntoImageSurface(HBITMAP bitmap) {
  if (!bitmap) return false;
  HBITMAP before = SelectObject(lib.imageSurface, bitmap);
  if (!before) return false;
  // Later selects in the same paint return the previous source's bitmap, so only the first
  // returned one is the surface's own.
  if (!lib.imageHeldBefore) lib.imageHeldBefore = before;
  return true;
}

// Makes the source that holds this image current on the image surface, loading its bitmap if
// needed. On failure the earlier selection and its origin stay as they were, so images of that
// source can still be drawn.
bool SelectImage(ToolbarRecord& rec, int image) {
  int first = 0;
  int s = SourceOfImage(rec, image, first);
  if (s < 0 || !lib.imageSurface) return false;
  if (lib.currentRecord == &rec && lib.currentSource == s) return true;
  ImageSource& src = rec.imageSources[s];
  // A bitmap that is present but cannot be selected is replaced once: deleted and loaded again if
  // it came from a module, or taken afresh from bitmapName, which holds the caller's own handle
  // when there is no module.
  if (!src.loadedBitmap || !SelectIntoImageSurface(src.loadedBitmap)) {
    if (src.loadedBitmap && src.module) DeleteObject(src.loadedBitmap);
    src.loadedBitmap = src.module ? LoadMappedBitmap(src.module, src.bitmapName)
                                  : HBITMAP(src.bitmapName);
    if (!src.loadedBitmap || !SelectIntoImageSurface(src.loadedBitmap)) return false;
  }
  lib.currentRecord = &rec;
  lib.currentSource = s;
  // Lets callers address images by their toolbar-wide index. With first = 10, image 12 is read at
  // logical x 192, which the origin of 160 turns into pixel 32 of this bitmap.
  SetWindowOrg(lib.imageSurface, kImageWidth * first, 0);
  return true;
}

// The mask of the image area: 1 for background and for face- or highlight-coloured image
// pixels, 0 for the image's drawn pixels.
void BuildMask(int image, int fw, int fh, int dx, int dy) {
  PatBlt(lib.maskSurface, 0, 0, fw, fh, WHITENESS);
  // Copying colour to a one-bit surface gives 1 where a pixel equals the source's background
  // colour and 0 elsewhere. The second copy is ORed in, so a pixel matching either colour ends as
  // 1.
  SetBkColor(lib.imageSurface, lib.inUse.face);
  BitBlt(lib.maskSurface, dx, dy, kImageWidth, kImageHeight, lib.imageSurface,
         kImageWidth * image, 0, SRCCOPY);
  SetBkColor(lib.imageSurface, lib.inUse.highlight);
  BitBlt(lib.maskSurface, dx, dy, kImageWidth, kImageHeight, lib.imageSurface,
         kImageWidth * image, 0, SRCPAINT);
}

// Paints where the mask is black with a solid brush; the layer is left out when the brush
// cannot be had.
void PaintWhereBlack(HDC dc, int x, int y, int w, int h, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  HBRUSH before = SelectObject(dc, brush);
  if (before) {
    BitBlt(dc, x, y, w, h, lib.maskSurface, 0, 0, kPaintWhereBlack);
    SelectObject(dc, before);
  }
  DeleteObject(brush);
}

}  // namespace

// The handles in the snapshot still belong to lib; the caller must not delete them.
DrawingState CurrentDrawingState() {
  return DrawingState{lib.ditherBrush, lib.ditherUsers, lib.imageSurface, lib.maskSurface,
                      lib.maskBitmap,  lib.surfaceUsers, lib.inUse,       lib.lastSeen};
}

// Each success must be matched by one ReleaseDitherBrush. A failure leaves the count unchanged, so
// it must not be matched.
bool AcquireDitherBrush() {
  if (lib.ditherBrush) {
    ++lib.ditherUsers;
    return true;
  }
  HBRUSH brush = MakeDitherBrush(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNHIGHLIGHT));
  if (!brush) return false;
  lib.ditherBrush = brush;
  lib.ditherUsers = 1;
  return true;
}

void ReleaseDitherBrush() {
  if (lib.ditherUsers <= 0) return;
  if (--lib.ditherUsers == 0) {
    DeleteObject(lib.ditherBrush);
    lib.ditherBrush = HBRUSH();
  }
}

bool AcquireSurfaces() {
  if (lib.surfaceUsers > 0) {
    ++lib.surfaceUsers;
    return true;
  }
  HDC image = CreateCompatibleDC(HDC());
  HDC mask = CreateCompatibleDC(HDC());
  HBITMAP bitmap = CreateBitmap(kCellWidth, kCellHeight, 1, 1, nullptr);
  // The mask bitmap stays selected for the life of the surfaces. It is one whole cell, 24 x 22,
  // which is enough for the largest face area of 21 x 19.
  HBITMAP before = (mask && bitmap) ? SelectObject(mask, bitmap) : HBITMAP();
  if (!image || !mask || !bitmap || !before) {
    if (mask) DeleteDC(mask);
    if (bitmap) DeleteObject(bitmap);
    if (image) DeleteDC(image);
    return false;
  }
  lib.imageSurface = image;
  lib.maskSurface = mask;
  lib.maskBitmap = bitmap;
  lib.maskHeldBefore = before;
  lib.surfaceUsers = 1;
  return true;
}

void ReleaseSurfaces() {
  if (lib.surfaceUsers <= 0) return;
  if (--lib.surfaceUsers > 0) return;
  // A bitmap cannot be deleted while it is selected into a context, so the original goes back
  // first and maskBitmap is deleted last.
  SelectObject(lib.maskSurface, lib.maskHeldBefore);
  DeleteDC(lib.maskSurface);
  DeleteDC(lib.imageSurface);
  DeleteObject(lib.maskBitmap);
  lib.maskSurface = HDC();
  lib.imageSurface = HDC();
  lib.maskBitmap = HBITMAP();
  lib.maskHeldBefore = HBITMAP();
  lib.currentRecord = nullptr;
  lib.currentSource = -1;
}

// Must run outside a paint, when none of these bitmaps is selected. Sources without a module hold
// the caller's bitmap, which is left alone; dropped ones are loaded again by SelectImage at the
// next paint.
void DropLoadedImages(ToolbarRecord& rec) {
  for (ImageSource& src : rec.imageSources) {
    if (src.module && src.loadedBitmap) {
      DeleteObject(src.loadedBitmap);
      src.loadedBitmap = HBITMAP();
    }
  }
  // Keeps SelectImage from taking its shortcut for a source whose bitmap has just been deleted.
  if (lib.currentRecord == &rec) lib.currentSource = -1;
}

// Must come before any drawing of a paint, since the frame, mask and layer colours are all read
// from lib.inUse.
void ColourCheck(ToolbarRecord& rec) {
  lib.inUse = ButtonColours{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW),
                            GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_WINDOWFRAME)};
  const ButtonColours& a = lib.inUse;
  const ButtonColours& b = lib.lastSeen;
  if (a.face == b.face && a.shadow == b.shadow && a.highlight == b.highlight &&
      a.frame == b.frame)
    return;
  lib.lastSeen = lib.inUse;
  if (lib.ditherBrush) {
    HBRUSH rebuilt = MakeDitherBrush(a.face, a.highlight);
    // If the new brush cannot be made, the old one stays in use, so a held brush is never lost
    // here.
    if (rebuilt) {
      DeleteObject(lib.ditherBrush);
      lib.ditherBrush = rebuilt;
    }
  }
  DropLoadedImages(rec);
}

void MapColourTable(RGBQUAD* table, int entries) {
  static const struct {
    COLORREF stored;
    int systemColour;
  } map[] = {{RGB(0, 0, 0), COLOR_BTNTEXT},         {RGB(128, 128, 128), COLOR_BTNSHADOW},
             {RGB(192, 192, 192), COLOR_BTNFACE},   {RGB(255, 255, 255), COLOR_BTNHIGHLIGHT},
             {RGB(0, 0, 255), COLOR_HIGHLIGHT},     {RGB(255, 0, 255), COLOR_WINDOW}};
  RGBQUAD replacement[6];
  for (int m = 0; m < 6; ++m) replacement[m] = Quad(GetSysColor(map[m].systemColour));
  for (int i = 0; i < entries; ++i) {
    for (int m = 0; m < 6; ++m) {
      RGBQUAD stored = Quad(map[m].stored);
      // All four bytes are compared, so an entry whose reserved byte is not zero is left unmapped.
      if (std::memcmp(&table[i], &stored, sizeof stored) == 0) {
        table[i] = replacement[m];
        // Stops after one replacement. Otherwise an entry just mapped to a system colour that
        // equals a later stored colour would be mapped a second time.
        break;
      }
    }
  }
}

HBITMAP CreateMappedBitmap(void* packedDib, size_t size) {
  if (!packedDib || size < sizeof(BITMAPINFOHEADER)) return HBITMAP();
  auto* header = static_cast<BITMAPINFOHEADER*>(packedDib);
  if (header->biSize != sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 ||
      header->biHeight == 0 || header->biWidth > 32767 || std::abs(header->biHeight) > 32767)
    return HBITMAP();
  int bitCount = header->biBitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    return HBITMAP();
  size_t entries = bitCount <= 8 ? (size_t{1} << bitCount) : 0;
  size_t bitsOffset = sizeof(BITMAPINFOHEADER) + 4 * entries;
  int width = header->biWidth;
  int height = std::abs(header->biHeight);
  // Rows are padded to whole 32-bit units: 17 pixels of 4 bits are 68 bits, which take 3 units or
  // 12 bytes.
  size_t rowBytes = ((size_t(width) * bitCount + 31) / 32) * 4;
  // Dividing the remaining size avoids multiplying row bytes by height, and the first test keeps
  // the subtraction from wrapping below zero.
  if (size < bitsOffset || (size - bitsOffset) / rowBytes < size_t(height)) return HBITMAP();
  auto* table = reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(packedDib) + sizeof(BITMAPINFOHEADER));
  MapColourTable(table, static_cast<int>(entries));
  const void* bits = static_cast<BYTE*>(packedDib) + bitsOffset;

  HDC screen = GetDC(HWND());
  HBITMAP bitmap = CreateDiscardableBitmap(screen, width, height);
  HDC temp = CreateCompatibleDC(screen);
  ReleaseDC(HWND(), screen);
  bool drawn = false;
  if (bitmap && temp) {
    HBITMAP before = SelectObject(temp, bitmap);
    if (before) {
      drawn = StretchDIBits(temp, 0, 0, width, height, 0, 0, width, height, bits,
                            reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS,
                            SRCCOPY) > 0;
      // The bitmap must leave the temporary context before it is returned, or the image surface
      // could not select it.
      SelectObject(temp, before);
    }
  }
  if (temp) DeleteDC(temp);
  if (!drawn && bitmap) {
    DeleteObject(bitmap);
    return HBITMAP();
  }
  return bitmap;
}

HBITMAP LoadMappedBitmap(HINSTANCE module, WORD id) {
  HRSRC found = FindResource(module, MAKEINTRESOURCE(id), RT_BITMAP);
  if (!found) return HBITMAP();
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return HBITMAP();
  HBITMAP bitmap;
  // Each load is a private copy of the stored bytes, so mapping in place is safe.
  if (void* data = LockResource(loaded)) bitmap = CreateMappedBitmap(data, SizeofResource(module, found));
  FreeResource(loaded);
  return bitmap;
}

// Reduces the state to what is drawn. Pressed or disabled overrides indeterminate; an enabled,
// unpressed indeterminate button keeps that bit alone, losing enabled and checked, so DrawButton
// sends it down the mask path.
BYTE EffectiveState(BYTE s) {
  if (!(s & QZTB_STATE_INDETERMINATE)) return s;
  if (s & QZTB_STATE_PRESSED) return s & ~QZTB_STATE_INDETERMINATE;
  if (s & QZTB_STATE_ENABLED) return QZTB_STATE_INDETERMINATE;
  return s & ~QZTB_STATE_INDETERMINATE;
}

void DrawFrame(HDC dc, int x, int y, int w, int h, BYTE e) {
  const ButtonColours& c = lib.inUse;
  Fill(dc, x, y, w, h, c.face);
  // The four frame lines stop one pixel short of the corners, which keep the face colour and make
  // the button look rounded.
  Fill(dc, x + 1, y, w - 2, 1, c.frame);
  Fill(dc, x + 1, y + h - 1, w - 2, 1, c.frame);
  Fill(dc, x, y + 1, 1, h - 2, c.frame);
  Fill(dc, x + w - 1, y + 1, 1, h - 2, c.frame);
  if (e & QZTB_STATE_PRESSED) {
    Fill(dc, x + 1, y + 1, 1, h - 2, c.shadow);
    Fill(dc, x + 1, y + 1, w - 2, 1, c.shadow);
  } else {
    Fill(dc, x + 1, y + 1, 1, h - 3, c.highlight);
    Fill(dc, x + 1, y + 1, w - 3, 1, c.highlight);
    Fill(dc, x + w - 2, y + 1, 1, h - 2, c.shadow);
    Fill(dc, x + 1, y + h - 2, w - 2, 1, c.shadow);
    Fill(dc, x + w - 3, y + 2, 1, h - 4, c.shadow);
    Fill(dc, x + 2, y + h - 3, w - 4, 1, c.shadow);
  }
}

void DrawButton(HDC dc, ToolbarRecord& rec, const ToolbarButton& button, int x, int y) {
  const int w = kCellWidth, h = kCellHeight;
  BYTE e = EffectiveState(button.state);
  bool down = (e & (QZTB_STATE_PRESSED | QZTB_STATE_CHECKED)) != 0;
  // A button that is down has a face area of 21 x 19 and dx = 2, dy = 2; otherwise it is 19 x 17
  // with dx = 1, dy = 1. The image therefore moves one pixel right and down when the button goes
  // down.
  int faceW = down ? w : w - 2;
  int faceH = down ? h : h - 2;
  DrawFrame(dc, x, y, w, h, e);
  int fw = faceW - 3, fh = faceH - 3;
  // Without its image the button keeps just the frame and face already drawn.
  if (!SelectImage(rec, button.image)) return;
  int dx = (fw - kImageWidth) / 2;
  int dy = down ? 2 : 1;
  bool maskBuilt = false;
  if (e & QZTB_STATE_ENABLED) {
    BitBlt(dc, x + 2 + dx, y + 2 + dy, kImageWidth, kImageHeight, lib.imageSurface,
           kImageWidth * button.image, 0, SRCCOPY);
  } else {
    BuildMask(button.image, fw, fh, dx, dy);
    maskBuilt = true;
    // DrawFrame leaves its last fill colour as the background. The mask operations need black for
    // 0 and white for 1, so both colours are set again.
    SetTextColor(dc, kBlack);
    SetBkColor(dc, kWhite);
    // Disabled images look engraved: a highlight copy one pixel lower right, then the shadow copy
    // over it. Indeterminate ones get the shadow copy alone.
    if (!(e & QZTB_STATE_INDETERMINATE))
      PaintWhereBlack(dc, x + 3, y + 3, fw, fh, lib.inUse.highlight);
    PaintWhereBlack(dc, x + 2, y + 2, fw, fh, lib.inUse.shadow);
    if (e & QZTB_STATE_CHECKED) {
      // Shield the highlight copy from the dither as well: each pixel ANDed with the one
      // to its upper left. Rows go bottom-up so every read sees an unchanged pixel.
      for (int j = fh - 1; j >= 1; --j)
        BitBlt(lib.maskSurface, 1, j, fw - 1, 1, lib.maskSurface, 0, j - 1, SRCAND);
    }
  }
  if (e & (QZTB_STATE_CHECKED | QZTB_STATE_INDETERMINATE)) {
    if (!maskBuilt) BuildMask(button.image, fw, fh, dx, dy);
    SetTextColor(dc, kBlack);
    SetBkColor(dc, kWhite);
    HBRUSH before = lib.ditherBrush ? SelectObject(dc, lib.ditherBrush) : HBRUSH();
    if (!before) return;
    // Dithers the background and the face- or highlight-coloured image pixels, leaving the drawn
    // pixels as they are.
    BitBlt(dc, x + 2, y + 2, fw, fh, lib.maskSurface, 0, 0, kPaintWhereWhite);
    SelectObject(dc, before);
  }
}

bool DrawItems(HDC dc, ToolbarRecord& rec, int clientHeight) {
  lib.currentRecord = nullptr;
  lib.currentSource = -1;
  lib.imageHeldBefore = HBITMAP();
  // Image 0 is tried before anything is drawn, so a toolbar with no usable image fails as a whole.
  if (!SelectImage(rec, 0)) {
    if (lib.imageHeldBefore) SelectObject(lib.imageSurface, lib.imageHeldBefore);
    lib.imageHeldBefore = HBITMAP();
    lib.currentSource = -1;
    return false;
  }
  int top = (clientHeight - kCellHeight) / 2;
  int x = kFirstItemX;
  for (size_t i = 0; i < rec.buttons.size(); ++i) {
    const ToolbarButton& b = rec.buttons[i];
    if (IsHidden(b)) continue;
    if (!IsButton(b)) {
      // A separator stores its width in the image field.
      x += b.image;
      continue;
    }
    RECT cell{x, top, x + kCellWidth, top + kCellHeight};
    // Only the drawing is skipped for a cell out of view; x still advances. Buttons start at 8,
    // 31, 54 and so on when no separator comes between them.
    if (RectVisible(dc, &cell)) DrawButton(dc, rec, b, x, top);
    x += kButtonAdvance;
  }
  // A bitmap left selected here could not be deleted later by DropLoadedImages.
  SelectObject(lib.imageSurface, lib.imageHeldBefore);
  lib.imageHeldBefore = HBITMAP();
  lib.currentSource = -1;  // nothing of this paint stays selected
  return true;
}

LRESULT PaintToolbar(HWND window, ToolbarRecord& rec) {
  ColourCheck(rec);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  RECT client{};
  GetClientRect(window, &client);
  if (dc && client.right - client.left > 0) DrawItems(dc, rec, client.bottom - client.top);
  // Runs even when nothing was drawn, because it ends the paint that BeginPaint started.
  EndPaint(window, &ps);

  if (GetWindowLong(window, GWL_STYLE) & WS_BORDER)
    return DefWindowProc(window, WM_PAINT, 0, 0);
  DefWindowProc(window, WM_PAINT, 0, 0);
  HDC edge = GetDC(window);
  if (!edge) return 1;
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN before = SelectObject(edge, light);
  MoveTo(edge, 0, 0);
  // LineTo leaves out its end point, so the last pixel drawn is at client.right - 1.
  LineTo(edge, client.right, 0);
  SelectObject(edge, dark);
  MoveTo(edge, 0, client.bottom - 1);
  LineTo(edge, client.right, client.bottom - 1);
  // Puts the context's own pen back so that neither new pen is selected when it is deleted.
  SelectObject(edge, before);
  DeleteObject(light);
  DeleteObject(dark);
  ReleaseDC(window, edge);
  return 1;
}

}  // namespace qzwgtb
