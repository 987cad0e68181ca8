// Standard controls, dialogs, menus, accelerators and message boxes of the windowing
// platform: the names and numbers the program and its libraries are written against.
// Control messages keep the platform's WM_USER-based numbers.
#pragma once

#include "win_types.h"

// ---------------------------------------------------------------------------------------
// Buttons ("BUTTON")
// ---------------------------------------------------------------------------------------
constexpr DWORD BS_PUSHBUTTON = 0x00L;
// The kinds up to BS_OWNERDRAW are consecutive numbers in the low four bits, not flags. Mask with
// 0x0F and compare: BS_AUTO3STATE (0x06) also contains the bits of BS_RADIOBUTTON (0x04) and
// BS_CHECKBOX (0x02).
constexpr DWORD BS_DEFPUSHBUTTON = 0x01L;
constexpr DWORD BS_CHECKBOX = 0x02L;
constexpr DWORD BS_AUTOCHECKBOX = 0x03L;
constexpr DWORD BS_RADIOBUTTON = 0x04L;
constexpr DWORD BS_3STATE = 0x05L;
constexpr DWORD BS_AUTO3STATE = 0x06L;
constexpr DWORD BS_GROUPBOX = 0x07L;
constexpr DWORD BS_USERBUTTON = 0x08L;
constexpr DWORD BS_AUTORADIOBUTTON = 0x09L;
constexpr DWORD BS_OWNERDRAW = 0x0BL;
// A real flag above the kind bits, so it is ORed in: BS_AUTOCHECKBOX | BS_LEFTTEXT is 0x23.
constexpr DWORD BS_LEFTTEXT = 0x20L;

// Control messages are numbered per window class: 0x0400 is also STM_SETICON, EM_GETSEL and
// DM_GETDEFID. A message sent to a window of the wrong class is therefore taken for a different
// request.
constexpr UINT BM_GETCHECK = 0x0400;  // WM_USER + 0
constexpr UINT BM_SETCHECK = 0x0401;
constexpr UINT BM_GETSTATE = 0x0402;
constexpr UINT BM_SETSTATE = 0x0403;
constexpr UINT BM_SETSTYLE = 0x0404;

constexpr UINT BST_UNCHECKED = 0x0000;
constexpr UINT BST_CHECKED = 0x0001;
// The check state is a number from 0 to 2 in the low two bits, while BST_PUSHED and BST_FOCUS are
// flags above it. A BM_GETSTATE answer of 0x0009 means checked and focused; mask with 0x0003
// before comparing.
constexpr UINT BST_INDETERMINATE = 0x0002;
constexpr UINT BST_PUSHED = 0x0004;
constexpr UINT BST_FOCUS = 0x0008;

constexpr WORD BN_CLICKED = 0;
// The same value as the 1 that TranslateAccelerator puts in the high word of lParam, so the code
// by itself does not tell a button's notification from an accelerator's command.
constexpr WORD BN_PAINT = 1;
constexpr WORD BN_HILITE = 2;
constexpr WORD BN_UNHILITE = 3;
constexpr WORD BN_DISABLE = 4;
constexpr WORD BN_DOUBLECLICKED = 5;

// ---------------------------------------------------------------------------------------
// Static controls ("STATIC")
// ---------------------------------------------------------------------------------------
constexpr DWORD SS_LEFT = 0x00L;
constexpr DWORD SS_CENTER = 0x01L;
constexpr DWORD SS_RIGHT = 0x02L;
constexpr DWORD SS_ICON = 0x03L;
constexpr DWORD SS_BLACKRECT = 0x04L;
constexpr DWORD SS_GRAYRECT = 0x05L;
constexpr DWORD SS_WHITERECT = 0x06L;
constexpr DWORD SS_BLACKFRAME = 0x07L;
constexpr DWORD SS_GRAYFRAME = 0x08L;
constexpr DWORD SS_WHITEFRAME = 0x09L;
constexpr DWORD SS_USERITEM = 0x0AL;
constexpr DWORD SS_SIMPLE = 0x0BL;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0CL;
// A flag beside the kind number. It keeps "&" as a plain character instead of a mnemonic mark,
// which matters for text such as file names.
constexpr DWORD SS_NOPREFIX = 0x80L;

constexpr UINT STM_SETICON = 0x0400;  // WM_USER + 0
constexpr UINT STM_GETICON = 0x0401;

// ---------------------------------------------------------------------------------------
// Edit controls ("EDIT")
// ---------------------------------------------------------------------------------------
constexpr DWORD ES_LEFT = 0x0000L;
constexpr DWORD ES_CENTER = 0x0001L;
constexpr DWORD ES_RIGHT = 0x0002L;
// From here on the styles are independent bits. The alignment below them is a two-bit number whose
// left value is 0, so ES_LEFT cannot be tested with AND.
constexpr DWORD ES_MULTILINE = 0x0004L;
constexpr DWORD ES_UPPERCASE = 0x0008L;
constexpr DWORD ES_LOWERCASE = 0x0010L;
constexpr DWORD ES_PASSWORD = 0x0020L;
constexpr DWORD ES_AUTOVSCROLL = 0x0040L;
constexpr DWORD ES_AUTOHSCROLL = 0x0080L;
constexpr DWORD ES_NOHIDESEL = 0x0100L;
constexpr DWORD ES_OEMCONVERT = 0x0400L;
constexpr DWORD ES_READONLY = 0x0800L;
// Lets Enter start a new line in a multiline edit inside a dialog, where it would otherwise press
// the default button.
constexpr DWORD ES_WANTRETURN = 0x1000L;

// EM_SETSEL: lParam = MAKELONG(start, end); start 0xFFFF removes the selection, end 0xFFFF
// means the end of the text. EM_GETSEL answers MAKELONG(start, end).
constexpr UINT EM_GETSEL = 0x0400;  // WM_USER + 0
constexpr UINT EM_SETSEL = 0x0401;
constexpr UINT EM_GETRECT = 0x0402;
constexpr UINT EM_SETRECT = 0x0403;
constexpr UINT EM_SETRECTNP = 0x0404;
constexpr UINT EM_LINESCROLL = 0x0406;
constexpr UINT EM_GETMODIFY = 0x0408;
constexpr UINT EM_SETMODIFY = 0x0409;
constexpr UINT EM_GETLINECOUNT = 0x040A;
constexpr UINT EM_LINEINDEX = 0x040B;
// Takes a character index, not a line number. For the length of line n, first ask EM_LINEINDEX for
// n and pass that answer here.
constexpr UINT EM_LINELENGTH = 0x0411;
constexpr UINT EM_REPLACESEL = 0x0412;
// The first WORD of the buffer must hold the buffer's size before the call. The copied text has no
// terminating NUL, so the caller adds one at the answered length.
constexpr UINT EM_GETLINE = 0x0414;
constexpr UINT EM_LIMITTEXT = 0x0415;
constexpr UINT EM_CANUNDO = 0x0416;
constexpr UINT EM_UNDO = 0x0417;
constexpr UINT EM_LINEFROMCHAR = 0x0419;
constexpr UINT EM_SETPASSWORDCHAR = 0x041C;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x041D;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x041E;
constexpr UINT EM_SETREADONLY = 0x041F;
constexpr UINT EM_GETPASSWORDCHAR = 0x0422;

constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
// Comes before the changed text is displayed, and EN_CHANGE after it, so resizing the control to
// fit its text belongs here.
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_ERRSPACE = 0x0500;
constexpr WORD EN_MAXTEXT = 0x0501;
constexpr WORD EN_HSCROLL = 0x0601;
constexpr WORD EN_VSCROLL = 0x0602;

// ---------------------------------------------------------------------------------------
// List boxes ("LISTBOX")
// ---------------------------------------------------------------------------------------
constexpr DWORD LBS_NOTIFY = 0x0001L;
constexpr DWORD LBS_SORT = 0x0002L;
constexpr DWORD LBS_NOREDRAW = 0x0004L;
constexpr DWORD LBS_MULTIPLESEL = 0x0008L;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010L;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020L;
constexpr DWORD LBS_HASSTRINGS = 0x0040L;
constexpr DWORD LBS_USETABSTOPS = 0x0080L;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100L;
constexpr DWORD LBS_MULTICOLUMN = 0x0200L;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400L;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800L;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000L;
// The upper half, 0x00A00000, is WS_VSCROLL (0x00200000) plus WS_BORDER (0x00800000); the lower
// half is notify (1) plus sort (2). A list that must keep insertion order has to leave out
// LBS_SORT.
constexpr DWORD LBS_STANDARD = 0x00A00003L;  // LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER

// LB_SETTABSTOPS and LB_GETSELITEMS take an array of int in lParam.
constexpr UINT LB_ADDSTRING = 0x0401;  // WM_USER + 1
constexpr UINT LB_INSERTSTRING = 0x0402;
constexpr UINT LB_DELETESTRING = 0x0403;
constexpr UINT LB_RESETCONTENT = 0x0405;
constexpr UINT LB_SETSEL = 0x0406;
constexpr UINT LB_SETCURSEL = 0x0407;
constexpr UINT LB_GETSEL = 0x0408;
constexpr UINT LB_GETCURSEL = 0x0409;
constexpr UINT LB_GETTEXT = 0x040A;
constexpr UINT LB_GETTEXTLEN = 0x040B;
constexpr UINT LB_GETCOUNT = 0x040C;
constexpr UINT LB_SELECTSTRING = 0x040D;
constexpr UINT LB_GETTOPINDEX = 0x040F;
constexpr UINT LB_FINDSTRING = 0x0410;
constexpr UINT LB_GETSELCOUNT = 0x0411;
constexpr UINT LB_GETSELITEMS = 0x0412;
constexpr UINT LB_SETTABSTOPS = 0x0413;
constexpr UINT LB_SETTOPINDEX = 0x0418;
constexpr UINT LB_GETITEMRECT = 0x0419;
constexpr UINT LB_GETITEMDATA = 0x041A;
constexpr UINT LB_SETITEMDATA = 0x041B;
constexpr UINT LB_SETCARETINDEX = 0x041F;
constexpr UINT LB_GETCARETINDEX = 0x0420;
constexpr UINT LB_SETITEMHEIGHT = 0x0421;
constexpr UINT LB_GETITEMHEIGHT = 0x0422;
constexpr UINT LB_FINDSTRINGEXACT = 0x0423;
// wParam items, lParam bytes of their strings; answers how many items fit before the list
// moves them again. A list without strings, whose lParam counts nothing, takes a count
// past 0xFFFE as wParam 0xFFFF with the count in lParam (ListStorageWParam/LParam).
constexpr UINT LB_INITSTORAGE = 0x01A8;

constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;

// Our list boxes hold more rows than the 16-bit wParam can name. Indices in wParam are read
// as unsigned (0xFFFF is -1, as on the platform). LB_DELETESTRING, LB_SETCURSEL, LB_GETSEL,
// LB_GETTEXTLEN, LB_SETTOPINDEX, LB_GETITEMDATA and LB_SETCARETINDEX, whose lParam the
// platform leaves 0, take a row past 0xFFFE from lParam when wParam is 0xFFFF:
//   SendMessage(list, LB_GETITEMDATA, ListRowWParam(row), ListRowLParam(row))
// names any row, and -1 stays -1. Item data of owner-drawn lists without LBS_HASSTRINGS is
// best given as the lParam of LB_ADDSTRING, which needs no index at all.
constexpr WPARAM ListRowWParam(LRESULT row) {
  return row >= 0 && row < 0xFFFF ? static_cast<WPARAM>(row) : static_cast<WPARAM>(0xFFFF);
}
constexpr LPARAM ListRowLParam(LRESULT row) { return row >= 0xFFFF ? static_cast<LPARAM>(row) : 0; }
// LB_INITSTORAGE's room for `count` items in a list without strings.
constexpr WPARAM ListStorageWParam(LRESULT count) { return ListRowWParam(count); }
constexpr LPARAM ListStorageLParam(LRESULT count) { return ListRowLParam(count); }

// The cast makes this 0xFFFE, the 16-bit form in which a notification code arrives; compared with
// a plain -2 it would not match.
constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD LBN_SELCANCEL = 3;
constexpr WORD LBN_SETFOCUS = 4;
constexpr WORD LBN_KILLFOCUS = 5;

// ---------------------------------------------------------------------------------------
// Owner-drawn items (WM_MEASUREITEM, WM_DRAWITEM)
// ---------------------------------------------------------------------------------------
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;

// These bits say why drawing is requested, and the ODS_ bits say how the item should look
// afterwards. For ODA_FOCUS alone, one DrawFocusRect call is enough, since its XOR drawing both
// adds and removes the frame.
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;

constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

// Passed by pointer in the lParam of WM_DRAWITEM. The handler must leave hDC with the objects that
// were selected on entry, so it restores its own pens, brushes and fonts before returning.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  // The row index, or the command id for a menu item. For an empty list box it is -1, and then
  // there is no row data to read, just focus to show.
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  DWORD itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// The sender of WM_MEASUREITEM fills in the identifying fields, and the owner answers by writing
// itemHeight and, for menus, itemWidth. Fixed-height lists ask once, variable-height ones for each
// row.
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  DWORD itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// ---------------------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------------------
constexpr DWORD DS_ABSALIGN = 0x01L;
constexpr DWORD DS_SYSMODAL = 0x02L;
constexpr DWORD DS_LOCALEDIT = 0x20L;
// Tells the loader that a point size and face name follow in the template. The flag and those
// fields must agree, or the rest of the template is read from the wrong place.
constexpr DWORD DS_SETFONT = 0x40L;
constexpr DWORD DS_MODALFRAME = 0x80L;
constexpr DWORD DS_NOIDLEMSG = 0x100L;

constexpr UINT DM_GETDEFID = 0x0400;  // WM_USER + 0; answers MAKELONG(id, DC_HASDEFID)
constexpr UINT DM_SETDEFID = 0x0401;
// Marks the low word of the DM_GETDEFID answer as valid. Default button 1 gives 0x534B0001; test
// the high word before using the id.
constexpr WORD DC_HASDEFID = 0x534B;

// Answers to WM_GETDLGCODE.
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
// The same bit as DLGC_WANTALLKEYS, so the two answers cannot be told apart.
constexpr UINT DLGC_WANTMESSAGE = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// Window words of a dialog (GetWindowLong / SetWindowLong on the dialog window).
constexpr int DWL_MSGRESULT = 0;
constexpr int DWL_DLGPROC = 4;
constexpr int DWL_USER = 8;
// Window bytes a private dialog class must reserve in cbWndExtra. The class's own extra data
// starts at offset 30, after the dialog manager's.
constexpr int DLGWINDOWEXTRA = 30;

// Modal: returns when the dialog procedure calls EndDialog, with the result given there, or -1
// when the dialog could not be created. Do not use -1 as an ordinary result.
PLATFORM_API int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc);
PLATFORM_API int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam);
// Modeless: returns at once, so the program's message loop must offer messages to IsDialogMessage
// for keyboard navigation. Close it with DestroyWindow, not EndDialog.
PLATFORM_API HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc);
PLATFORM_API HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner,
                                    DLGPROC dialogProc, LPARAM initParam);
// Marks the modal dialog as finished; the dialog procedure still runs on to its own return before
// the dialog goes away.
PLATFORM_API void EndDialog(HWND dialog, int result);
PLATFORM_API LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Nonzero means the message was handled here, and the loop must not translate or dispatch it
// again.
PLATFORM_API BOOL IsDialogMessage(HWND dialog, MSG* msg);

PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
PLATFORM_API int GetDlgCtrlID(HWND control);
PLATFORM_API void SetDlgItemText(HWND dialog, int id, LPCSTR text);
PLATFORM_API int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
PLATFORM_API void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// A plain 0 is ambiguous: the text may be "0" or not a number. The flag behind `translated` tells
// which. With isSigned, cast the answer to int.
PLATFORM_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
PLATFORM_API LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API void CheckDlgButton(HWND dialog, int id, UINT check);
PLATFORM_API void CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, int id);
// Converts dialog units in place: x times base width / 4, y times base height / 8. With an 8 x 16
// base, 40 x 20 units become 80 x 40 pixels.
PLATFORM_API void MapDialogRect(HWND dialog, RECT* rect);
PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// ---------------------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------------------
constexpr UINT MF_INSERT = 0x0000;
// Values repeat across roles: 0x0080 is also MF_HILITE and MF_END, 0x0100 also MF_OWNERDRAW,
// 0x0200 also MF_USECHECKBITMAPS. The call or template field decides which meaning applies.
constexpr UINT MF_CHANGE = 0x0080;
constexpr UINT MF_APPEND = 0x0100;
constexpr UINT MF_DELETE = 0x0200;
constexpr UINT MF_REMOVE = 0x1000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_USECHECKBITMAPS = 0x0200;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_UNHILITE = 0x0000;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_SYSMENU = 0x2000;
constexpr UINT MF_HELP = 0x4000;
constexpr UINT MF_MOUSESELECT = 0x8000;
constexpr UINT MF_END = 0x0080;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;

PLATFORM_API HMENU LoadMenu(HINSTANCE instance, LPCSTR menuName);
// A menu from the binary template the resource compiler writes for RT_MENU.
PLATFORM_API HMENU LoadMenuIndirect(const void* menuTemplate);
PLATFORM_API HMENU CreateMenu();
PLATFORM_API HMENU CreatePopupMenu();
PLATFORM_API BOOL DestroyMenu(HMENU menu);
// For MF_POPUP, idNewItem carries the popup's HMENU.
PLATFORM_API BOOL AppendMenu(HMENU menu, UINT flags, UINT idNewItem, LPCSTR text);
PLATFORM_API BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT idNewItem, LPCSTR text);
PLATFORM_API BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT idNewItem, LPCSTR text);
// Destroys the popup if the item opens one. RemoveMenu merely detaches it, so its handle stays
// usable and the caller must destroy or reattach it.
PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// The previous menu is not destroyed, so fetch it with GetMenu first if it is no longer needed.
PLATFORM_API BOOL SetMenu(HWND window, HMENU menu);
PLATFORM_API HMENU GetMenu(HWND window);
PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
PLATFORM_API HMENU GetSystemMenu(HWND window, BOOL revert);
PLATFORM_API int GetMenuItemCount(HMENU menu);
// A popup has no command id and answers (UINT)-1; use GetSubMenu for it.
PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
// Flags of the item (MF_*); for a popup the high byte holds its item count. (UINT)-1 when
// the item does not exist.
PLATFORM_API UINT GetMenuState(HMENU menu, UINT id, UINT flags);
PLATFORM_API int GetMenuString(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags);
// Both answer the item's previous state (MF_CHECKED / MF_GRAYED | MF_DISABLED), or -1 when
// the item does not exist.
PLATFORM_API int CheckMenuItem(HMENU menu, UINT id, UINT check);
PLATFORM_API int EnableMenuItem(HMENU menu, UINT id, UINT enable);
PLATFORM_API BOOL HiliteMenuItem(HWND window, HMENU menu, UINT id, UINT hilite);
// Needed after changing the bar of a window already on screen, as the changes are not drawn by
// themselves.
PLATFORM_API void DrawMenuBar(HWND window);
PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                                 const RECT* rect);
PLATFORM_API BOOL IsMenu(HMENU menu);

// ---------------------------------------------------------------------------------------
// Accelerators
// ---------------------------------------------------------------------------------------
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
// Modifier bits combine with FVIRTKEY: Ctrl+Shift on a virtual key is 0x01 | 0x08 | 0x04 = 0x0D.
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

PLATFORM_API HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR tableName);
// Sends WM_COMMAND (HIWORD of lParam 1) or WM_SYSCOMMAND to `window` for a key message that
// matches the table, and answers nonzero when the message was translated (the caller then
// does not dispatch it). A command whose menu item is greyed is swallowed without a message.
PLATFORM_API int TranslateAccelerator(HWND window, HACCEL table, MSG* msg);

// ---------------------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------------------
constexpr UINT MB_OK = 0x0000;
// The type is built from separate fields, one choice from each, read back through the masks below.
// MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0124. Compare the masked value:
// MB_ICONEXCLAMATION (0x30) contains both the hand and question bits.
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_NOFOCUS = 0x8000;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFMASK = 0x0F00;
constexpr UINT MB_MODEMASK = 0x3000;
constexpr UINT MB_MISCMASK = 0xC000;

constexpr int IDOK = 1;
// Also the command id a dialog receives for Esc, as IDOK is for Enter without another default
// button, so dialogs should handle it even without a Cancel button.
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

PLATFORM_API int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
