/*
 * Runs the modal address book, a list of users whose lines each carry a record number that the
 * buttons pass on to the user editor, the user deletion or the password deletion. StartAddressBook
 * fills the list and fits the buttons to the current user; from then on AddressBookProc handles
 * the commands. An editor result of 1 reads the whole list again, while a deletion takes out just
 * its own line.
 */
#include "address_book.h"

#include "center_window.h"
#include "directory.h"
#include "error_box.h"
#include "help_requests.h"
#include "language_ids.h"
#include "program_state.h"
#include "user_deletion.h"
#include "winhelp.h"

enum : int {
  IDC_MODIFY = IDC_ADDRESSBOOK_MODIFY,
  IDC_USERS = IDC_ADDRESSBOOK_USERS,
  IDC_NEW = IDC_ADDRESSBOOK_NEW,
  IDC_DELETE = IDC_ADDRESSBOOK_DELETE,
  IDC_DELETE_PASSWORD = IDC_ADDRESSBOOK_DELETE_PASSWORD,
  IDC_HELP = IDC_HELP_BUTTON,
};

// With no line selected this is the list's error value -1, which names no record.
static DWORD SelectedRecordNumber(HWND dialog) {
  const LRESULT index = SendDlgItemMessage(dialog, IDC_USERS, LB_GETCURSEL, 0, 0);
  return static_cast<DWORD>(
      SendDlgItemMessage(dialog, IDC_USERS, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

static void StartAddressBook(HWND dialog) {
  CenterWindow(dialog, GetParent(dialog));
  // 500 dialog units are 125 average character widths, so the user-id behind the tab starts far to
  // the right of an ordinary name.
  int tabStop = 500;
  SendDlgItemMessage(dialog, IDC_USERS, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
  FillAddressList(dialog, IDC_USERS);
  if (!CurrentUserIsAdministrator()) {
    // Destroyed, not disabled: from here on GetDlgItem finds no window for these three ids in such
    // a dialog. The modify button stays, with another caption.
    DestroyWindow(GetDlgItem(dialog, IDC_NEW));
    DestroyWindow(GetDlgItem(dialog, IDC_DELETE));
    DestroyWindow(GetDlgItem(dialog, IDC_DELETE_PASSWORD));
    char text[51] = "";
    LoadLanguageString(IDS_VIEW_BUTTON, text, sizeof text);
    SetDlgItemText(dialog, IDC_MODIFY, text);
  }
}

static void OnDeleteUser(HWND dialog) {
  // Read before the deletion, because the line is afterwards removed by its index and the other
  // lines keep their order without a new walk.
  const LRESULT index = SendDlgItemMessage(dialog, IDC_USERS, LB_GETCURSEL, 0, 0);
  const DWORD number = SelectedRecordNumber(dialog);
  if (DeleteUser(dialog, number))
    SendDlgItemMessage(dialog, IDC_USERS, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

static BOOL AddressBookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      StartAddressBook(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, 1);
          return TRUE;
        case IDC_MODIFY:
          // A change may alter the name and with it the line's place, so the list is walked again,
          // which also moves the selection back to the first line.
          if (UserEditor(dialog, SelectedRecordNumber(dialog)) == 1) FillAddressList(dialog, IDC_USERS);
          return TRUE;
        case IDC_USERS:
          // Posted, so the list box finishes handling the double click before the editor opens.
          // The control id fills wParam and the notification code is the high word of lParam.
          if (HIWORD(lParam) == LBN_DBLCLK) PostMessage(dialog, WM_COMMAND, IDC_MODIFY, 0);
          return TRUE;
        case IDC_NEW:
          if (UserEditor(dialog, 0) == 1) FillAddressList(dialog, IDC_USERS);
          return TRUE;
        case IDC_DELETE:
          OnDeleteUser(dialog);
          return TRUE;
        case IDC_DELETE_PASSWORD:
          DeletePassword(dialog, SelectedRecordNumber(dialog));
          return TRUE;
        case IDC_HELP:
          RequestHelp(HELP_CONTEXT, HelpAddressBook);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

int RunAddressBook() {
  return DialogBox(app.languageLibrary, MAKEINTRESOURCE(IDD_ADDRESSBOOK), app.mainWindow, AddressBookProc);
}
