// MessageBox: a modal dialog sized to its text, with our own drawn icons.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../controls/control_util.h"
#include "../controls/controls.h"
#include "../display_link.h"
#include "dialog_internal.h"
#include "msgbox_icons.h"
#include "../system_texts.h"

namespace platform::dlg {

// Shows a message in a modal box laid out around its text and answers the id of the button
// pressed. MessageBox measures text, labels and caption in the system font, builds a pixel-based
// template from the sizes, then creates the dialog, sets the focus and runs the modal loop. A
// BoxInfo on its stack travels through the creation parameter to BoxProc, which files it in
// g_boxes under the window handle and looks it up again for painting and commands. Icons are drawn
// with GDI calls at the spot MessageBox worked out.
void DrawMessageIcon(HDC dc, int x, int y, UINT iconType) {
  HPEN black = CreatePen(0, 1, RGB(0, 0, 0));
  HPEN oldPen = SelectObject(dc, black);
  HBRUSH oldBrush = SelectObject(dc, ctl::ColorBrush(RGB(255, 255, 255)));
  // Draws only the first character of s, centred on (cx, cy). The old font goes back into the DC
  // before the new one is deleted, as a selected font must not be deleted.
  auto text = [&](const char* s, COLORREF color, int cx, int cy) {
    HFONT f = CreateFont(-22, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                         "MS Sans Serif");
    HFONT old = SelectObject(dc, f);
    SIZE sz{0, 0};
    GetTextExtentPoint(dc, s, 1, &sz);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    TextOut(dc, cx - sz.cx / 2, cy - sz.cy / 2, s, 1);
    SelectObject(dc, old);
    DeleteObject(f);
  };
  switch (iconType & MB_ICONMASK) {
    case MB_ICONHAND:
      SelectObject(dc, ctl::ColorBrush(RGB(255, 0, 0)));
      Ellipse(dc, x, y, x + 32, y + 32);
      // Two mirrored diagonals form the cross: columns run from x + 9 to x + 22, and each step is
      // three pixels high.
      for (int i = 0; i < 14; ++i) {
        for (int t = 0; t < 3; ++t) {
          SetPixel(dc, x + 9 + i, y + 8 + i + t - 1, RGB(255, 255, 255));
          SetPixel(dc, x + 22 - i, y + 8 + i + t - 1, RGB(255, 255, 255));
        }
      }
      break;
    case MB_ICONQUESTION:
      SelectObject(dc, ctl::ColorBrush(RGB(255, 255, 255)));
      Ellipse(dc, x, y, x + 32, y + 28);
      text("?", RGB(0, 0, 255), x + 16, y + 14);
      break;
    case MB_ICONEXCLAMATION: {
      SelectObject(dc, ctl::ColorBrush(RGB(255, 255, 0)));
      // A triangle drawn row by row with its black edges.
      for (int row = 0; row < 30; ++row) {
        // The half width grows by one every second row: row 0 gives 1, so two pixels, and row 29
        // gives 15, so x + 1 up to but not including x + 31.
        int half = row / 2 + 1;
        RECT line{x + 16 - half, y + 1 + row, x + 16 + half, y + 2 + row};
        FillRect(dc, &line, ctl::ColorBrush(RGB(255, 255, 0)));
        SetPixel(dc, x + 16 - half, y + 1 + row, RGB(0, 0, 0));
        SetPixel(dc, x + 16 + half - 1, y + 1 + row, RGB(0, 0, 0));
      }
      // Row 29 lies at y + 30 as well, so this black line covers it and closes the triangle.
      RECT base{x + 1, y + 30, x + 31, y + 31};
      FillRect(dc, &base, ctl::ColorBrush(RGB(0, 0, 0)));
      text("!", RGB(0, 0, 0), x + 16, y + 18);
      break;
    }
    case MB_ICONASTERISK:
      SelectObject(dc, ctl::ColorBrush(RGB(0, 0, 255)));
      Ellipse(dc, x, y, x + 32, y + 32);
      text("i", RGB(255, 255, 255), x + 16, y + 16);
      break;
    default:
      break;
  }
  // The pen must be out of the DC before it is deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(black);
}

namespace {

// Lives on MessageBox's stack for as long as the box runs; the map only borrows it. iconAt is in
// client pixels.
struct BoxInfo {
  UINT type;
  bool hasCancel;
  RECT iconAt;
};

// Boxes nest (a timer may open one while another is up), so each finds its own.
std::map<WORD, BoxInfo*> g_boxes;

struct Button {
  int id;
  const char* label;
};

// The buttons' texts follow the user's locale.
std::vector<Button> ButtonsFor(UINT type) {
  auto b = [](int id, SystemText text) { return Button{id, SystemString(text)}; };
  const Button ok = b(IDOK, SystemText::Ok), cancel = b(IDCANCEL, SystemText::Cancel);
  const Button yes = b(IDYES, SystemText::Yes), no = b(IDNO, SystemText::No);
  const Button retry = b(IDRETRY, SystemText::Retry);
  // The order here is both the left-to-right order on screen and the order by which the
  // MB_DEFBUTTON bits count.
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_ABORTRETRYIGNORE: return {b(IDABORT, SystemText::Abort), retry, b(IDIGNORE, SystemText::Ignore)};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case MB_RETRYCANCEL: return {retry, cancel};
    default: return {ok};
  }
}

BOOL BoxProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    BoxInfo* info = reinterpret_cast<BoxInfo*>(lParam);
    g_boxes[WORD(w)] = info;
    // A box that only its buttons answer (Yes/No, Abort/Retry/Ignore) takes no close: its
    // Close is greyed, so that the desktop offers no close button for it either.
    if (info && !info->hasCancel && (info->type & MB_TYPEMASK) != MB_OK)
      EnableMenuItem(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    return FALSE;  // the caller puts the focus on the default button
  }
  // Looked up with find, since messages can arrive before WM_INITDIALOG has filed the entry, and
  // operator[] would leave a null one behind.
  auto found = g_boxes.find(WORD(w));
  BoxInfo* info = found == g_boxes.end() ? nullptr : found->second;
  switch (msg) {
    case WM_PAINT: {
      // Without an icon the paint message is left unhandled, before BeginPaint has validated
      // anything.
      if (!info || !(info->type & MB_ICONMASK)) return FALSE;
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(w, &ps);
      DrawMessageIcon(dc, info->iconAt.left, info->iconAt.top, info->type);
      EndPaint(w, &ps);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = static_cast<int>(wParam);
      if (!info) return FALSE;
      if (id == IDCANCEL && !info->hasCancel) {
        // Escape closes a box with a single OK button, and nothing else.
        if ((info->type & MB_TYPEMASK) == MB_OK) EndDialog(w, IDOK);
        return TRUE;
      }
      // An id ends the box only if a control with that id exists in it.
      if (GetDlgItem(w, id)) EndDialog(w, id);
      return TRUE;
    }
    case WM_NCDESTROY:
      // Window handles can be reused, so a stale entry could hand a later window a pointer to a
      // dead BoxInfo.
      g_boxes.erase(WORD(w));
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

}  // namespace platform::dlg

using namespace platform;

// Answers the chosen button's id, or 0 when the box could not be created or run. A null text
// counts as empty, while a null caption becomes "Error".
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  RegisterStandardControls();
  std::string body = text ? text : "";
  std::string title = caption ? caption : "Error";
  std::vector<dlg::Button> buttons = dlg::ButtonsFor(type);
  dlg::BoxInfo info{type, false, RECT{}};
  for (const auto& b : buttons)
    if (b.id == IDCANCEL) info.hasCancel = true;

  // The template below names no font, so these measurements hold only while the box's controls
  // draw in the system font.
  HFONT font = HFONT(WORD(GetStockObject(SYSTEM_FONT)));
  HDC dc = CreateCompatibleDC(HDC(0));
  HFONT oldFont = SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  int bx = std::max(1, tm.tmAveCharWidth), by = std::max(1, tm.tmHeight);
  int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  // Text wraps at five eighths of the screen width, 400 pixels on a screen of 640. DT_CALCRECT
  // draws nothing and sets the rectangle to the size needed.
  RECT tr{0, 0, std::max(bx * 10, screenW * 5 / 8), 0};
  DrawText(dc, body.c_str(), -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  // Empty text still gets the height of one line.
  int textW = tr.right - tr.left, textH = std::max(by, tr.bottom - tr.top);
  // All buttons share one width: ten average characters, or the widest label plus four.
  int buttonW = bx * 10;
  for (const auto& b : buttons) {
    SIZE s = ctl::MnemonicTextExtent(dc, b.label);
    buttonW = std::max(buttonW, s.cx + bx * 4);
  }
  // The caption is drawn in the same font, centred in a band as wide as the client area.
  const int captionW = LOWORD(GetTextExtent(dc, title.c_str(), static_cast<int>(title.size())));
  SelectObject(dc, oldFont);
  DeleteDC(dc);

  const int margin = bx * 2;
  const int gap = bx * 2;
  const int buttonH = by + by / 2 + 2;
  bool icon = (type & MB_ICONMASK) != 0;
  int textX = margin + (icon ? 32 + margin : 0);
  int contentH = std::max(textH, icon ? 32 : 0);
  // The lower of text and icon is centred against the other: with a margin of 16, a 16-pixel line
  // beside the icon starts at 16 + (32 - 16) / 2 = 24.
  int textY = margin + (contentH - textH) / 2;
  int buttonsW = static_cast<int>(buttons.size()) * buttonW + (static_cast<int>(buttons.size()) - 1) * gap;
  // The OS's title bar (on the desktop) has its icon and buttons beside the title, and often
  // a larger font: room for both, so that the title is not cut short.
  const int captionNeed = CaptionFramesByOs() ? captionW * 5 / 4 + 4 * by : captionW + 2 * bx;
  int clientW = std::max({textX + textW + margin, buttonsW + 2 * margin, captionNeed});
  // The cap comes after the maximum, so the screen width wins over even a long caption.
  clientW = std::min(clientW, screenW - 2 * GetSystemMetrics(SM_CXDLGFRAME));
  int buttonY = margin + contentH + margin;
  int clientH = buttonY + buttonH + margin;
  info.iconAt = RECT{margin, margin + (contentH - 32) / 2, margin + 32, margin + (contentH - 32) / 2 + 32};

  res::DialogTemplate tpl{};
  tpl.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  tpl.caption = title;
  tpl.cx = clientW;
  tpl.cy = clientH;
  tpl.items.push_back(res::DialogItem{"STATIC", body, 0xFFFF, textX, textY, textW + 1, textH,
                                      WS_VISIBLE | SS_LEFT | SS_NOPREFIX});
  // MB_DEFBUTTON2 is 0x100 and gives index 1. An index past the last button falls back to the
  // first, which also keeps the lookup for the focus in range.
  int defIndex = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (defIndex >= static_cast<int>(buttons.size())) defIndex = 0;
  int bxPos = (clientW - buttonsW) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Only the first button starts a group, so the arrow keys move among all of them.
    DWORD style = WS_VISIBLE | WS_TABSTOP |
                  (static_cast<int>(i) == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                  (i == 0 ? WS_GROUP : 0);
    tpl.items.push_back(res::DialogItem{"BUTTON", buttons[i].label, static_cast<WORD>(buttons[i].id),
                                        bxPos, buttonY, buttonW, buttonH, style});
    bxPos += buttonW + gap;
  }
  // Centred over the owner, or on the screen without one; always fully on the screen.
  RECT frame{0, 0, clientW, clientH};
  AdjustWindowRectEx(&frame, tpl.style, FALSE, WS_EX_DLGMODALFRAME);
  int w = frame.right - frame.left, h = frame.bottom - frame.top;
  RECT ref{0, 0, screenW, screenH};
  // A hidden or minimized owner has no useful place on screen, so the box is then centred on the
  // screen.
  if (owner && IsWindow(owner) && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &ref);
  int x = ref.left + (ref.right - ref.left - w) / 2;
  int y = ref.top + (ref.bottom - ref.top - h) / 2;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow; a
  // box larger than the screen starts at 0.
  x = std::clamp(x, 0, std::max(0, screenW - w));
  y = std::clamp(y, 0, std::max(0, screenH - h));
  // The template takes the client area's corner, not the frame's. With frame.left at -3, an outer
  // x of 100 becomes 103.
  tpl.x = x - frame.left;
  tpl.y = y - frame.top;
  tpl.style |= DS_ABSALIGN;

  // A child window cannot own a popup, so the search climbs to its top-level window. The centring
  // above still used the owner as given.
  HWND top = owner;
  while (top && GetParent(top) && (ctl::Style(top) & WS_CHILD)) top = GetParent(top);
  MessageBeep(type & MB_ICONMASK);
  HWND box = dlg::CreateFromTemplate(HINSTANCE(0), tpl, top, &dlg::BoxProc,
                                     reinterpret_cast<LPARAM>(&info), true, true);
  int result = -1;
  if (box) {
    // BoxProc answers FALSE to WM_INITDIALOG, which leaves the focus to be set here, before the
    // modal loop starts.
    HWND def = GetDlgItem(box, buttons[static_cast<size_t>(defIndex)].id);
    if (def) SetFocus(def);
    result = dlg::RunModal(box, top);
  }
  return result <= 0 ? 0 : result;
}
