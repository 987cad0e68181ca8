/*
 * Shows the user directory as a two-column telephone list, name first or number first. The radio
 * button ids double as mode values, so a click passes straight through ShowMode to FillPhonebook,
 * which measures the first column, sets the tab stop and refills the list by the directory key
 * that suits the mode. PhonebookLine then builds each row with a tab between its columns. Nothing
 * is kept between modes: each switch reads the directory again.
 */
#include "phonebook.h"

#include <cstring>
#include <string>

#include "center_window.h"
#include "directory.h"
#include "error_box.h"
#include "help_requests.h"
#include "language_ids.h"
#include "fit_text.h"
#include "program_state.h"
#include "record_store.h"
#include "winhelp.h"

enum : int { IDC_PHONES = IDC_PHONEBOOK_LIST, IDC_HELP = IDC_HELP_BUTTON };

// A dialog unit is a quarter of the base unit, hence the factor 4: width 200 with base unit 8
// gives 800 / 8 = 100. The product wraps at 65536, so width 16384 gives 0; a base unit of 0 also
// gives 0.
int PhonebookTabStop(int width, int baseUnit) {
  const auto times4 = static_cast<uint16_t>(static_cast<uint16_t>(width) * 4u);
  const auto unit = static_cast<uint16_t>(baseUnit);
  return unit ? times4 / unit : 0;
}

// Both name-first modes take the default and are read by last name.
static int8_t ModeKey(PhonebookMode mode) {
  switch (mode) {
    case PhonebookBusiness: return kDirectoryKeyBusinessPhone;
    case PhonebookPrivate: return kDirectoryKeyPrivatePhone;
    default: return kDirectoryKeyLastName;
  }
}

static std::string PhonebookLine(HDC dc, PhonebookMode mode, const UserRecord& user, int width) {
  std::string name = ComposeDisplayName(user);
  switch (mode) {
    case PhonebookNameBusiness:
    case PhonebookNamePrivate: {
      char cut[kDisplayNameSize];
      std::snprintf(cut, sizeof cut, "%s", name.c_str());
      // The name is cut in a local copy so that it ends before the tab stop; a longer one would
      // push the number to a later stop. Number-first lines need no cut, as the name comes last.
      FitTextToWidth(dc, cut, width);
      return std::string(cut) + '\t' +
             (mode == PhonebookNameBusiness ? user.businessPhone : user.privatePhone);
    }
    case PhonebookBusiness: return std::string(user.businessPhone) + '\t' + name;
    case PhonebookPrivate: return std::string(user.privatePhone) + '\t' + name;
  }
  return name;
}

void FillPhonebook(HWND dialog, int listId, PhonebookMode mode) {
  const HWND list = GetDlgItem(dialog, listId);
  const HDC dc = GetDC(list);
  const int baseUnit = LOWORD(GetDialogBaseUnits());
  int width;
  if (mode == PhonebookNameBusiness || mode == PhonebookNamePrivate) {
    RECT rect;
    GetWindowRect(list, &rect);
    width = (rect.right - rect.left) / 2;
  } else {
    // Room for 21 digits in the list's device context: with an "8" 8 pixels wide, 168 pixels.
    width = LOWORD(GetTextExtent(dc, "8", 1)) * 21;
  }
  int tabStop = PhonebookTabStop(width, baseUnit);
  SendMessage(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
  // The callback measures with `dc`, so the context is released only after the refill has
  // returned.
  RefillFromDirectory(dialog, list, ModeKey(mode), [&](const UserRecord& user) {
    const std::string line = PhonebookLine(dc, mode, user, width);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  });
  ReleaseDC(list, dc);
}

static void ShowMode(HWND dialog, PhonebookMode mode) {
  FillPhonebook(dialog, IDC_PHONES, mode);
  // Needs the four button ids to be consecutive, from the first mode to the last.
  CheckRadioButton(dialog, PhonebookNameBusiness, PhonebookPrivate, mode);
}

static BOOL PhonebookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      ShowMode(dialog, PhonebookNameBusiness);
      SetFocus(GetDlgItem(dialog, IDC_PHONES));
      // FALSE keeps the focus set here; TRUE would let the dialog manager move it to its default
      // control.
      return FALSE;
    case WM_COMMAND:
      switch (wParam) {
        case PhonebookNameBusiness:
        case PhonebookNamePrivate:
        case PhonebookBusiness:
        case PhonebookPrivate:
          ShowMode(dialog, static_cast<PhonebookMode>(wParam));
          return TRUE;
        case IDC_PHONES:
          // Nothing can be selected here.
          if (HIWORD(lParam) == LBN_SELCHANGE || HIWORD(lParam) == LBN_DBLCLK)
            SendDlgItemMessage(dialog, IDC_PHONES, LB_SETCURSEL, WORD(-1), 0);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, 1);
          return TRUE;
        case IDC_HELP:
          RequestHelp(HELP_CONTEXT, HelpPhonebook);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

int RunPhonebook() {
  return DialogBox(app.languageLibrary, MAKEINTRESOURCE(IDD_PHONEBOOK), app.mainWindow, PhonebookProc);
}
