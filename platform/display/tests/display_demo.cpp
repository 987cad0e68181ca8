// A small program for the display tests: a top-level window with a child, painted with the
// drawing operations the layer offers, reacting to clicks, keys and typed text, with a
// timer. The same program runs in a driven headless run and in the SDL display.
//
// Main window client area (all positions client coordinates):
//   y 10..60    lines, rectangles (pen + brush, null pen), FillRect, PatBlt, pattern brush
//   y 70..160   ExtTextOut fills, TextOut, DrawText, a second font
//   y 170..200  bitmaps: one-bit and colour BitBlt with every raster operation, a DIB,
//               StretchDIBits, an icon, colour -> one bit -> colour at x 260
//   x 300..320, y 200..220: magenta, drawn at logical (0,0) after SetWindowOrg(-300,-200)
//   x 300, y 226: "Extent" underlined over its GetTextExtent width
//   y 240..252  one red box per timer tick (a 250 ms timer that stops after 4 ticks)
//   x 400..440, y 240..280: the mode box, green, blue after F5
// Child "DemoPad" (id 7) at (300,10) 270 x 120: the typed text at (4,4); a 5 x 5 marker
// centred on every click (red left, blue right, green double click). Its window text is
// the typed text. Backspace takes the last character away; a right click beeps.
// A hidden child "DemoCount" (id 8) has as its text the number of times a 1000 ms timer
// with a callback has fired.
#include <cstring>
#include <string>
#include <vector>

#include "windows.h"

namespace {

constexpr int kPadId = 7;
constexpr int kCountId = 8;
constexpr UINT kTickTimer = 1;
constexpr UINT kCountTimer = 2;
constexpr int kTicksWanted = 4;
const RECT kTickArea{10, 240, 10 + kTicksWanted * 14, 252};
const RECT kModeBox{400, 240, 440, 280};

HWND mainWindow;
HWND padWindow;
HWND countWindow;
int ticks = 0;
int seconds = 0;
bool blueMode = false;
std::string typed;
struct Marker {
  POINT at;
  COLORREF color;
};
std::vector<Marker> markers;

HBITMAP checkerBitmap;  // 8 x 8, one bit
HBITMAP monoBitmap;     // 16 x 16, one bit
HBITMAP colorBitmap;    // 16 x 16, screen format
HBITMAP dibBitmap;      // 8 x 8 from a 4-bit DIB
HBRUSH patternBrush;
HICON icon;
std::vector<BYTE> dib;  // header, 16 colours, rows

void MakeObjects(HDC screen) {
  static const WORD checker[8] = {0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500};
  BYTE checkerBits[16];
  for (int i = 0; i < 8; ++i) {
    checkerBits[2 * i] = HIBYTE(checker[i]);
    checkerBits[2 * i + 1] = 0;
  }
  checkerBitmap = CreateBitmap(8, 8, 1, 1, checkerBits);
  patternBrush = CreatePatternBrush(checkerBitmap);

  BYTE monoBits[32];
  for (int row = 0; row < 16; ++row) {
    // A white frame around a black square with a white dot in the middle.
    WORD bits = (row == 0 || row == 15) ? 0xFFFF : (row >= 6 && row <= 9) ? 0x83C1 : 0x8001;
    monoBits[2 * row] = HIBYTE(bits);
    monoBits[2 * row + 1] = LOBYTE(bits);
  }
  monoBitmap = CreateBitmap(16, 16, 1, 1, monoBits);

  colorBitmap = CreateDiscardableBitmap(screen, 16, 16);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP old = SelectObject(memory, colorBitmap);
  RECT all{0, 0, 16, 16}, inner{4, 4, 12, 12};
  HBRUSH orange = CreateSolidBrush(RGB(255, 128, 0));
  HBRUSH purple = CreateSolidBrush(RGB(128, 0, 128));
  FillRect(memory, &all, orange);
  FillRect(memory, &inner, purple);
  DeleteObject(orange);
  DeleteObject(purple);
  SelectObject(memory, old);
  DeleteDC(memory);

  // 8 x 8, 4 bits: colour index = column, rows bottom-up with the top row all index 15.
  dib.assign(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD) + 8 * 4, 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  header->biSize = 40;
  header->biWidth = 8;
  header->biHeight = 8;
  header->biPlanes = 1;
  header->biBitCount = 4;
  header->biClrUsed = 16;
  auto* colors = reinterpret_cast<RGBQUAD*>(dib.data() + 40);
  for (int i = 0; i < 16; ++i) {
    colors[i] = RGBQUAD{BYTE(i * 16), BYTE(255 - i * 16), BYTE(i & 1 ? 255 : 0), 0};
  }
  BYTE* rows = dib.data() + 40 + 64;
  for (int stored = 0; stored < 8; ++stored) {
    for (int x = 0; x < 8; x += 2) {
      const int top = stored == 7;  // the last stored row is the top one
      rows[stored * 4 + x / 2] = top ? 0xFF : BYTE((x << 4) | (x + 1));
    }
  }
  dibBitmap = CreateDIBitmap(screen, header, CBM_INIT, rows,
                             reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);

  BYTE andBits[32 * 4];
  BYTE xorBits[32 * 16];
  for (int y = 0; y < 32; ++y) {
    for (int xb = 0; xb < 4; ++xb) {
      // Transparent outside a centred 16 x 16 square.
      const bool inside = y >= 8 && y < 24;
      andBits[y * 4 + xb] = inside ? (xb == 1 || xb == 2 ? 0x00 : 0xFF) : 0xFF;
    }
    for (int xb = 0; xb < 16; ++xb) {
      const bool inside = y >= 8 && y < 24 && xb >= 4 && xb < 12;
      xorBits[y * 16 + xb] = inside ? 0x99 : 0x00;  // 9: light red in the standard colours
    }
  }
  icon = CreateIcon(HINSTANCE(), 32, 32, 1, 4, andBits, xorBits);
}

void PaintShapes(HDC dc) {
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HPEN oldPen = SelectObject(dc, red);
  MoveTo(dc, 10, 10);
  LineTo(dc, 110, 10);
  SelectObject(dc, blue);
  MoveTo(dc, 10, 12);
  LineTo(dc, 40, 18);
  SelectObject(dc, HPEN(WORD(GetStockObject(BLACK_PEN))));
  HBRUSH oldBrush = SelectObject(dc, HBRUSH(WORD(GetStockObject(LTGRAY_BRUSH))));
  Rectangle(dc, 10, 20, 60, 60);
  HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
  SelectObject(dc, HPEN(WORD(GetStockObject(NULL_PEN))));
  SelectObject(dc, green);
  Rectangle(dc, 70, 20, 120, 60);
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  RECT fill{130, 20, 170, 60};
  FillRect(dc, &fill, yellow);
  PatBlt(dc, 180, 20, 20, 20, BLACKNESS);
  PatBlt(dc, 180, 40, 20, 20, WHITENESS);
  SelectObject(dc, patternBrush);
  PatBlt(dc, 210, 20, 40, 40, PATCOPY);
  SelectObject(dc, HBRUSH(WORD(GetStockObject(GRAY_BRUSH))));
  PatBlt(dc, 255, 20, 20, 40, PATCOPY);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  DeleteObject(blue);
  DeleteObject(green);
  DeleteObject(yellow);
}

void PaintTexts(HDC dc) {
  RECT cyan{10, 70, 60, 90};
  SetBkColor(dc, RGB(0, 255, 255));
  ExtTextOut(dc, 0, 0, ETO_OPAQUE, &cyan, nullptr, 0, nullptr);
  RECT band{70, 70, 250, 90};
  SetBkColor(dc, RGB(255, 255, 192));
  SetTextColor(dc, RGB(0, 0, 128));
  ExtTextOut(dc, 72, 72, ETO_OPAQUE, &band, "ExtTextOut", 10, nullptr);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  static const char kGreeting[] = "TextOut: Gr\xFC\xDF" "e";
  TextOut(dc, 10, 96, kGreeting, static_cast<int>(sizeof kGreeting - 1));
  RECT center{10, 116, 250, 134};
  DrawText(dc, "&Centred", -1, &center, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT right{10, 116, 250, 134};
  DrawText(dc, "right", -1, &right, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
  RECT tabs{10, 136, 250, 154};
  DrawText(dc, "a\tb\tc", -1, &tabs, DT_LEFT | DT_SINGLELINE | DT_EXPANDTABS);
  LOGFONT lf{};
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  std::strcpy(lf.lfFaceName, "MS Sans Serif");
  HFONT font = CreateFontIndirect(&lf);
  HFONT oldFont = SelectObject(dc, font);
  TextOut(dc, 260, 140, "MS Sans Serif 8", 15);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SetBkMode(dc, OPAQUE);
}

void PaintBitmaps(HDC dc) {
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP old = SelectObject(memory, monoBitmap);
  SetTextColor(dc, RGB(0, 0, 255));   // one-bit 0 becomes this
  SetBkColor(dc, RGB(255, 255, 0));   // one-bit 1 becomes this
  const DWORD rops[] = {SRCCOPY, SRCPAINT, SRCAND, SRCINVERT, NOTSRCCOPY, 0x00B8074A, 0x00E20746};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH oldBrush = SelectObject(dc, red);
  int x = 10;
  for (DWORD rop : rops) {
    PatBlt(dc, x, 170, 16, 8, WHITENESS);  // a known destination for every operation
    PatBlt(dc, x, 178, 16, 8, BLACKNESS);
    BitBlt(dc, x, 170, 16, 16, memory, 0, 0, rop);
    x += 20;
  }
  SelectObject(dc, oldBrush);
  DeleteObject(red);
  SelectObject(memory, colorBitmap);
  BitBlt(dc, 160, 170, 16, 16, memory, 0, 0, SRCCOPY);
  SelectObject(memory, dibBitmap);
  BitBlt(dc, 180, 170, 8, 8, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  // Colour -> one bit -> colour: the orange frame is the source's background colour and
  // so becomes 1, then the screen's background colour; the purple inside becomes 0, then
  // the text colour.
  HDC colorDc = CreateCompatibleDC(dc);
  HBITMAP oldColor = SelectObject(colorDc, colorBitmap);
  SetBkColor(colorDc, RGB(255, 128, 0));
  HBITMAP converted = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC monoDc = CreateCompatibleDC(dc);
  HBITMAP oldMono = SelectObject(monoDc, converted);
  BitBlt(monoDc, 0, 0, 16, 16, colorDc, 0, 0, SRCCOPY);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(0, 255, 0));
  BitBlt(dc, 260, 170, 16, 16, monoDc, 0, 0, SRCCOPY);
  SelectObject(monoDc, oldMono);
  SelectObject(colorDc, oldColor);
  DeleteDC(monoDc);
  DeleteDC(colorDc);
  DeleteObject(converted);

  const BYTE* rows = dib.data() + 40 + 64;
  StretchDIBits(dc, 200, 170, 8, 8, 0, 0, 8, 8, rows,
                reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, SRCCOPY);
  DrawIcon(dc, 220, 160, icon);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
}

void PaintOrigins(HDC dc) {
  // Logical (0,0) moved to client (300,200).
  SetWindowOrg(dc, -300, -200);
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  RECT box{0, 0, 20, 20};
  FillRect(dc, &box, magenta);
  DeleteObject(magenta);
  SetWindowOrg(dc, 0, 0);
  // A line under a text, as long as the text is wide.
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  const DWORD extent = GetTextExtent(dc, "Extent", 6);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 300, 226, "Extent", 6);
  SetBkMode(dc, OPAQUE);
  MoveTo(dc, 300, 226 + tm.tmHeight);
  LineTo(dc, 300 + LOWORD(extent), 226 + HIWORD(extent));
}

void PaintState(HDC dc) {
  HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
  for (int i = 0; i < ticks; ++i) {
    RECT box{kTickArea.left + i * 14, kTickArea.top, kTickArea.left + i * 14 + 12, kTickArea.bottom};
    FillRect(dc, &box, red);
  }
  DeleteObject(red);
  HBRUSH mode = CreateSolidBrush(blueMode ? RGB(0, 0, 255) : RGB(0, 200, 0));
  FillRect(dc, &kModeBox, mode);
  DeleteObject(mode);
}

void CountSecond(HWND, UINT, UINT, DWORD) {
  ++seconds;
  SetWindowText(countWindow, std::to_string(seconds).c_str());
}

LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SetTimer(hwnd, kTickTimer, 250, nullptr);
      SetTimer(hwnd, kCountTimer, 1000, CountSecond);
      return 0;
    case WM_TIMER:
      if (wParam == kTickTimer && ticks < kTicksWanted) {
        ++ticks;
        if (ticks == kTicksWanted) KillTimer(hwnd, kTickTimer);
        InvalidateRect(hwnd, &kTickArea, TRUE);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintShapes(dc);
      PaintTexts(dc);
      PaintBitmaps(dc);
      PaintOrigins(dc);
      PaintState(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      KillTimer(hwnd, kTickTimer);
      KillTimer(hwnd, kCountTimer);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void AddMarker(HWND hwnd, LPARAM lParam, COLORREF color) {
  markers.push_back(Marker{POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, color});
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT PadProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      AddMarker(hwnd, lParam, RGB(255, 0, 0));
      return 0;
    case WM_LBUTTONDBLCLK:
      AddMarker(hwnd, lParam, RGB(0, 170, 0));
      return 0;
    case WM_RBUTTONDOWN:
      MessageBeep(MB_ICONEXCLAMATION);
      AddMarker(hwnd, lParam, RGB(0, 0, 255));
      return 0;
    case WM_CHAR:
      if (static_cast<BYTE>(wParam) >= 0x20) {
        typed.push_back(static_cast<char>(wParam));
        SetWindowText(hwnd, typed.c_str());
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_BACK && !typed.empty()) {
        typed.pop_back();
        SetWindowText(hwnd, typed.c_str());
        InvalidateRect(hwnd, nullptr, TRUE);
      } else if (wParam == VK_F5) {
        blueMode = !blueMode;
        InvalidateRect(mainWindow, &kModeBox, TRUE);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      TextOut(dc, 4, 4, typed.c_str(), static_cast<int>(typed.size()));
      for (const Marker& m : markers) {
        HBRUSH brush = CreateSolidBrush(m.color);
        RECT r{m.at.x - 2, m.at.y - 2, m.at.x + 3, m.at.y + 3};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
  wc.lpszClassName = "DemoMain";
  if (!RegisterClass(&wc)) return 2;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = PadProc;
  wc.hbrBackground = HBRUSH(WORD(GetStockObject(WHITE_BRUSH)));
  wc.lpszClassName = "DemoPad";
  if (!RegisterClass(&wc)) return 2;
  wc.style = 0;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "DemoCount";
  if (!RegisterClass(&wc)) return 2;

  HDC screen = GetDC(HWND());
  MakeObjects(screen);
  ReleaseDC(HWND(), screen);

  mainWindow = CreateWindow("DemoMain", "Display test", WS_OVERLAPPEDWINDOW, 20, 20, 600, 420,
                            HWND(), HMENU(), instance, nullptr);
  if (!mainWindow) return 3;
  padWindow = CreateWindow("DemoPad", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 300, 10, 270, 120,
                           mainWindow, HMENU(kPadId), instance, nullptr);
  if (!padWindow) return 3;
  countWindow = CreateWindow("DemoCount", "0", WS_CHILD, 0, 0, 10, 10, mainWindow,
                             HMENU(kCountId), instance, nullptr);
  if (!countWindow) return 3;
  ShowWindow(mainWindow, showCommand);
  UpdateWindow(mainWindow);

  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  DeleteObject(patternBrush);
  DeleteObject(checkerBitmap);
  DeleteObject(monoBitmap);
  DeleteObject(colorBitmap);
  DeleteObject(dibBitmap);
  DestroyIcon(icon);
  return static_cast<int>(msg.wParam);
}
