// USER as the program and its libraries see it: window classes, windows, the message
// queue, timers, input, geometry, painting, system colours and metrics. Controls, dialogs,
// menus and message boxes live in win_ctrl.h, which windows.h includes after this file.
#pragma once

#include "win_types.h"

// ---------------------------------------------------------------------------------------
// Messages
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
// The buffer pointer travels in lParam, which is pointer-wide here, while the size goes in the
// 16-bit wParam and so cannot exceed 65535.
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
// Ends the message loop: GetMessage answers 0 when it takes this message and nonzero for the
// others, so the loop stops without a window procedure seeing it.
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_QUERYOPEN = 0x0013;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_CTLCOLOR = 0x0019;
inline constexpr UINT WM_WININICHANGE = 0x001A;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_FONTCHANGE = 0x001D;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_CHILDACTIVATE = 0x0022;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_PAINTICON = 0x0026;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_DELETEITEM = 0x002D;
inline constexpr UINT WM_VKEYTOITEM = 0x002E;
inline constexpr UINT WM_CHARTOITEM = 0x002F;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_COMPAREITEM = 0x0039;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
// The non-client mouse messages keep the order of the client ones, 0x160 lower: WM_LBUTTONDOWN
// 0x0201 - 0x160 = 0x00A1, WM_NCLBUTTONDOWN. Here wParam carries the HT* hit code instead of MK_*
// bits, and lParam holds screen coordinates, so a handler cannot be shared with the client
// messages unchanged.
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
// A range bound for message filters, not a message of its own. It equals WM_KEYDOWN, so a switch
// that lists both does not compile.
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
// The WM_SYS* key messages lie 4 above their plain counterparts: WM_KEYDOWN 0x0100 + 4 = 0x0104,
// WM_CHAR 0x0102 + 4 = 0x0106.
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_SYSDEADCHAR = 0x0107;
// Upper bound for filters, one above WM_SYSDEADCHAR; no message listed here has this value.
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_INITDIALOG = 0x0110;
// With 16-bit parameters the item or control id fills wParam, so a control's window and
// notification code share lParam: LOWORD is the window, HIWORD the code. MAKELPARAM(0x0040, 1)
// reads back as window 0x0040 and code 1.
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENU = 0x0116;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_SYSTIMER = 0x0118;  // caret blinking, internal
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_MENUCHAR = 0x0120;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
// Lower bound of the mouse filter range and the same value as WM_MOUSEMOVE, so only one of the two
// can be a case label in a switch.
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
// Each button takes three values in a row: press, release, double-click. (message -
// WM_LBUTTONDOWN) / 3 therefore gives 0 for left, 1 for right and 2 for middle: WM_RBUTTONUP is 4
// above, and 4 / 3 = 1. The wheel message lies past this pattern and must be excluded first.
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// A later addition; wheel input arrives as this. wParam: the signed delta, 120 a notch
// up (the word has no room for key flags); lParam: the screen position.
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
// Must stay equal to the highest mouse message. With the wheel at 0x020A, a filter from
// WM_MOUSEFIRST to WM_MOUSELAST takes wheel input too; a lower bound would leave it in the queue.
inline constexpr UINT WM_MOUSELAST = 0x020A;
inline constexpr UINT WM_PARENTNOTIFY = 0x0210;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;
inline constexpr UINT WM_UNDO = 0x0304;
// Start of the private range. Private messages are written WM_USER + n, and as UINT has 16 bits, n
// must not exceed 0xFBFF or the number wraps into the system messages.
inline constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE wParam
inline constexpr WORD WA_INACTIVE = 0;
// Both nonzero values mean the window becomes active, so code that only asks whether it is active
// compares with WA_INACTIVE; a test for WA_ACTIVE alone misses activation by mouse click.
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE wParam
inline constexpr WORD SIZE_RESTORED = 0;
inline constexpr WORD SIZE_MINIMIZED = 1;
inline constexpr WORD SIZE_MAXIMIZED = 2;
inline constexpr WORD SIZE_MAXSHOW = 3;
inline constexpr WORD SIZE_MAXHIDE = 4;
// Older names
inline constexpr WORD SIZENORMAL = 0;
// Same values as SIZE_MINIMIZED and, below, SIZE_MAXIMIZED. Old and new names can be mixed in
// comparisons but not as case labels of one switch.
inline constexpr WORD SIZEICONIC = 1;
inline constexpr WORD SIZEFULLSCREEN = 2;

// WM_MOUSEACTIVATE answers
inline constexpr int MA_ACTIVATE = 1;
inline constexpr int MA_ACTIVATEANDEAT = 2;
inline constexpr int MA_NOACTIVATE = 3;

// WM_SHOWWINDOW lParam
inline constexpr int SW_PARENTCLOSING = 1;
// These two travel in lParam, where 0 means that a ShowWindow call caused the message. They are
// not ShowWindow commands, although 1 and 3 are also SW_SHOWNORMAL and SW_SHOWMAXIMIZED.
inline constexpr int SW_PARENTOPENING = 3;

// WM_SYSCOMMAND wParam
inline constexpr WORD SC_SIZE = 0xF000;
// The commands leave their low four bits clear, because the system may use those bits in wParam.
// Compare after masking: 0xF012 & 0xFFF0 = 0xF010, SC_MOVE. Items a program adds to the system
// menu need ids below 0xF000 with the low four bits clear.
inline constexpr WORD SC_MOVE = 0xF010;
inline constexpr WORD SC_MINIMIZE = 0xF020;
inline constexpr WORD SC_MAXIMIZE = 0xF030;
inline constexpr WORD SC_NEXTWINDOW = 0xF040;
inline constexpr WORD SC_PREVWINDOW = 0xF050;
inline constexpr WORD SC_CLOSE = 0xF060;
inline constexpr WORD SC_VSCROLL = 0xF070;
inline constexpr WORD SC_HSCROLL = 0xF080;
inline constexpr WORD SC_MOUSEMENU = 0xF090;
inline constexpr WORD SC_KEYMENU = 0xF100;
inline constexpr WORD SC_ARRANGE = 0xF110;
inline constexpr WORD SC_RESTORE = 0xF120;
inline constexpr WORD SC_TASKLIST = 0xF130;
inline constexpr WORD SC_ICON = SC_MINIMIZE;
inline constexpr WORD SC_ZOOM = SC_MAXIMIZE;

// WM_NCHITTEST answers
inline constexpr int HTERROR = -2;
// The negative answers need a signed type. LRESULT keeps -1, but once packed into a word it reads
// as 65535, so a hit code taken from LOWORD(lParam) must be cast to int16_t before it is compared
// with this or HTERROR.
inline constexpr int HTTRANSPARENT = -1;
inline constexpr int HTNOWHERE = 0;
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTSYSMENU = 3;
inline constexpr int HTGROWBOX = 4;
inline constexpr int HTSIZE = 4;
inline constexpr int HTMENU = 5;
inline constexpr int HTHSCROLL = 6;
inline constexpr int HTVSCROLL = 7;
inline constexpr int HTREDUCE = 8;
// HTREDUCE and HTMINBUTTON are one value, as are HTZOOM and HTMAXBUTTON below, and HTGROWBOX and
// HTSIZE above.
inline constexpr int HTMINBUTTON = 8;
inline constexpr int HTZOOM = 9;
inline constexpr int HTMAXBUTTON = 9;
// The eight sizing edges and corners run without a gap from 10 to 17, so hit >= HTLEFT && hit <=
// HTBOTTOMRIGHT recognises a sizing drag. HTBORDER, 18, is the edge of a window that cannot be
// sized and stays outside that range.
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;
inline constexpr int HTBORDER = 18;

// Mouse key state in wParam of mouse messages
inline constexpr WORD MK_LBUTTON = 0x0001;
inline constexpr WORD MK_RBUTTON = 0x0002;
inline constexpr WORD MK_SHIFT = 0x0004;
// The MK_* values are single bits that arrive combined, so test them with &: Shift and Ctrl with
// the left button give 0x000D. There is no bit for Alt; ask GetKeyState(VK_MENU).
inline constexpr WORD MK_CONTROL = 0x0008;
inline constexpr WORD MK_MBUTTON = 0x0010;

// ---------------------------------------------------------------------------------------
// Window styles
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
// The top bit. Where a style is held in a LONG, as in CREATESTRUCT or the answer of GetWindowLong,
// a popup's style is negative, so test it with & and not with > 0.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, so a nonzero result of style & WS_CAPTION does not prove a caption: a window with only
// WS_BORDER gives 0x00800000. Compare the masked value with WS_CAPTION itself.
inline constexpr DWORD WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Same bit as WS_GROUP, and WS_MAXIMIZEBOX below is the same bit as WS_TABSTOP. The kind of window
// decides the meaning: grouping and tab order for controls in a dialog, caption buttons for a
// framed window. Check for WS_CHILD or a caption before reading either bit.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Zero, like WS_OVERLAPPED, so style & WS_TILED is false for any style. An overlapped window is
// recognised by having neither WS_POPUP nor WS_CHILD.
inline constexpr DWORD WS_TILED = WS_OVERLAPPED;
inline constexpr DWORD WS_ICONIC = WS_MINIMIZE;
inline constexpr DWORD WS_SIZEBOX = WS_THICKFRAME;
// Comes to 0x00CF0000. To drop one feature, clear its bit, for example WS_OVERLAPPEDWINDOW &
// ~WS_MAXIMIZEBOX for a frame without the maximise button.
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_TILEDWINDOW = WS_OVERLAPPEDWINDOW;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD WS_CHILDWINDOW = WS_CHILD;

// Extended styles form a word of their own, passed as exStyle to CreateWindowEx and read with
// GWL_EXSTYLE. Their bits must not be joined with the WS_* styles above, whose low 16 bits belong
// to the window class.
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;

// Class styles
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_KEYCVTWINDOW = 0x0004;
// Without this style the second press of a quick pair arrives as another button-down message, so a
// handler for WM_LBUTTONDBLCLK is not reached.
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_CLASSDC = 0x0040;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOKEYCVT = 0x0100;
inline constexpr UINT CS_NOCLOSE = 0x0200;
inline constexpr UINT CS_SAVEBITS = 0x0800;
inline constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
inline constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

// CreateWindow: default position and size (the 16-bit value 0x8000)
inline constexpr int CW_USEDEFAULT = -32768;

// ShowWindow
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
// ShowWindow commands and WM_SIZE codes number the states differently: minimised is 2 here but
// SIZE_MINIMIZED is 1, and 2 there means maximised. Do not pass one where the other is expected.
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos
inline constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_NO* flags switch parts of the call off, so flags of 0 move, size, reorder and activate
// at once. SWP_NOSIZE | SWP_NOMOVE, 0x0003, leaves the rectangle alone and its four numbers
// unused.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
// Another name for SWP_FRAMECHANGED. Needed after a change of GWL_STYLE that alters the frame,
// since the client area is not worked out again until the frame change is announced.
inline constexpr UINT SWP_DRAWFRAME = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOREPOSITION = 0x0200;
// The same value as a null window. A null insertAfter therefore means the top and not "leave the
// order alone"; for that, pass SWP_NOZORDER.
inline const HWND HWND_TOP = HWND(0);
inline const HWND HWND_BOTTOM = HWND(1);  // window handles never take this value
// The 16-bit forms of -1 and, below, -2. They are markers for the insertAfter argument of
// SetWindowPos, not windows to send messages to.
inline const HWND HWND_TOPMOST = HWND(0xFFFF);
inline const HWND HWND_NOTOPMOST = HWND(0xFFFE);

// GetWindow
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
// Reaches the owner, which is not a parent: an owned popup is placed on the screen and not inside
// its owner's client area.
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// Window words and longs
inline constexpr int GWL_WNDPROC = -4;
// Negative indices name fields the system keeps for each window; indices from 0 up are byte
// offsets into the cbWndExtra bytes of the class. GWW_ names go with GetWindowWord and
// SetWindowWord, GWL_ names with the Long pair.
inline constexpr int GWW_HINSTANCE = -6;
inline constexpr int GWW_HWNDPARENT = -8;
inline constexpr int GWW_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;

// Class words and longs
inline constexpr int GCW_HBRBACKGROUND = -10;
// Class and window indices overlap: -12 is the cursor for GetClassWord but GWW_ID for
// GetWindowWord, and -16 is GCW_HMODULE here but GWL_STYLE there. Both are plain int, so the
// compiler does not catch a mix-up.
inline constexpr int GCW_HCURSOR = -12;
inline constexpr int GCW_HICON = -14;
inline constexpr int GCW_HMODULE = -16;
inline constexpr int GCW_CBWNDEXTRA = -18;
inline constexpr int GCW_CBCLSEXTRA = -20;
inline constexpr int GCL_WNDPROC = -24;
inline constexpr int GCW_STYLE = -26;

// PeekMessage
inline constexpr UINT PM_NOREMOVE = 0x0000;
// Test for this bit and not for PM_NOREMOVE, which is 0. PM_NOYIELD can be joined to either
// choice.
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// ---------------------------------------------------------------------------------------
// Virtual keys
inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_CANCEL = 0x03;
// Mouse buttons share the key numbering, so GetKeyState answers for them too. The middle button is
// 4 and not 3, because VK_CANCEL lies between.
inline constexpr UINT VK_MBUTTON = 0x04;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_CLEAR = 0x0C;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
// The Alt key. While it is held, keys arrive as WM_SYSKEYDOWN and WM_SYSCHAR instead of the plain
// messages.
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
// Page Up; VK_NEXT below is Page Down.
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
// The arrows run clockwise from the left: left, up, right, down. These codes are also punctuation
// in ASCII (0x25 is '%', VK_DELETE 0x2E is '.'), so wParam of WM_KEYDOWN is compared with VK_*
// names and wParam of WM_CHAR with characters.
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_SELECT = 0x29;
inline constexpr UINT VK_PRINT = 0x2A;
inline constexpr UINT VK_EXECUTE = 0x2B;
inline constexpr UINT VK_SNAPSHOT = 0x2C;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_HELP = 0x2F;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
inline constexpr UINT VK_NUMPAD0 = 0x60;
// A keypad digit is vk - VK_NUMPAD0: 0x67 - 0x60 = 7. Lower-case letters fall on these codes and
// the ones that follow: 'a' is 0x61, this key, and 'p' is 0x70, VK_F1. A letter key must therefore
// be written as its capital.
inline constexpr UINT VK_NUMPAD1 = 0x61;
inline constexpr UINT VK_NUMPAD2 = 0x62;
inline constexpr UINT VK_NUMPAD3 = 0x63;
inline constexpr UINT VK_NUMPAD4 = 0x64;
inline constexpr UINT VK_NUMPAD5 = 0x65;
inline constexpr UINT VK_NUMPAD6 = 0x66;
inline constexpr UINT VK_NUMPAD7 = 0x67;
inline constexpr UINT VK_NUMPAD8 = 0x68;
inline constexpr UINT VK_NUMPAD9 = 0x69;
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SEPARATOR = 0x6C;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
// Function key n is VK_F1 + n - 1, without a gap up to F16: F10 is 0x70 + 9 = 0x79.
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F2 = 0x71;
inline constexpr UINT VK_F3 = 0x72;
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_F5 = 0x74;
inline constexpr UINT VK_F6 = 0x75;
inline constexpr UINT VK_F7 = 0x76;
inline constexpr UINT VK_F8 = 0x77;
inline constexpr UINT VK_F9 = 0x78;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F11 = 0x7A;
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_F13 = 0x7C;
inline constexpr UINT VK_F14 = 0x7D;
inline constexpr UINT VK_F15 = 0x7E;
inline constexpr UINT VK_F16 = 0x7F;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;

// ---------------------------------------------------------------------------------------
// System colours
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
// The last valid index, not a count: colours run from 0 to 20, so a table needs COLOR_ENDCOLORS +
// 1 = 21 entries and a loop over it ends with <=.
inline constexpr int COLOR_ENDCOLORS = COLOR_BTNHIGHLIGHT;

// System metrics
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CYKANJIWINDOW = 18;
inline constexpr int SM_MOUSEPRESENT = 19;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_DEBUG = 22;
inline constexpr int SM_SWAPBUTTON = 23;
// The numbering jumps from 23 to 28; the indices between have no name here, so a loop over all
// metrics passes through numbers without a meaning in this list.
inline constexpr int SM_CXMIN = 28;
inline constexpr int SM_CYMIN = 29;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXMINTRACK = 34;
inline constexpr int SM_CYMINTRACK = 35;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXICONSPACING = 38;
inline constexpr int SM_CYICONSPACING = 39;
inline constexpr int SM_MENUDROPALIGNMENT = 40;
inline constexpr int SM_PENWINDOWS = 41;
inline constexpr int SM_DBCSENABLED = 42;
// A count, not a metric: the highest index is SM_DBCSENABLED, 42, so an array of SM_CMETRICS
// entries holds them all. COLOR_ENDCOLORS, by contrast, is itself an index.
inline constexpr int SM_CMETRICS = 43;

// Cursors (LoadCursor with a null instance)
inline constexpr IntResource IDC_ARROW{32512};
// Cursor and icon numbers overlap: 32513 is this cursor for LoadCursor and IDI_HAND for LoadIcon,
// so the function called decides which is meant. The number turns into a name pointer on being
// passed, and that pointer must not be read as text.
inline constexpr IntResource IDC_IBEAM{32513};
inline constexpr IntResource IDC_WAIT{32514};
inline constexpr IntResource IDC_CROSS{32515};
inline constexpr IntResource IDC_UPARROW{32516};
inline constexpr IntResource IDC_SIZE{32640};
inline constexpr IntResource IDC_ICON{32641};
inline constexpr IntResource IDC_SIZENWSE{32642};
inline constexpr IntResource IDC_SIZENESW{32643};
inline constexpr IntResource IDC_SIZEWE{32644};
inline constexpr IntResource IDC_SIZENS{32645};

// ---------------------------------------------------------------------------------------
// Structures
struct WNDCLASS {
  // CS_* bits only. The WS_* styles are 32 bits wide and would be cut in this 16-bit field.
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Extra bytes kept for each window, reached by byte offset with GetWindowWord and GetWindowLong;
  // cbClsExtra is kept once for the class. A size of 6 holds a LONG at offset 0 and a WORD at
  // offset 4. A pointer does not fit in a LONG on this machine, so store a handle instead.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  // The + 1 keeps COLOR_SCROLLBAR, index 0, apart from a null brush, which leaves erasing to the
  // window: COLOR_WINDOW, 5, is written HBRUSH(6).
  HBRUSH hbrBackground;  // a brush, or HBRUSH(COLOR_xxx + 1)
  // May be a number from MAKEINTRESOURCE instead of text, so check IS_INTRESOURCE before reading
  // it as a string.
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
using LPWNDCLASS = WNDCLASS*;

// What WM_NCCREATE and WM_CREATE point to in lParam: the arguments of the CreateWindowEx call. The
// size and position fields stand in the reverse order of those arguments (cy, cx, y, x), so fill
// and read them by name.
struct CREATESTRUCT {
  // The last argument of CreateWindowEx, passed through untouched. It is the way to hand a new
  // window a pointer to its own data before other code can use the window.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  // For a WS_CHILD window this is the control's id and not a menu.
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// Belongs to one pass of painting: BeginPaint fills it and EndPaint needs the same structure and
// window to finish, so it usually lives on the stack of the WM_PAINT handler.
struct PAINTSTRUCT {
  HDC hdc;
  // Nonzero when the background has not been erased and the painter must do it, as happens when
  // the class has no background brush.
  BOOL fErase;
  // The part to redraw, in client coordinates, with right and bottom exclusive. Drawing outside it
  // is clipped, so it serves to skip work.
  RECT rcPaint;
  // From here on the fields are the system's own; a program neither sets nor reads them.
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Passed in lParam of WM_GETMINMAXINFO already filled with the defaults, so a handler changes only
// the limits it cares about.
struct MINMAXINFO {
  POINT ptReserved;
  // A width in x and a height in y, as in the two track sizes; only ptMaxPosition is a place.
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// Carries the arguments of SetWindowPos through the two WM_WINDOWPOS* messages. A handler of
// WM_WINDOWPOSCHANGING may alter them before they take effect; at WM_WINDOWPOSCHANGED the move is
// done.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  // SWP_* bits, to be checked before the other fields are used: with SWP_NOMOVE set, x and y mean
  // nothing, and with SWP_NOSIZE, cx and cy.
  UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

struct NCCALCSIZE_PARAMS {
  // On entry, the new window rectangle, the old one and the old client rectangle. The handler
  // overwrites rgrc[0] with the new client rectangle. This holds when wParam is nonzero; otherwise
  // lParam points to a single RECT.
  RECT rgrc[3];
  WINDOWPOS* lppos;
};

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// ---------------------------------------------------------------------------------------
// Classes
PLATFORM_API ATOM RegisterClass(const WNDCLASS* wc);
PLATFORM_API BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* wc);
PLATFORM_API int GetClassName(HWND hwnd, LPSTR buffer, int maxCount);
PLATFORM_API WORD GetClassWord(HWND hwnd, int index);
PLATFORM_API WORD SetClassWord(HWND hwnd, int index, WORD value);
PLATFORM_API LONG GetClassLong(HWND hwnd, int index);
PLATFORM_API LONG SetClassLong(HWND hwnd, int index, LONG value);

// Windows
PLATFORM_API HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                 int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                 LPVOID param);
// Fixes the extended style at 0; a window that needs WS_EX_* bits has to call CreateWindowEx. With
// WS_CHILD the menu argument carries the control id, and as handles do not convert from numbers
// silently, it is written HMENU(id).
inline HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                         LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu,
                        instance, param);
}
PLATFORM_API BOOL DestroyWindow(HWND hwnd);
PLATFORM_API BOOL IsWindow(HWND hwnd);
PLATFORM_API HWND GetParent(HWND hwnd);
PLATFORM_API HWND SetParent(HWND child, HWND newParent);
PLATFORM_API BOOL IsChild(HWND parent, HWND hwnd);
PLATFORM_API HWND GetWindow(HWND hwnd, UINT cmd);
PLATFORM_API HWND GetTopWindow(HWND hwnd);
PLATFORM_API HWND GetDesktopWindow();
PLATFORM_API HWND FindWindow(LPCSTR className, LPCSTR windowName);
// The callback answers FALSE to stop early. lParam is handed to it unchanged and is wide enough
// for a pointer, so results can be gathered in a structure of the caller.
PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
PLATFORM_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);

PLATFORM_API WORD GetWindowWord(HWND hwnd, int index);
PLATFORM_API WORD SetWindowWord(HWND hwnd, int index, WORD value);
PLATFORM_API LONG GetWindowLong(HWND hwnd, int index);
PLATFORM_API LONG SetWindowLong(HWND hwnd, int index, LONG value);
// GWL_WNDPROC as a typed pointer (a LONG does not hold one on this machine).
PLATFORM_API WNDPROC GetWindowProc(HWND hwnd);
// To subclass a window, keep the earlier procedure and pass it the messages you do not handle
// through CallWindowProc; without that the window loses its own behaviour.
PLATFORM_API WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);

// Properties hold any 16-bit handle.
PLATFORM_API BOOL SetProp(HWND hwnd, LPCSTR name, WORD data);
// Answers 0 when the name is not set, so a stored 0 cannot be told from a missing property. A
// handle converts to WORD on the way in but must be rebuilt on the way out, as in
// HGLOBAL(GetProp(hwnd, name)).
PLATFORM_API WORD GetProp(HWND hwnd, LPCSTR name);
PLATFORM_API WORD RemoveProp(HWND hwnd, LPCSTR name);

// Texts
PLATFORM_API void SetWindowText(HWND hwnd, LPCSTR text);
PLATFORM_API int GetWindowText(HWND hwnd, LPSTR buffer, int maxCount);
// Does not count the closing NUL: a buffer for GetWindowText needs one character more.
PLATFORM_API int GetWindowTextLength(HWND hwnd);

// Messages
PLATFORM_API BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
PLATFORM_API BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Call it before DispatchMessage in the loop. It turns key-down messages into WM_CHAR and leaves
// the message itself unchanged; without it no characters arrive.
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
PLATFORM_API LONG DispatchMessage(const MSG* msg);
PLATFORM_API LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so lParam must not point to a local variable, which may
// be gone by then. SendMessage waits for the answer and has no such limit.
PLATFORM_API BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API void PostQuitMessage(int exitCode);
PLATFORM_API void WaitMessage();
PLATFORM_API BOOL InSendMessage();
PLATFORM_API LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Screen coordinates can be negative with more than one monitor, so unpack with GET_X_LPARAM and
// GET_Y_LPARAM; LOWORD would turn -1 into 65535.
PLATFORM_API DWORD GetMessagePos();   // screen position of the last message, MAKELONG(x, y)
PLATFORM_API LONG GetMessageTime();
// Wraps to 0 after 2^32 ms, about 49.7 days. Measure spans by unsigned subtraction, which stays
// right across the wrap: 5 - 0xFFFFFFFB = 10. Comparing two readings with < does not.
PLATFORM_API DWORD GetTickCount();    // the layer clock, ms
PLATFORM_API DWORD GetCurrentTime();

// Timers
PLATFORM_API UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc);
// Takes the window and id the timer was set with. For a timer set without a window, the id is the
// one SetTimer answered, not the one passed in.
PLATFORM_API BOOL KillTimer(HWND hwnd, UINT id);

// Input
PLATFORM_API int GetKeyState(int vk);          // high bit: down; low bit: toggled
// The state at the moment of the call. GetKeyState gives it as of the last message taken from the
// queue, which is the one to use inside a message handler.
PLATFORM_API int GetAsyncKeyState(int vk);
PLATFORM_API HWND SetCapture(HWND hwnd);
// Pairs with SetCapture, normally on button-up. Until then mouse messages keep going to the
// capturing window, even with the pointer outside it.
PLATFORM_API void ReleaseCapture();
PLATFORM_API HWND GetCapture();
PLATFORM_API void GetCursorPos(POINT* pt);
PLATFORM_API void SetCursorPos(int x, int y);
PLATFORM_API HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
// Keeps a count and not a switch: each call with FALSE needs one with TRUE before the cursor shows
// again.
PLATFORM_API int ShowCursor(BOOL show);
PLATFORM_API void MessageBeep(UINT type);
// Two presses of a button within this time (layer clock) and SM_CXDOUBLECLK pixels make
// a double-click for classes with CS_DBLCLKS.
PLATFORM_API UINT GetDoubleClickTime();
PLATFORM_API void SetDoubleClickTime(UINT ms);  // 0: the default, 500
PLATFORM_API HWND WindowFromPoint(POINT pt);
// The point is in client coordinates of parent, whereas WindowFromPoint takes screen coordinates.
PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT pt);

// Geometry and state
PLATFORM_API BOOL ShowWindow(HWND hwnd, int cmdShow);
// Takes a width and a height, not the right and bottom edges: from a RECT pass right - left and
// bottom - top. The position is relative to the parent's client area for a child and to the screen
// otherwise.
PLATFORM_API void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
PLATFORM_API void GetWindowRect(HWND hwnd, RECT* rect);
// Left and top are 0, so right and bottom are the width and height. GetWindowRect answers in
// screen coordinates; convert its corners with ScreenToClient on the parent before using them to
// move a child.
PLATFORM_API void GetClientRect(HWND hwnd, RECT* rect);
PLATFORM_API void ClientToScreen(HWND hwnd, POINT* pt);
PLATFORM_API void ScreenToClient(HWND hwnd, POINT* pt);
// A null window stands for the screen. A RECT is four int in the order of two POINTs, so it can be
// converted as two points with count 2.
PLATFORM_API void MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// Turns a wanted client rectangle into the window rectangle around it. The edges move outward, so
// left and top can become negative, and the size to pass to CreateWindow is right - left by bottom
// - top.
PLATFORM_API void AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
PLATFORM_API void AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
PLATFORM_API BOOL IsIconic(HWND hwnd);
PLATFORM_API BOOL IsZoomed(HWND hwnd);
PLATFORM_API BOOL IsWindowVisible(HWND hwnd);
PLATFORM_API BOOL EnableWindow(HWND hwnd, BOOL enable);  // answers whether it was disabled before
PLATFORM_API BOOL IsWindowEnabled(HWND hwnd);
PLATFORM_API void BringWindowToTop(HWND hwnd);
PLATFORM_API HWND SetActiveWindow(HWND hwnd);
PLATFORM_API HWND GetActiveWindow();
PLATFORM_API HWND SetFocus(HWND hwnd);
PLATFORM_API HWND GetFocus();
PLATFORM_API void CloseWindow(HWND hwnd);   // minimises
PLATFORM_API BOOL OpenIcon(HWND hwnd);      // restores

// Painting
PLATFORM_API void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
PLATFORM_API void ValidateRect(HWND hwnd, const RECT* rect);
// Has a pending WM_PAINT handled at once instead of when the queue runs empty; with nothing
// invalid it does nothing.
PLATFORM_API void UpdateWindow(HWND hwnd);
PLATFORM_API BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Also marks the invalid area as painted. A WM_PAINT handler that neither calls it nor validates
// the window gets the message again without end.
PLATFORM_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
PLATFORM_API void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
PLATFORM_API HDC GetDC(HWND hwnd);
PLATFORM_API HDC GetWindowDC(HWND hwnd);
// Gives back what GetDC or GetWindowDC answered, with the same window. The context from BeginPaint
// goes back through EndPaint instead.
PLATFORM_API int ReleaseDC(HWND hwnd, HDC dc);

// System colours and metrics
PLATFORM_API COLORREF GetSysColor(int index);
// The two arrays run in parallel, with colors[i] for indices[i], and both need count entries.
PLATFORM_API void SetSysColors(int count, const int* indices, const COLORREF* colors);
PLATFORM_API int GetSystemMetrics(int index);
PLATFORM_API DWORD GetDialogBaseUnits();  // MAKELONG(average width, height) of the system font

// Rectangles
PLATFORM_API void SetRect(RECT* rect, int left, int top, int right, int bottom);
PLATFORM_API void SetRectEmpty(RECT* rect);
PLATFORM_API void CopyRect(RECT* dest, const RECT* src);
// Moves each edge by the amount, so the width changes by twice dx: 10 to 20 with dx = 2 becomes 8
// to 22, 14 wide. Negative amounts shrink.
PLATFORM_API void InflateRect(RECT* rect, int dx, int dy);
PLATFORM_API void OffsetRect(RECT* rect, int dx, int dy);
PLATFORM_API BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b);  // FALSE (and empty) if disjoint
// The smallest rectangle around both, including any space between them; an empty source is
// ignored.
PLATFORM_API BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b);
// The result has to be a rectangle, so b cuts something off only when it covers a fully in one
// direction. From (0,0,10,10), b = (0,0,10,4) leaves (0,4,10,10), while b = (0,0,5,5) leaves a
// whole.
PLATFORM_API BOOL SubtractRect(RECT* dest, const RECT* a, const RECT* b);
PLATFORM_API BOOL IsRectEmpty(const RECT* rect);
PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b);
PLATFORM_API BOOL PtInRect(const RECT* rect, POINT pt);  // right and bottom exclusive

// Carets: one per system, owned by the window that created it. A new caret is hidden;
// ShowCaret and HideCaret nest.
PLATFORM_API BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);  // 0 sizes: border width/height
// Takes no window because there is a single caret. The usual pattern is to create it on
// WM_SETFOCUS and destroy it on WM_KILLFOCUS, so that the next window can have its own.
PLATFORM_API BOOL DestroyCaret();
PLATFORM_API BOOL ShowCaret(HWND hwnd);
// Two calls need two calls of ShowCaret before the caret is visible again. Drawing outside
// WM_PAINT hides it first and shows it after, so that blinking does not leave marks in the
// picture.
PLATFORM_API BOOL HideCaret(HWND hwnd);
PLATFORM_API BOOL SetCaretPos(int x, int y);  // client coordinates of the owner
PLATFORM_API BOOL GetCaretPos(POINT* pt);
PLATFORM_API void SetCaretBlinkTime(UINT ms);
PLATFORM_API UINT GetCaretBlinkTime();
