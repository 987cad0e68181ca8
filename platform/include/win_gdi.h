// Drawing: device contexts, pens, brushes, fonts, bitmaps, raster operations, text, icons.
// Names, signatures and numbers are the platform's. Coordinates are logical (MM_TEXT:
// one unit = one pixel); colours are COLORREF 0x00BBGGRR.
//
// All GDI handles (and HDC, HICON) come from one table and are never below 0x0100, so a
// class brush given as "colour index + 1" never collides with a real brush.
#pragma once

#include "win_types.h"

// ---- Structures ---------------------------------------------------------------------------

inline constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  int lfHeight;  // > 0: cell height; < 0: character height (cell minus internal leading)
  int lfWidth;   // average character width; 0 = the face's own
  int lfEscapement;
  int lfOrientation;
  int lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
using LPLOGFONT = LOGFONT*;

struct TEXTMETRIC {
  int tmHeight;
  int tmAscent;
  int tmDescent;
  int tmInternalLeading;
  int tmExternalLeading;
  int tmAveCharWidth;
  int tmMaxCharWidth;
  int tmWeight;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmPitchAndFamily;  // TMPF_FIXED_PITCH set means *variable* pitch, as on the platform
  BYTE tmCharSet;
  int tmOverhang;
  int tmDigitizedAspectX;
  int tmDigitizedAspectY;
};
using LPTEXTMETRIC = TEXTMETRIC*;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  int lbHatch;  // BS_PATTERN: the bitmap handle
};

struct BITMAP {
  int bmType;
  int bmWidth;
  int bmHeight;
  int bmWidthBytes;
  BYTE bmPlanes;
  BYTE bmBitsPixel;
  void* bmBits;
};

#pragma pack(push, 1)
struct BITMAPINFOHEADER {  // 40 bytes
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // > 0: rows stored bottom-up
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
struct BITMAPFILEHEADER {  // 14 bytes, before a DIB in a .BMP file
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPFILEHEADER) == 14);

// ---- Constants ----------------------------------------------------------------------------

// Stock objects
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;

// Background modes
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Binary raster operations for pens (SetROP2)
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// Ternary raster operations (BitBlt, PatBlt, StretchDIBits). Bits 16-23 are the truth
// table over pattern (0xF0), source (0xCC) and destination (0xAA); any such code works.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Pen styles
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

// Brush styles
inline constexpr int BS_SOLID = 0;
inline constexpr int BS_NULL = 1;
inline constexpr int BS_HOLLOW = BS_NULL;
inline constexpr int BS_HATCHED = 2;
inline constexpr int BS_PATTERN = 3;

// ExtTextOut options
inline constexpr UINT ETO_GRAYED = 0x0001;
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// Text alignment
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

// DrawText formats
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_TABSTOP = 0x0080;  // characters per tab stop in bits 8-15
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_EXTERNALLEADING = 0x0200;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_INTERNAL = 0x1000;

// Fonts
inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_THIN = 100;
inline constexpr int FW_EXTRALIGHT = 200;
inline constexpr int FW_LIGHT = 300;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_MEDIUM = 500;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_EXTRABOLD = 800;
inline constexpr int FW_HEAVY = 900;

inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE OEM_CHARSET = 255;

inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_STRING_PRECIS = 1;
inline constexpr BYTE OUT_CHARACTER_PRECIS = 2;
inline constexpr BYTE OUT_STROKE_PRECIS = 3;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE OUT_DEVICE_PRECIS = 5;
inline constexpr BYTE OUT_RASTER_PRECIS = 6;
inline constexpr BYTE OUT_TT_ONLY_PRECIS = 7;

inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
inline constexpr BYTE CLIP_STROKE_PRECIS = 2;
inline constexpr BYTE CLIP_LH_ANGLES = 0x10;
inline constexpr BYTE CLIP_TT_ALWAYS = 0x20;
inline constexpr BYTE CLIP_EMBEDDED = 0x80;

inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;

inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;

// Bitmaps
inline constexpr DWORD CBM_INIT = 0x00000004;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD BI_RGB = 0;

// Clipping answers
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// GetDeviceCaps
inline constexpr int DRIVERVERSION = 0;
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMBRUSHES = 16;
inline constexpr int NUMPENS = 18;
inline constexpr int NUMFONTS = 22;
inline constexpr int NUMCOLORS = 24;
inline constexpr int RASTERCAPS = 38;
inline constexpr int ASPECTX = 40;
inline constexpr int ASPECTY = 42;
inline constexpr int ASPECTXY = 44;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int NUMRESERVED = 106;
inline constexpr int COLORRES = 108;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_BITMAP64 = 0x0008;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_DIBTODEV = 0x0200;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;

// ---- Device contexts ----------------------------------------------------------------------

// NULL: compatible with the screen. The new context holds a 1 x 1 one-bit bitmap.
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
PLATFORM_API BOOL DeleteDC(HDC dc);
PLATFORM_API int SaveDC(HDC dc);
PLATFORM_API BOOL RestoreDC(HDC dc, int savedDC);  // -1: the last saved state
PLATFORM_API int GetDeviceCaps(HDC dc, int index);

// Answers the previously selected object of that kind, or 0 on failure (a bitmap can be
// selected into one memory context at a time, and only into memory contexts).
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
inline HPEN SelectObject(HDC dc, HPEN pen) { return HPEN(WORD(SelectObject(dc, ToGdiObj(pen)))); }
inline HBRUSH SelectObject(HDC dc, HBRUSH brush) {
  return HBRUSH(WORD(SelectObject(dc, ToGdiObj(brush))));
}
inline HFONT SelectObject(HDC dc, HFONT font) {
  return HFONT(WORD(SelectObject(dc, ToGdiObj(font))));
}
inline HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
  return HBITMAP(WORD(SelectObject(dc, ToGdiObj(bitmap))));
}

// FALSE for an unknown handle or an object still selected into a context; stock objects
// are never freed.
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
inline BOOL DeleteObject(HPEN o) { return DeleteObject(ToGdiObj(o)); }
inline BOOL DeleteObject(HBRUSH o) { return DeleteObject(ToGdiObj(o)); }
inline BOOL DeleteObject(HFONT o) { return DeleteObject(ToGdiObj(o)); }
inline BOOL DeleteObject(HBITMAP o) { return DeleteObject(ToGdiObj(o)); }

PLATFORM_API HGDIOBJ GetStockObject(int index);

// LOGPEN, LOGBRUSH, LOGFONT or BITMAP; answers the bytes copied (count 0 / NULL buffer:
// the size needed).
PLATFORM_API int GetObject(HGDIOBJ object, int count, void* buffer);
inline int GetObject(HPEN o, int count, void* buffer) { return GetObject(ToGdiObj(o), count, buffer); }
inline int GetObject(HBRUSH o, int count, void* buffer) { return GetObject(ToGdiObj(o), count, buffer); }
inline int GetObject(HFONT o, int count, void* buffer) { return GetObject(ToGdiObj(o), count, buffer); }
inline int GetObject(HBITMAP o, int count, void* buffer) { return GetObject(ToGdiObj(o), count, buffer); }

PLATFORM_API BOOL UnrealizeObject(HGDIOBJ object);
inline BOOL UnrealizeObject(HBRUSH o) { return UnrealizeObject(ToGdiObj(o)); }

// Origins and coordinate conversion. DWORD answers pack x in the low word, y in the high.
PLATFORM_API DWORD SetWindowOrg(HDC dc, int x, int y);
PLATFORM_API DWORD GetWindowOrg(HDC dc);
PLATFORM_API DWORD SetViewportOrg(HDC dc, int x, int y);
PLATFORM_API DWORD GetViewportOrg(HDC dc);
PLATFORM_API DWORD SetBrushOrg(HDC dc, int x, int y);
PLATFORM_API DWORD GetBrushOrg(HDC dc);
PLATFORM_API BOOL DPtoLP(HDC dc, POINT* points, int count);
PLATFORM_API BOOL LPtoDP(HDC dc, POINT* points, int count);

PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF color);
PLATFORM_API COLORREF GetTextColor(HDC dc);
PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF color);
PLATFORM_API COLORREF GetBkColor(HDC dc);
PLATFORM_API int SetBkMode(HDC dc, int mode);
PLATFORM_API int GetBkMode(HDC dc);
PLATFORM_API int SetROP2(HDC dc, int mode);
PLATFORM_API int GetROP2(HDC dc);
PLATFORM_API UINT SetTextAlign(HDC dc, UINT flags);
PLATFORM_API UINT GetTextAlign(HDC dc);

// Clipping without regions: a context clips to a list of rectangles.
PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API int GetClipBox(HDC dc, RECT* rect);
PLATFORM_API BOOL RectVisible(HDC dc, const RECT* rect);
PLATFORM_API BOOL PtVisible(HDC dc, int x, int y);

// ---- Pens, brushes, lines, shapes ---------------------------------------------------------

PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
PLATFORM_API HPEN CreatePenIndirect(const LOGPEN* pen);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
// 8 x 8 from the bitmap's top-left corner. A one-bit pattern draws 0 in the text colour
// and 1 in the background colour of the context it is used in.
PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

PLATFORM_API DWORD MoveTo(HDC dc, int x, int y);  // answers the previous position
PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
PLATFORM_API DWORD GetCurrentPosition(HDC dc);
PLATFORM_API BOOL LineTo(HDC dc, int x, int y);  // the end point is not drawn
PLATFORM_API BOOL Polyline(HDC dc, const POINT* points, int count);
// Border in the pen, interior in the brush; right and bottom exclusive. With the null pen
// the fill covers left .. right - 2 and top .. bottom - 2.
PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside the clip or bitmap

// USER on the platform; they draw through GDI and live here.
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
PLATFORM_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
PLATFORM_API void InvertRect(HDC dc, const RECT* rect);
PLATFORM_API void DrawFocusRect(HDC dc, const RECT* rect);  // dotted, XOR: drawing twice removes it

PLATFORM_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// ---- Text ---------------------------------------------------------------------------------

PLATFORM_API HFONT CreateFontIndirect(const LOGFONT* font);
PLATFORM_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                              BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                              BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR faceName);
PLATFORM_API BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
PLATFORM_API int GetTextFace(HDC dc, int count, LPSTR faceName);
PLATFORM_API DWORD GetTextExtent(HDC dc, LPCSTR text, int count);  // width low word, height high word
PLATFORM_API BOOL GetTextExtentPoint(HDC dc, LPCSTR text, int count, SIZE* size);
PLATFORM_API BOOL GetCharWidth(HDC dc, UINT firstChar, UINT lastChar, int* widths);  // advances

PLATFORM_API BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
PLATFORM_API BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                             const int* dx);
// Tab stops in pixels from tabOrigin; no stops: every 8 average character widths; one stop:
// every that many pixels. Answers the extent (width low, height high).
PLATFORM_API LONG TabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabCount,
                                const int* tabStops, int tabOrigin);
PLATFORM_API DWORD GetTabbedTextExtent(HDC dc, LPCSTR text, int count, int tabCount, const int* tabStops);
// count -1: NUL-terminated. Answers the height of the text drawn (or measured).
PLATFORM_API int DrawText(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);

// ---- Bitmaps ------------------------------------------------------------------------------

// bits: rows top-down, each padded to a multiple of 2 bytes. One bit: 1 = white.
// 4 and 8 bits index the 16 standard colours; 24 and 32 bits are blue, green, red (, 0).
PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
PLATFORM_API HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
// Same format as the context: the screen's colour, or that of a memory context's selected
// bitmap (one bit for a fresh memory context).
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
PLATFORM_API HBITMAP CreateDiscardableBitmap(HDC dc, int width, int height);
PLATFORM_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                    const BITMAPINFO* info, UINT usage);
PLATFORM_API int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanCount, const void* bits,
                           const BITMAPINFO* info, UINT usage);
PLATFORM_API int SetDIBitsToDevice(HDC dc, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                                   UINT startScan, UINT scanCount, const void* bits, const BITMAPINFO* info,
                                   UINT usage);
PLATFORM_API int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                               int ySrc, int srcWidth, int srcHeight, const void* bits,
                               const BITMAPINFO* info, UINT usage, DWORD rop);
// Colour -> one bit: source pixels equal to the source's background colour become 1.
// One bit -> colour: 1 becomes the destination's background colour, 0 its text colour.
PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                         DWORD rop);
PLATFORM_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                             int srcWidth, int srcHeight, DWORD rop);

// ---- Icons --------------------------------------------------------------------------------

// andBits: one-bit mask (1 keeps the screen); xorBits in CreateBitmap's format.
PLATFORM_API HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bitsPixel,
                              const void* andBits, const void* xorBits);
PLATFORM_API BOOL DestroyIcon(HICON icon);
PLATFORM_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);  // screen = (screen AND mask) XOR image
