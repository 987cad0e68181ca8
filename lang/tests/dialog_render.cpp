// Shows every dialog of both language libraries as the program shows them (3-D look,
// centred, with sample contents), one after another, so that a driven run can take a
// screenshot of each; then a sheet with every icon and bitmap at four times their size.
//
// While a dialog is up it is measured: a text that does not fit its control, controls
// that overlap, a control outside the dialog. Each finding is one line of the report file
// named on the command line ("problem LANG DIALOG: what"), each dialog ends with
// "checked LANG DIALOG CONTROLS". After a language's dialogs a frame with its menu bar is
// shown ("menu LANG") until it is closed; "sheet" closes the report once the sheet is up.
//
// Command line: REPORT-FILE. The libraries are read from the build's output folder and
// the program's resources from their container beside the tests.
#include <cstdio>
#include <string>
#include <vector>

#include "ctl3d.h"
#include "resource_ids.h"
#include "windows.h"

namespace {

const char* const kLanguages[] = {"ENG", "DEU"};
const WORD kDialogs[] = {IDD_ABOUT,       IDD_VIEW,        IDD_LOGIN,    IDD_COMPOSE,
                         IDD_ADDRESSBOOK, IDD_USER_EDITOR, IDD_PHONEBOOK, IDD_FIND};

FILE* report = nullptr;
HINSTANCE programResources;
HINSTANCE library;
const char* language = "";
WORD dialogId = 0;

std::string String(UINT id) {
  char buffer[256];
  const int n = LoadString(library, id, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? n : 0);
}

void Problem(const std::string& what) {
  fprintf(report, "problem %s %u: %s\n", language, dialogId, what.c_str());
}

std::string TextOf(HWND w) {
  char buffer[512];
  const int n = GetWindowText(w, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? n : 0);
}

std::string ClassOf(HWND w) {
  char buffer[64];
  const int n = GetClassName(w, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? n : 0);
}

std::string WithoutMnemonic(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

SIZE Extent(HWND control, const std::string& text) {
  HDC dc = GetDC(control);
  HFONT font = HFONT(WORD(SendMessage(control, WM_GETFONT, 0, 0)));
  HFONT old = font ? SelectObject(dc, font) : HFONT();
  SIZE size{0, 0};
  GetTextExtentPoint(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (font) SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

// Height that a word-wrapped static text takes in the control's width.
int WrappedHeight(HWND control, const std::string& text, int width) {
  HDC dc = GetDC(control);
  HFONT font = HFONT(WORD(SendMessage(control, WM_GETFONT, 0, 0)));
  HFONT old = font ? SelectObject(dc, font) : HFONT();
  RECT r{0, 0, width, 0};
  const std::string plain = WithoutMnemonic(text);
  DrawText(dc, plain.c_str(), static_cast<int>(plain.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  if (font) SelectObject(dc, old);
  ReleaseDC(control, dc);
  return r.bottom - r.top;
}

// Checks that `text` fits `control` as the control would draw it.
void CheckText(HWND control, const std::string& text) {
  if (text.empty()) return;
  const std::string cls = ClassOf(control);
  const DWORD style = static_cast<DWORD>(GetWindowLong(control, GWL_STYLE));
  RECT client;
  GetClientRect(control, &client);
  const int width = client.right, height = client.bottom;
  const SIZE size = Extent(control, WithoutMnemonic(text));
  char what[600];
  if (cls == "STATIC") {
    const DWORD kind = style & 0x1F;
    if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT) return;
    const int needed = WrappedHeight(control, text, width);
    // A text fits with at least one pixel to spare.
    if (size.cx >= width || needed > height) {
      snprintf(what, sizeof what, "text \"%s\" of control %d needs %d x %d pixels, has %d x %d",
               text.c_str(), GetDlgCtrlID(control), static_cast<int>(size.cx), needed, width, height);
      Problem(what);
    }
    return;
  }
  if (cls != "BUTTON") return;
  const DWORD kind = style & 0x0F;
  int room = width - 8;  // push buttons: frame, 3-D edge and the focus rectangle
  if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON || kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
    room = width - 16 - 1;  // the mark, the gap and the focus rectangle
  } else if (kind == BS_GROUPBOX) {
    room = width - 8 - 8;  // the frame's corner on both sides of the title
  }
  if (size.cx >= room || size.cy > height) {
    snprintf(what, sizeof what, "text \"%s\" of control %d needs %d x %d pixels, has %d x %d",
             text.c_str(), GetDlgCtrlID(control), static_cast<int>(size.cx), static_cast<int>(size.cy), room, height);
    Problem(what);
  }
}

// The widest date-time texts: every month, each digit the widest digit of the font.
std::vector<std::string> WidestDates(HDC dc) {
  char widest = '0';
  int widestWidth = -1;
  for (char d = '0'; d <= '9'; ++d) {
    const int w = LOWORD(GetTextExtent(dc, &d, 1));
    if (w > widestWidth) widest = d, widestWidth = w;
  }
  const std::string two(2, widest), four(4, widest);
  std::vector<std::string> dates;
  for (UINT month = 1; month <= 12; ++month)
    dates.push_back(two + "." + String(IDS_MONTH_JAN - 1 + month) + four + " - " + two + ":" + two + ":" + two);
  return dates;
}

// The message list draws the date-time text at x 80 in the system font and the partner's
// name at x 240: 160 pixels, of which one stays free.
void CheckListDates() {
  HDC dc = GetDC(HWND());
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  for (const std::string& date : WidestDates(dc)) {
    const int width = LOWORD(GetTextExtent(dc, date.c_str(), static_cast<int>(date.size())));
    if (width >= 160) Problem("list date \"" + date + "\" needs " + std::to_string(width) + " pixels, has 160");
  }
  SelectObject(dc, old);
  ReleaseDC(HWND(), dc);
}

// The view dialog's date field 102 shows the same texts in the dialog font.
void CheckDateField(HWND dialog) {
  HWND field = GetDlgItem(dialog, IDC_VIEW_DATE);
  if (!field) return;
  RECT client;
  GetClientRect(field, &client);
  HDC dc = GetDC(field);
  HFONT font = HFONT(WORD(SendMessage(field, WM_GETFONT, 0, 0)));
  HFONT old = font ? SelectObject(dc, font) : HFONT();
  const std::vector<std::string> dates = WidestDates(dc);
  if (font) SelectObject(dc, old);
  ReleaseDC(field, dc);
  for (const std::string& text : dates) {
    const SIZE size = Extent(field, text);
    if (size.cx >= client.right - 4) {
      char what[200];
      snprintf(what, sizeof what, "date \"%s\" needs %d pixels, field 102 has %d", text.c_str(),
               static_cast<int>(size.cx), static_cast<int>(client.right - 4));
      Problem(what);
    }
  }
}

void CheckCaption(HWND dialog, const std::string& caption) {
  RECT window;
  GetWindowRect(dialog, &window);
  HDC dc = GetDC(dialog);
  SelectObject(dc, HFONT(WORD(GetStockObject(SYSTEM_FONT))));
  SIZE size{0, 0};
  GetTextExtentPoint(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  ReleaseDC(dialog, dc);
  const int room = window.right - window.left - 2 * GetSystemMetrics(SM_CXDLGFRAME) - 8;
  if (size.cx >= room) {
    char what[300];
    snprintf(what, sizeof what, "caption \"%s\" needs %d pixels, has %d", caption.c_str(),
             static_cast<int>(size.cx), room);
    Problem(what);
  }
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool IsGroupBox(HWND w) {
  return ClassOf(w) == "BUTTON" && (GetWindowLong(w, GWL_STYLE) & 0x0F) == BS_GROUPBOX;
}

int CheckLayout(HWND dialog) {
  RECT client;
  GetClientRect(dialog, &client);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  OffsetRect(&client, origin.x, origin.y);
  std::vector<HWND> controls;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) controls.push_back(w);
  char what[200];
  for (size_t i = 0; i < controls.size(); ++i) {
    RECT a;
    GetWindowRect(controls[i], &a);
    if (!Inside(a, client)) {
      snprintf(what, sizeof what, "control %d reaches outside the dialog", GetDlgCtrlID(controls[i]));
      Problem(what);
    }
    CheckText(controls[i], TextOf(controls[i]));
    for (size_t j = i + 1; j < controls.size(); ++j) {
      RECT b, both;
      GetWindowRect(controls[j], &b);
      if (!IntersectRect(&both, &a, &b)) continue;
      if ((IsGroupBox(controls[i]) && Inside(b, a)) || (IsGroupBox(controls[j]) && Inside(a, b))) continue;
      snprintf(what, sizeof what, "controls %d and %d overlap", GetDlgCtrlID(controls[i]),
               GetDlgCtrlID(controls[j]));
      Problem(what);
    }
  }
  return static_cast<int>(controls.size());
}

void CenterOnScreen(HWND dialog) {
  RECT r;
  GetWindowRect(dialog, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  SetWindowPos(dialog, HWND(), (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void AddLines(HWND dialog, int id, const std::vector<std::string>& lines) {
  for (const auto& line : lines) SendDlgItemMessage(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

// Contents like the program's, so the screenshots show the dialogs at work.
void FillSamples(HWND dialog) {
  char date[64];
  wsprintf(date, "%d.%s%d - %02d:%02d:%02d", 5, String(IDS_MONTH_MAR).c_str(), 1994, 14, 7, 9);
  switch (dialogId) {
    case IDD_VIEW:
      // Both labels the program puts there must fit; the screenshot shows the sender.
      SetDlgItemText(dialog, IDC_VIEW_PARTNER_LABEL, String(IDS_RECIPIENT_LABEL).c_str());
      CheckText(GetDlgItem(dialog, IDC_VIEW_PARTNER_LABEL), String(IDS_RECIPIENT_LABEL));
      SetDlgItemText(dialog, IDC_VIEW_PARTNER_LABEL, String(IDS_SENDER_LABEL).c_str());
      SetDlgItemText(dialog, IDC_VIEW_PARTNER, "Berger Anna");
      SetDlgItemText(dialog, IDC_VIEW_DATE, date);
      SetDlgItemText(dialog, IDC_VIEW_SUBJECT, "Meeting on Friday");
      SetDlgItemText(dialog, IDC_VIEW_TEXT, "Hello Tom,\r\n\r\nthe meeting moves to Friday, 10 o'clock.\r\n\r\nAnna");
      CheckDateField(dialog);
      break;
    case IDD_LOGIN:
      SetDlgItemText(dialog, IDC_LOGIN_USER_ID, "ADMIN");
      break;
    case IDD_COMPOSE:
      AddLines(dialog, IDC_COMPOSE_RECIPIENTS, {"Berger Anna", "Keller Tom", "M\xFCller Eva", "Schmidt Jan"});
      SendDlgItemMessage(dialog, IDC_COMPOSE_RECIPIENTS, LB_SETSEL, TRUE, 1);
      SetDlgItemText(dialog, IDC_COMPOSE_SUBJECT, "Meeting on Friday");
      SetDlgItemText(dialog, IDC_COMPOSE_TEXT, "Hello Tom,\r\n\r\nthe meeting moves to Friday.");
      break;
    case IDD_ADDRESSBOOK:
      AddLines(dialog, IDC_ADDRESSBOOK_USERS, {"ADMIN\tAdministrator", "ANNA\tBerger Anna", "TOM\tKeller Tom"});
      SendDlgItemMessage(dialog, IDC_ADDRESSBOOK_USERS, LB_SETCURSEL, 1, 0);
      // Users other than the administrator see the modify button relabelled.
      CheckText(GetDlgItem(dialog, IDC_ADDRESSBOOK_MODIFY), String(IDS_VIEW_BUTTON));
      break;
    case IDD_USER_EDITOR: {
      SetDlgItemText(dialog, IDC_EDITOR_FIRST_NAME, "Anna");
      SetDlgItemText(dialog, IDC_EDITOR_LAST_NAME, "Berger");
      SetDlgItemText(dialog, IDC_EDITOR_USER_ID, "ANNA");
      SetDlgItemText(dialog, IDC_EDITOR_BUSINESS_PHONE, "0711 123-45");
      SetDlgItemText(dialog, IDC_EDITOR_PRIVATE_PHONE, "0711 987654");
      // The program's two other captions for this dialog.
      CheckCaption(dialog, String(IDS_MODIFY_USER_CAPTION));
      CheckCaption(dialog, String(IDS_VIEW_USER_CAPTION));
      break;
    }
    case IDD_FIND:
      SetDlgItemText(dialog, IDC_FIND_WHAT, "m\xFCller budget");
      break;
    case IDD_PHONEBOOK:
      AddLines(dialog, IDC_PHONEBOOK_LIST, {"Berger Anna\t0711 123-45", "Keller Tom\t0711 123-46", "M\xFCller Eva\t0711 123-47"});
      CheckRadioButton(dialog, IDC_PHONEBOOK_NAME_BUSINESS, IDC_PHONEBOOK_PRIVATE, IDC_PHONEBOOK_NAME_BUSINESS);
      break;
    default:
      break;
  }
}

void PaintLogo(HWND dialog) {  // the about box shows the program's logo at (8, 8)
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  HBITMAP logo = LoadBitmap(programResources, MAKEINTRESOURCE(IDB_ABOUT_LOGO));
  if (logo) {
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP old = SelectObject(memory, logo);
    BitBlt(dc, 8, 8, 192, 75, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(logo);
  }
  EndPaint(dialog, &ps);
}

BOOL DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterOnScreen(dialog);
      FillSamples(dialog);
      CheckCaption(dialog, TextOf(dialog));
      const int count = CheckLayout(dialog);
      if (dialogId == IDD_ABOUT) {
        // The logo must stay clear of the controls.
        RECT logo{8, 8, 8 + 192, 8 + 75};
        for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
          RECT r, both;
          GetWindowRect(w, &r);
          POINT p{r.left, r.top}, q{r.right, r.bottom};
          ScreenToClient(dialog, &p);
          ScreenToClient(dialog, &q);
          r = RECT{p.x, p.y, q.x, q.y};
          if (IntersectRect(&both, &r, &logo)) Problem("control " + std::to_string(GetDlgCtrlID(w)) + " covers the logo");
        }
      }
      fprintf(report, "checked %s %u %d\n", language, dialogId, count);
      return TRUE;
    }
    case WM_PAINT:
      if (dialogId != IDD_ABOUT) return FALSE;
      PaintLogo(dialog);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK || wParam == IDCANCEL || wParam == 2) {
        EndDialog(dialog, static_cast<int>(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// A frame window with the library's menu bar, for screenshots of the opened popups. It
// ends its loop when it is closed (Alt+F4).
LRESULT MenuFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

void ShowMenuFrame(HINSTANCE instance) {
  WNDCLASS wc{};
  wc.lpfnWndProc = MenuFrameProc;
  wc.hInstance = instance;
  wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
  wc.lpszClassName = "LangMenuFrame";
  RegisterClass(&wc);
  HMENU menu = LoadMenu(library, MAKEINTRESOURCE(IDM_MAIN));
  if (!menu) {
    Problem("the menu does not load");
    return;
  }
  const std::string title = String(IDS_WINDOW_TITLE);
  HWND frame = CreateWindow("LangMenuFrame", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 400,
                            HWND(), menu, instance, nullptr);
  UpdateWindow(frame);
  // Every title of the menu bar on one row, with the narrowest frame a program window has here.
  // A frame whose bar holds one short title shows how high one row is.
  HMENU single = CreateMenu();
  AppendMenu(single, MF_POPUP, WORD(CreatePopupMenu()), "&X");
  WNDCLASS pc{};
  pc.lpfnWndProc = DefWindowProc;
  pc.hInstance = instance;
  pc.lpszClassName = "LangMenuProbe";
  RegisterClass(&pc);
  HWND probe = CreateWindow("LangMenuProbe", "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 400, HWND(), single,
                            instance, nullptr);
  RECT client, oneRow;
  GetClientRect(frame, &client);
  GetClientRect(probe, &oneRow);
  DestroyWindow(probe);
  if (client.bottom < oneRow.bottom) {
    Problem("the menu bar needs more than one row in 640 pixels");
  }
  fprintf(report, "menu %s\n", language);
  fflush(report);
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// The sheet: every icon on magenta (so transparency shows) and on the list's white, then
// the toolbar strip and the logo, everything four times enlarged.
struct SheetPicture {
  HINSTANCE module;
  LPCSTR name;
  const char* label;
};
std::vector<SheetPicture> sheetIcons;

void Enlarge(HDC dc, int x, int y, HDC memory, int width, int height) {
  StretchBlt(dc, x, y, width * 4, height * 4, memory, 0, 0, width, height, SRCCOPY);
}

void PaintSheet(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT all;
  GetClientRect(window, &all);
  FillRect(dc, &all, HBRUSH(WORD(GetStockObject(LTGRAY_BRUSH))));
  SetBkMode(dc, TRANSPARENT);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP cell = CreateCompatibleBitmap(dc, 32, 32);
  HBITMAP old = SelectObject(memory, cell);
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  RECT square{0, 0, 32, 32};
  for (size_t i = 0; i < sheetIcons.size(); ++i) {
    HICON icon = LoadIcon(sheetIcons[i].module, sheetIcons[i].name);
    const int x = 8 + static_cast<int>(i) * 140;
    for (int row = 0; row < 2; ++row) {
      FillRect(memory, &square, row == 0 ? magenta : HBRUSH(WORD(GetStockObject(WHITE_BRUSH))));
      if (icon) DrawIcon(memory, 0, 0, icon);
      Enlarge(dc, x, 8 + row * 136, memory, 32, 32);
    }
    TextOut(dc, x, 8 + 2 * 136 - 4, sheetIcons[i].label, lstrlen(sheetIcons[i].label));
  }
  struct Strip {
    WORD id;
    int y, w, h;
  };
  for (const Strip& s : {Strip{IDB_TOOLBAR, 300, 144, 15}, Strip{IDB_ABOUT_LOGO, 380, 192, 75}}) {
    const int y = s.y, w = s.w, h = s.h;
    HBITMAP bitmap = LoadBitmap(programResources, MAKEINTRESOURCE(s.id));
    if (!bitmap) continue;
    SelectObject(memory, bitmap);
    Enlarge(dc, 8, y, memory, w, h);
    SelectObject(memory, cell);
    DeleteObject(bitmap);
  }
  SelectObject(memory, old);
  DeleteObject(cell);
  DeleteObject(magenta);
  DeleteDC(memory);
  EndPaint(window, &ps);
}

LRESULT SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintSheet(window);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

void ShowSheet(HINSTANCE instance, const std::vector<HINSTANCE>& libraries) {
  sheetIcons = {{libraries[0], "LIGHT", "LIGHT"},
                {libraries[0], MAKEINTRESOURCE(IDI_OUTGOING), "5100"},
                {libraries[0], MAKEINTRESOURCE(IDI_INCOMING), "5101"},
                {libraries[0], MAKEINTRESOURCE(IDI_STATUS_NEW), "5102"},
                {libraries[0], MAKEINTRESOURCE(IDI_STATUS_READ), "5103"},
                {libraries[0], MAKEINTRESOURCE(IDI_STATUS_SENT), "5104"},
                {programResources, MAKEINTRESOURCE(IDI_PROGRAM), "5002"}};
  WNDCLASS wc{};
  wc.lpfnWndProc = SheetProc;
  wc.hInstance = instance;
  wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  wc.lpszClassName = "LangSheet";
  RegisterClass(&wc);
  HWND sheet = CreateWindow("LangSheet", "Icons and bitmaps", WS_POPUP | WS_VISIBLE, 0, 0,
                            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), HWND(), HMENU(),
                            instance, nullptr);
  SetFocus(sheet);
  UpdateWindow(sheet);
  fprintf(report, "sheet\n");
  fflush(report);
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  report = fopen(commandLine, "w");
  if (!report) return 2;
  Ctl3dRegister(instance);
  Ctl3dAutoSubclass(instance);
  programResources = LoadLibrary(PROGRAM_RESOURCES_PATH);
  std::vector<HINSTANCE> libraries;
  for (const char* code : kLanguages) {
    const std::string path = std::string(LANG_OUT_DIR "/TAVENLL.") + code;
    library = LoadLibrary(path.c_str());
    if (WORD(library) < 32) {
      fprintf(report, "problem %s 0: cannot load %s\n", code, path.c_str());
      continue;
    }
    libraries.push_back(library);
    language = code;
    dialogId = 0;
    CheckListDates();
    for (WORD id : kDialogs) {
      dialogId = id;
      if (DialogBoxParam(library, MAKEINTRESOURCE(id), HWND(), DialogProc, 0) == -1) {
        Problem("the dialog does not open");
      }
      fflush(report);
    }
    dialogId = IDM_MAIN;
    ShowMenuFrame(instance);
  }
  if (!libraries.empty()) ShowSheet(instance, libraries);
  for (HINSTANCE l : libraries) FreeLibrary(l);
  Ctl3dUnregister(instance);
  fclose(report);
  return 0;
}
