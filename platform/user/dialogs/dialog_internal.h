// Dialogs from parsed templates, for the dialog calls, message boxes and tests.
#pragma once

#include "../../kernel/resource_templates.h"
#include "windows.h"

namespace platform::dlg {

void RegisterDialogClass();

// Creates the dialog window and its controls and sends WM_INITDIALOG. Coordinates are
// dialog units unless `pixels` is set. Null when the window or a control cannot be made.
HWND CreateFromTemplate(HINSTANCE instance, const res::DialogTemplate& tpl, HWND owner,
                        DLGPROC proc, LPARAM param, bool modal, bool pixels = false);
// Runs the modal loop of a dialog made with modal = true and destroys it; answers the value
// given to EndDialog (-1 when the dialog could not run).
int RunModal(HWND dialog, HWND owner);
int DialogBoxFromTemplate(HINSTANCE instance, const res::DialogTemplate& tpl, HWND owner,
                          DLGPROC proc, LPARAM param);

// Base units of a font: average width of the 52 letters, and height.
POINT FontBaseUnits(HFONT font);
// Horizontal and vertical base units of a dialog window (its font's).
POINT DialogBaseUnits(HWND dialog);
HFONT DialogFont(HWND dialog);

}  // namespace platform::dlg
