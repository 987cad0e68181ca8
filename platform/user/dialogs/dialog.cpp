// Dialog boxes: creation from templates, the dialog manager's keyboard, the modal loop and
// the default dialog procedure.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../controls/control_util.h"
#include "../controls/controls.h"
#include "dialog_internal.h"
#include "../look.h"

namespace platform {

namespace dlg {
namespace {

// Builds dialog windows from parsed templates and runs them, keeping per-window state in g_dialogs
// from WM_NCCREATE to WM_NCDESTROY. CreateFromTemplate makes the window and its controls, then
// sends WM_INITDIALOG; for a modal dialog RunModal pumps messages until EndDialog has marked the
// state as ended. Messages reach DialogWindowProc, which asks the application's procedure first
// and falls back to DefDlgProc. Keyboard input passes through IsDialogMessage, which turns Tab,
// arrows, Enter, Escape and mnemonics into focus moves and WM_COMMAND. Application code can
// destroy a dialog while a message is being handled, so several functions look its state up again
// afterwards.
constexpr char kDialogClass[] = "#32770";

// State of one dialog, filled on the stack by CreateFromTemplate and copied into g_dialogs when
// the window receives WM_NCCREATE.
struct DialogData {
  DLGPROC proc = nullptr;
  HFONT font{};
  // True only for a font made by CreateFont for this dialog. The stock system font is shared and
  // must not be deleted with the window.
  bool ownFont = false;
  // Pixels that 4 horizontal and 8 vertical dialog units cover.
  POINT base{7, 16};
  bool modal = false;
  // Set by EndDialog, which leaves the window alive; RunModal sees the flag, leaves its loop and
  // destroys the window.
  bool ended = false;
  int result = 0;
  // The direct child that gets the focus back when the dialog is activated or receives the focus
  // itself.
  HWND lastFocus{};
  int defId = -1;  // -1: the template's default push button
};

ctl::StateTable<DialogData> g_dialogs;
// Hands the state to the window procedure, because WM_NCCREATE arrives inside CreateWindowEx,
// before the caller has a handle to file it under. The procedure clears it at once, so that a
// further dialog window cannot pick up the same state.
DialogData* g_pending = nullptr;

COLORREF FaceColor() { return look::DialogFace(); }

// For these messages the dialog procedure's return value is itself the answer. For others it only
// says whether the message was handled, and the answer is read from DWL_MSGRESULT.
bool ResultIsValue(UINT msg) {
  return msg == WM_CTLCOLOR || msg == WM_COMPAREITEM || msg == WM_VKEYTOITEM ||
         msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON || msg == WM_INITDIALOG;
}

LRESULT DialogWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE && g_pending) {
    g_dialogs.Get(w) = *g_pending;
    g_pending = nullptr;
  }
  DialogData* d = g_dialogs.Find(w);
  // WM_NCDESTROY goes straight to DefDlgProc, which frees the font and erases the state; a
  // procedure that claimed the message would leave both behind.
  if (d && d->proc && msg != WM_NCDESTROY) {
    BOOL handled = d->proc(w, msg, wParam, lParam);
    if (handled) {
      if (ResultIsValue(msg)) return handled;
      return GetWindowLong(w, DWL_MSGRESULT);
    }
  }
  return DefDlgProc(w, msg, wParam, lParam);
}

// Takes a snapshot of the direct children in z-order, which is also the order for Tab and
// mnemonics. Callers send messages while they walk the result, and these may change the live list.
std::vector<HWND> Children(HWND dlg) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

bool Usable(HWND c) { return IsWindowVisible(c) && IsWindowEnabled(c); }

// Passing the message lets a control decide about that one key; a null message asks for its
// general nature.
LRESULT DlgCode(HWND c, MSG* m) {
  return SendMessage(c, WM_GETDLGCODE, m ? m->wParam : 0, reinterpret_cast<LPARAM>(m));
}

// The focus moves into a control as the keyboard moves it: an edit selects all its text.
// The selection comes first, so that a dialog reacting to EN_SETFOCUS has the last word.
void FocusControl(HWND dlg, HWND c) {
  if (!c) return;
  if (DlgCode(c, nullptr) & DLGC_HASSETSEL) SendMessage(c, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  SetFocus(c);
  // Setting the focus sends notifications that may destroy the dialog, so its state is looked up
  // only now.
  if (DialogData* d = g_dialogs.Find(dlg)) d->lastFocus = c;
}

// Climbs from a nested window, such as the edit inside a combo box, to the control that belongs to
// the dialog itself. Null when the window is not inside the dialog.
HWND DirectChild(HWND dlg, HWND w) {
  while (w && GetParent(w) != dlg) w = GetParent(w);
  return w;
}

// Ids are 16-bit words read as signed, so a stored 0xFFFF comes back as -1.
int CtlId(HWND c) { return static_cast<int16_t>(GetWindowWord(c, GWW_ID)); }

std::string TextOf(HWND c) {
  char buf[256];
  int n = GetWindowText(c, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(std::max(0, n)));
}

// Alt+letter, or a letter where the focus takes no characters.
bool Mnemonic(HWND dlg, BYTE ch) {
  BYTE want = ctl::ToUpper1252(ch);
  if (!want) return false;
  std::vector<HWND> kids = Children(dlg);
  if (kids.empty()) return false;
  // The search starts behind the focused control and wraps round, so controls that share a letter
  // are reached in turn. With four children and the focus on index 1 the order is 2, 3, 0, 1;
  // without a focus in the dialog it starts at 0.
  HWND focus = DirectChild(dlg, GetFocus());
  size_t start = 0;
  for (size_t i = 0; i < kids.size(); ++i)
    if (kids[i] == focus) start = i + 1;
  for (size_t k = 0; k < kids.size(); ++k) {
    size_t i = (start + k) % kids.size();
    HWND c = kids[i];
    if (!Usable(c)) continue;
    LRESULT code = DlgCode(c, nullptr);
    bool isStatic = (code & DLGC_STATIC) != 0;
    bool isButton = (code & DLGC_BUTTON) != 0;
    if (!isStatic && !isButton) continue;
    // With SS_NOPREFIX an ampersand is plain text, so such a label has no mnemonic. Style bits
    // differ in meaning between classes, hence the class check before the bit is believed.
    if (isStatic && (ctl::Style(c) & SS_NOPREFIX) && !(code & DLGC_BUTTON)) {
      char cls[16] = {};
      GetClassName(c, cls, sizeof cls);
      if (lstrcmpi(cls, "STATIC") == 0) continue;
    }
    if (ctl::MnemonicOf(TextOf(c)) != want) continue;
    if (isStatic) {
      // A label gives the focus to the next control that takes it.
      for (size_t j = 1; j < kids.size(); ++j) {
        HWND n = kids[(i + j) % kids.size()];
        if (!Usable(n) || (DlgCode(n, nullptr) & DLGC_STATIC)) continue;
        FocusControl(dlg, n);
        // A radio button reached through its label is also selected, as it is when the arrow keys
        // reach it.
        if (DlgCode(n, nullptr) & DLGC_RADIOBUTTON) ctl::PressButton(n);
        return true;
      }
      return true;
    }
    FocusControl(dlg, c);
    // A push button's command is sent straight to the dialog, while other buttons, such as check
    // boxes, are pressed through the control helper.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
      SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(CtlId(c)), MAKELPARAM(WORD(c), BN_CLICKED));
    else
      ctl::PressButton(c);
    return true;
  }
  return false;
}

// Acts for Enter and Escape as if the button had been clicked. A disabled button only beeps, but a
// missing one still sends its command with a zero handle, so a dialog without a Cancel button can
// react to Escape.
void PressCommand(HWND dlg, int id) {
  HWND b = GetDlgItem(dlg, id);
  if (b && !IsWindowEnabled(b)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(WORD(b), BN_CLICKED));
}

void Dispatch(const MSG* m) {
  TranslateMessage(m);
  DispatchMessage(m);
}

}  // namespace

// Measures in a temporary memory context, so no window is needed. Zero measurements fall back to 7
// by 16, the defaults of DialogData.
POINT FontBaseUnits(HFONT font) {
  HDC dc = CreateCompatibleDC(HDC(0));
  HFONT old = SelectObject(dc, ctl::FontOrSystem(font));
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE s{0, 0};
  GetTextExtentPoint(dc, letters, 52, &s);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Halves the width per letter pair with rounding. A width of 300 for the 52 letters gives 300 /
  // 26 = 11, then (11 + 1) / 2 = 6.
  POINT p{(s.cx / 26 + 1) / 2, tm.tmHeight};
  if (p.x <= 0) p.x = 7;
  if (p.y <= 0) p.y = 16;
  return p;
}

// A window without dialog state gets the system-wide base units.
POINT DialogBaseUnits(HWND dialog) {
  if (DialogData* d = g_dialogs.Find(dialog)) return d->base;
  DWORD b = static_cast<DWORD>(GetDialogBaseUnits());
  return POINT{LOWORD(b), HIWORD(b)};
}

// Null means either that the window has no dialog state or that its template set no font.
HFONT DialogFont(HWND dialog) {
  DialogData* d = g_dialogs.Find(dialog);
  return d ? d->font : HFONT();
}

void RegisterDialogClass() {
  WNDCLASS probe{};
  // A class that is already registered is left alone, so repeated calls do no harm.
  if (GetClassInfo(HINSTANCE(0), kDialogClass, &probe)) return;
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = &DialogWindowProc;
  // These extra bytes hold the DWL_MSGRESULT slot that DialogWindowProc reads after a handled
  // message.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hCursor = LoadCursor(HINSTANCE(0), IDC_ARROW);
  wc.lpszClassName = kDialogClass;
  RegisterClass(&wc);
}

// The order matters: font and base units come first because sizes depend on them, then the hidden
// window, its controls, WM_INITDIALOG, the focus and finally showing. Once the window exists, its
// own destruction releases the font.
HWND CreateFromTemplate(HINSTANCE instance, const res::DialogTemplate& tpl, HWND owner,
                        DLGPROC proc, LPARAM param, bool modal, bool pixels) {
  RegisterStandardControls();
  DialogData data;
  data.modal = modal;
  if ((tpl.style & DS_SETFONT) && tpl.pointSize) {
    if (lstrcmpi(tpl.faceName.c_str(), "System") == 0) {
      data.font = HFONT(WORD(GetStockObject(SYSTEM_FONT)));
    } else {
      // Converts points to pixels at 96 per inch, rounded to the nearest: 8 points give (768 + 36)
      // / 72 = 11. The negative sign asks for character height without internal leading.
      int height = -((tpl.pointSize * 96 + 36) / 72);
      data.font = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                             tpl.faceName.c_str());
      data.ownFont = data.font != HFONT();
    }
  }
  if (data.font && data.font != HFONT(WORD(GetStockObject(SYSTEM_FONT))))
    data.base = FontBaseUnits(data.font);
  else {
    DWORD b = static_cast<DWORD>(GetDialogBaseUnits());
    data.base = POINT{LOWORD(b), HIWORD(b)};
  }
  // With base units of 7 by 16, a width of 50 units becomes 50 * 7 / 4 = 87 pixels and a height of
  // 14 becomes 14 * 16 / 8 = 28.
  auto cvx = [&](int v) { return pixels ? v : v * data.base.x / 4; };
  auto cvy = [&](int v) { return pixels ? v : v * data.base.y / 8; };

  // The window is created hidden, so that controls and WM_INITDIALOG can change it before it
  // appears. The template's own style decides about showing it later.
  DWORD style = tpl.style & ~WS_VISIBLE;
  if (!(style & WS_CHILD)) style |= WS_POPUP;
  DWORD ex = (tpl.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
  HMENU menu{};
  if (!tpl.menu.empty()) menu = LoadMenu(instance, tpl.menu.c_str());
  RECT r{0, 0, cvx(tpl.cx), cvy(tpl.cy)};
  AdjustWindowRectEx(&r, style, menu ? TRUE : FALSE, ex);
  // Template positions refer to the client area, so the frame's negative left and top offsets move
  // the window's corner outwards.
  int x = cvx(tpl.x) + r.left, y = cvy(tpl.y) + r.top;
  // Positions count from the owner's client area unless DS_ABSALIGN makes them screen positions. A
  // child dialog's are already relative to its parent.
  if (owner && !(tpl.style & DS_ABSALIGN) && !(style & WS_CHILD)) {
    POINT o{0, 0};
    ClientToScreen(owner, &o);
    x += o.x;
    y += o.y;
  }
  g_pending = &data;
  HWND dlg = CreateWindowEx(ex, kDialogClass, tpl.caption.c_str(), style, x, y,
                            r.right - r.left, r.bottom - r.top, owner, menu, instance, nullptr);
  g_pending = nullptr;
  if (!dlg) {
    if (data.ownFont) DeleteObject(data.font);
    // A menu belongs to the window only once that window exists, so it is destroyed by hand here.
    if (menu) DestroyMenu(menu);
    return HWND();
  }
  DialogData& d = g_dialogs.Get(dlg);
  if (!d.font && data.font) d = data;
  for (const res::DialogItem& item : tpl.items) {
    DWORD cs = item.style | WS_CHILD;
    HWND c = CreateWindowEx(0, item.className.c_str(), item.text.c_str(), cs, cvx(item.x),
                            cvy(item.y), cvx(item.cx), cvy(item.cy), dlg, HMENU(item.id),
                            instance, nullptr);
    // One missing control fails the whole dialog. Destroying the window takes the finished
    // controls with it, and DefDlgProc releases the font.
    if (!c) {
      DestroyWindow(dlg);
      return HWND();
    }
    if (d.font) SendMessage(c, WM_SETFONT, static_cast<WPARAM>(WORD(d.font)), 0);
  }
  // Set only after the controls exist, so notifications sent during their creation go to
  // DefDlgProc and the procedure does not see a half-built dialog.
  d.proc = proc;
  HWND first = GetNextDlgTabItem(dlg, HWND(), FALSE);
  BOOL setFocus = proc ? proc(dlg, WM_INITDIALOG, static_cast<WPARAM>(WORD(first)), param) : TRUE;
  // WM_INITDIALOG may have destroyed the dialog, in which case its state is gone and there is no
  // handle to answer.
  DialogData* dd = g_dialogs.Find(dlg);
  if (!dd) return HWND();
  // A true answer lets the dialog choose the first tab stop; a false one means the procedure may
  // have placed the focus itself, and that choice is only recorded.
  if (setFocus && first && !dd->ended) {
    dd->lastFocus = first;
    FocusControl(dlg, first);
  } else if (!setFocus) {
    HWND f = GetFocus();
    if (f && IsChild(dlg, f)) dd->lastFocus = DirectChild(dlg, f);
  }
  // A dialog ended during WM_INITDIALOG is not shown; RunModal then skips its loop and returns the
  // stored result.
  if (!dd->ended && (modal || (tpl.style & WS_VISIBLE))) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    HWND f = GetFocus();
    if (dd->lastFocus && IsWindow(dd->lastFocus) && (!f || !IsChild(dlg, f))) SetFocus(dd->lastFocus);
    // Controls that drew themselves while the dialog was still hidden draw again with it.
    InvalidateRect(dlg, nullptr, TRUE);
    UpdateWindow(dlg);
  }
  return dlg;
}

int RunModal(HWND dialog, HWND owner) {
  if (!dialog) return -1;
  HWND top = owner;
  while (top && GetParent(top) && (ctl::Style(top) & WS_CHILD)) top = GetParent(top);
  // Remembers whether this call disabled the owner. An owner already disabled by an outer modal
  // dialog must stay so when the inner one closes.
  bool reenable = false;
  if (top && IsWindowEnabled(top)) {
    EnableWindow(top, FALSE);
    reenable = true;
  }
  DialogData* d = g_dialogs.Find(dialog);
  while (d && !d->ended) {
    MSG m{};
    if (!GetMessage(&m, HWND(), 0, 0)) {
      // The quit message has been taken from the queue, so it is posted again for the outer
      // message loop. The dialog then answers -1 unless it had been ended.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // Messages for windows outside the dialog are still dispatched, so the rest of the program
    // keeps painting and its timers keep running.
    if (!IsDialogMessage(dialog, &m)) Dispatch(&m);
    // Dispatching may have destroyed the dialog, which makes the old pointer invalid.
    d = g_dialogs.Find(dialog);
  }
  int result = d ? (d->ended ? d->result : -1) : -1;
  // Keys still queued for the dialog (the release of the Alt+letter that ended it) are
  // taken now, so the keyboard state sees them before the dialog's windows go.
  MSG key{};
  while (IsWindow(dialog) && PeekMessage(&key, HWND(), WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) &&
         (key.hwnd == dialog || IsChild(dialog, key.hwnd)))
    PeekMessage(&key, HWND(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);
  // The owner must be enabled before the dialog is destroyed; otherwise the system would have to
  // pass activation to some other window.
  if (reenable) EnableWindow(top, TRUE);
  if (IsWindow(dialog)) {
    if (top && IsWindow(top)) SetActiveWindow(top);
    DestroyWindow(dialog);
  }
  return result;
}

int DialogBoxFromTemplate(HINSTANCE instance, const res::DialogTemplate& tpl, HWND owner,
                          DLGPROC proc, LPARAM param) {
  // A control given as owner is replaced by its top-level window, so the dialog is placed against
  // the same window that RunModal disables.
  HWND top = owner;
  while (top && GetParent(top) && (ctl::Style(top) & WS_CHILD)) top = GetParent(top);
  HWND dlg = CreateFromTemplate(instance, tpl, top, proc, param, true);
  if (!dlg) return -1;
  return RunModal(dlg, top);
}

}  // namespace dlg
}  // namespace platform

// ---------------------------------------------------------------------------------------
// The platform's dialog calls

using namespace platform;

namespace {

// Finds, loads and parses a dialog resource. A false answer becomes -1 in DialogBoxParam and null
// in CreateDialogParam.
bool LoadTemplate(HINSTANCE instance, LPCSTR name, res::DialogTemplate& tpl) {
  HRSRC r = FindResource(instance, name, RT_DIALOG);
  if (!r) return false;
  HGLOBAL g = LoadResource(instance, r);
  if (!g) return false;
  const void* data = LockResource(g);
  DWORD size = SizeofResource(instance, r);
  bool ok = data && res::ParseDialogTemplate(data, size, tpl);
  FreeResource(g);
  return ok;
}

}  // namespace

int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                   LPARAM initParam) {
  res::DialogTemplate tpl;
  if (!LoadTemplate(instance, templateName, tpl)) return -1;
  return dlg::DialogBoxFromTemplate(instance, tpl, owner, dialogProc, initParam);
}

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc) {
  return DialogBoxParam(instance, templateName, owner, dialogProc, 0);
}

// Returns as soon as the dialog is made. The caller's own message loop must pass messages to
// IsDialogMessage for the dialog's keyboard to work.
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                       LPARAM initParam) {
  res::DialogTemplate tpl;
  if (!LoadTemplate(instance, templateName, tpl)) return HWND();
  return dlg::CreateFromTemplate(instance, tpl, owner, dialogProc, initParam, false);
}

HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc) {
  return CreateDialogParam(instance, templateName, owner, dialogProc, 0);
}

// Marks the dialog as finished without destroying it, so the procedure that called this can still
// use its window. Called again before the loop notices, it replaces the result.
void EndDialog(HWND dialog, int result) {
  dlg::DialogData* d = dlg::g_dialogs.Find(dialog);
  if (!d) return;
  d->ended = true;
  d->result = result;
  // Wake the modal loop should it be waiting.
  if (d->modal) PostMessage(dialog, WM_NULL, 0, 0);
}

// Handles what the dialog procedure left alone. The state may be missing, for example before
// WM_NCCREATE has stored it, so each use checks for null.
LRESULT DefDlgProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  using dlg::DialogData;
  DialogData* d = dlg::g_dialogs.Find(w);
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(w, &r);
      FillRect(HDC(wParam), &r, ctl::ColorBrush(dlg::FaceColor()));
      return 1;
    }
    case WM_CTLCOLOR: {
      HDC dc = HDC(wParam);
      int type = HIWORD(lParam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      // Edits and lists get the window colours and the other controls the dialog face. The
      // returned brush must match the background colour set for text, or text would stand on
      // patches.
      if (type == ctl::CTLCOLOR_EDIT || type == ctl::CTLCOLOR_LISTBOX) {
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return WORD(ctl::SysBrush(COLOR_WINDOW));
      }
      SetBkColor(dc, dlg::FaceColor());
      return WORD(ctl::ColorBrush(dlg::FaceColor()));
    }
    // Closing is turned into a Cancel command, so the procedure decides what happens; nothing is
    // destroyed here. A disabled Cancel button blocks closing with a beep.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(w, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      PostMessage(w, WM_COMMAND, IDCANCEL, MAKELPARAM(WORD(cancel), BN_CLICKED));
      return 0;
    }
    case DM_GETDEFID: {
      // An id set through DM_SETDEFID wins over the default button of the template, which is
      // searched for below.
      if (d && d->defId >= 0) return MAKELONG(static_cast<WORD>(d->defId), DC_HASDEFID);
      for (HWND c : dlg::Children(w)) {
        // The low four style bits give the kind of a button but mean other things in other
        // classes, so the control must also report itself as the default push button.
        if ((ctl::Style(c) & 0x0F) == BS_DEFPUSHBUTTON &&
            (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
          return MAKELONG(GetWindowWord(c, GWW_ID), DC_HASDEFID);
      }
      return 0;
    }
    case DM_SETDEFID: {
      if (!d) return FALSE;
      for (HWND c : dlg::Children(w)) {
        LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
        // Only push buttons are restyled; the style number would turn a check box or radio button
        // into a push button.
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        bool isNew = GetWindowWord(c, GWW_ID) == wParam;
        SendMessage(c, BM_SETSTYLE, isNew ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, MAKELPARAM(1, 0));
      }
      d->defId = wParam;
      return TRUE;
    }
    case WM_SETFOCUS:
      if (d) {
        HWND target = d->lastFocus;
        // The remembered control may since have been destroyed, hidden or disabled; the first tab
        // stop takes its place.
        if (!target || !IsWindow(target) || !dlg::Usable(target))
          target = GetNextDlgTabItem(w, HWND(), FALSE);
        if (target) dlg::FocusControl(w, target);
      }
      return 0;
    case WM_ACTIVATE:
      if (d) {
        if (LOWORD(wParam) == WA_INACTIVE) {
          HWND f = GetFocus();
          if (f && IsChild(w, f)) d->lastFocus = dlg::DirectChild(w, f);
        } else {
          // The default handling comes first because it can put the focus on the dialog itself;
          // afterwards the remembered control takes it.
          LRESULT r = DefWindowProc(w, msg, wParam, lParam);
          HWND target = d->lastFocus;
          if (!target || !IsWindow(target)) target = GetNextDlgTabItem(w, HWND(), FALSE);
          if (target && !IsIconic(w)) SetFocus(target);
          return r;
        }
      }
      break;
    case WM_NEXTDLGCTL: {
      HWND target;
      // A nonzero low word in lParam means that wParam is the control's handle. Otherwise wParam
      // gives the direction, nonzero for the previous tab stop.
      if (LOWORD(lParam)) target = HWND(wParam);
      else target = GetNextDlgTabItem(w, dlg::DirectChild(w, GetFocus()), wParam != 0);
      dlg::FocusControl(w, target);
      return 0;
    }
    // The answer -1 leaves the key to the list box's own handling.
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      return -1;
    case WM_COMPAREITEM:
      return 0;
    case WM_NCDESTROY:
      if (d) {
        if (d->ownFont) DeleteObject(d->font);
        dlg::g_dialogs.Erase(w);
      }
      break;
    default:
      break;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

// TRUE means that the message has been dealt with, including by dispatching it here, so the caller
// must not dispatch it again. FALSE is for messages that belong to windows outside the dialog.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (!dialog || !msg) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN: {
      LRESULT code = dlg::DlgCode(msg->hwnd, msg);
      if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) break;
      HWND focus = dlg::DirectChild(dialog, GetFocus());
      bool shift = GetKeyState(VK_SHIFT) < 0;
      switch (msg->wParam) {
        case VK_TAB:
          // Leaves the inner switch only, so the key is dispatched to the control that asked for
          // it.
          if (code & DLGC_WANTTAB) break;
          dlg::FocusControl(dialog, GetNextDlgTabItem(dialog, focus, shift ? TRUE : FALSE));
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dialog, focus, back ? TRUE : FALSE);
          // In a group with one usable control the search comes back to the focus; the key is then
          // used up without effect.
          if (next && next != focus) {
            dlg::FocusControl(dialog, next);
            if (dlg::DlgCode(next, nullptr) & DLGC_RADIOBUTTON) ctl::PressButton(next);
          }
          return TRUE;
        }
        case VK_RETURN: {
          int id = IDOK;
          // Enter presses the focused push button. Elsewhere it presses the dialog's default
          // button, or IDOK when there is none.
          if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && msg->hwnd == GetFocus()) {
            id = dlg::CtlId(focus);
          } else {
            DWORD def = static_cast<DWORD>(SendMessage(dialog, DM_GETDEFID, 0, 0));
            if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
          }
          dlg::PressCommand(dialog, id);
          return TRUE;
        }
        case VK_ESCAPE:
          dlg::PressCommand(dialog, IDCANCEL);
          return TRUE;
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      LRESULT code = dlg::DlgCode(msg->hwnd, msg);
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) break;
      BYTE ch = static_cast<BYTE>(msg->wParam);
      // The focused control takes no characters, so these are swallowed here and not tried as
      // mnemonics.
      if (ch == '\t' || ch == '\r' || ch == 0x1B) return TRUE;
      if (dlg::Mnemonic(dialog, ch)) return TRUE;
      break;
    }
    case WM_SYSCHAR:
      // With Alt held the focused control is not asked first. An unmatched letter is dispatched,
      // so the menu can still use it.
      if (dlg::Mnemonic(dialog, static_cast<BYTE>(msg->wParam))) return TRUE;
      break;
    default:
      break;
  }
  dlg::Dispatch(msg);
  return TRUE;
}

// Searches direct children only, and the first match wins when ids repeat. Comparing 16 bits lets
// -1 find a control stored with 0xFFFF.
HWND GetDlgItem(HWND dialog, int id) {
  if (!dialog) return HWND();
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetWindowWord(c, GWW_ID) == static_cast<WORD>(id)) return c;
  return HWND();
}

int GetDlgCtrlID(HWND control) { return static_cast<int16_t>(GetWindowWord(control, GWW_ID)); }

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  if (HWND c = GetDlgItem(dialog, id)) SetWindowText(c, text ? text : "");
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return GetWindowText(c, buffer, size);
}

// The signed form uses the low 16 bits: 65535 is written as -1 when signed and as 65535 when
// unsigned.
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char buf[16];
  if (isSigned)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<int16_t>(value)));
  else
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(value));
  SetDlgItemText(dialog, id, buf);
}

// Accepts a number with spaces around it and nothing else. Failure answers 0, so only the
// translated flag tells it from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  char buf[64];
  if (!GetDlgItem(dialog, id)) return 0;
  GetDlgItemText(dialog, id, buf, sizeof buf);
  const char* p = buf;
  while (*p == ' ') ++p;
  bool neg = false;
  if (isSigned && *p == '-') {
    neg = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return 0;
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    // Checked after each digit, so a long row of digits stops before the sum can overflow.
    if (v > 65535) return 0;
    ++p;
  }
  while (*p == ' ') ++p;
  if (*p) return 0;
  if (neg) v = -v;
  // The loop's limit is the unsigned one, so 40000 passes there but is rejected here when a signed
  // value is wanted.
  if (isSigned && (v < -32768 || v > 32767)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, message, wParam, lParam) : 0;
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
  SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0);
}

// One pass sets the chosen button and clears the others. Ids without a control are skipped, and a
// chosen id outside the range leaves the whole range cleared.
void CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id)
    SendDlgItemMessage(dialog, id, BM_SETCHECK, id == checkId ? 1 : 0, 0);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// Converts in place with the same arithmetic as CreateFromTemplate, so results line up with the
// controls made from the template.
void MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect) return;
  POINT b = dlg::DialogBaseUnits(dialog);
  rect->left = rect->left * b.x / 4;
  rect->right = rect->right * b.x / 4;
  rect->top = rect->top * b.y / 8;
  rect->bottom = rect->bottom * b.y / 8;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> kids = dlg::Children(dialog);
  std::vector<HWND> stops;
  for (HWND c : kids)
    if ((ctl::Style(c) & WS_TABSTOP) && dlg::Usable(c)) stops.push_back(c);
  // Without a tab stop the control itself is the answer, which is null if none was given.
  if (stops.empty()) return control;
  // Position of the control among all children, so a control without a tab stop still
  // knows its neighbours.
  auto pos = std::find(kids.begin(), kids.end(), control);
  if (!control || pos == kids.end()) return previous ? stops.back() : stops.front();
  size_t idx = static_cast<size_t>(pos - kids.begin());
  size_t n = kids.size();
  for (size_t k = 1; k <= n; ++k) {
    // Adding n keeps the unsigned index from going below zero: from index 0 of 5 children, one
    // step back is (0 + 5 - 1) % 5 = 4. At k = n the search is back at the control itself.
    size_t i = previous ? (idx + n - k) % n : (idx + k) % n;
    HWND c = kids[i];
    if ((ctl::Style(c) & WS_TABSTOP) && dlg::Usable(c)) return c;
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> kids = dlg::Children(dialog);
  if (kids.empty()) return HWND();
  auto pos = std::find(kids.begin(), kids.end(), control);
  if (!control || pos == kids.end()) return kids.front();
  size_t idx = static_cast<size_t>(pos - kids.begin());
  // The group runs from the last WS_GROUP control at or before this one to the next one.
  size_t first = idx;
  while (first > 0 && !(ctl::Style(kids[first]) & WS_GROUP)) --first;
  size_t last = idx + 1;
  while (last < kids.size() && !(ctl::Style(kids[last]) & WS_GROUP)) ++last;
  // The index wraps inside the group. With WS_GROUP on children 2 and 5 the group is 2 to 4, so n
  // is 3 and the step forward from 4 is 2 + (2 + 1) % 3 = 2.
  size_t n = last - first;
  for (size_t k = 1; k <= n; ++k) {
    size_t i = previous ? first + (idx - first + n - k) % n : first + (idx - first + k) % n;
    if (dlg::Usable(kids[i]) && !(dlg::DlgCode(kids[i], nullptr) & DLGC_STATIC)) return kids[i];
  }
  return control;
}
