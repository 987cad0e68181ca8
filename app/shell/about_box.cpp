/*
 * Runs the modal About dialog from the language library and paints the logo, a bitmap of the
 * program itself, at each WM_PAINT. No drawing object outlives a paint.
 */
#include "center_window.h"
#include "language_ids.h"
#include "main_window.h"
#include "program_state.h"

// The logo is copied from the bitmap's top-left corner as an area of 260 x 120 pixels.
static void PaintLogo(HWND dialog) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(dialog, &ps);
  const HBITMAP logo = LoadBitmap(app.programInstance, MAKEINTRESOURCE(IDB_ABOUT_LOGO));
  if (logo) {
    const HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ previous = SelectObject(memory, ToGdiObj(logo));
    BitBlt(dc, 8, 8, 260, 120, memory, 0, 0, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the previous one goes
    // back first.
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(logo);
  }
  // Outside the logo test because BeginPaint must be matched by EndPaint even when no bitmap was
  // loaded.
  EndPaint(dialog, &ps);
}

static BOOL AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(dialog, app.mainWindow);
      return TRUE;
    case WM_PAINT:
      PaintLogo(dialog);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK || wParam == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void RunAboutBox() {
  DialogBox(app.languageLibrary, MAKEINTRESOURCE(IDD_ABOUT), app.mainWindow, AboutDialogProc);
}
