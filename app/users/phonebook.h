// The phonebook (dialog 5011): the directory as a telephone list in four orders.
#pragma once

#include "resource_ids.h"
#include "windows.h"

// The orders are numbered as their radio buttons.
enum PhonebookMode : int {
  PhonebookNameBusiness = IDC_PHONEBOOK_NAME_BUSINESS,
  PhonebookNamePrivate = IDC_PHONEBOOK_NAME_PRIVATE,
  PhonebookBusiness = IDC_PHONEBOOK_BUSINESS,
  PhonebookPrivate = IDC_PHONEBOOK_PRIVATE,
};

// Runs the phonebook over the main window; always ends with 1.
int RunPhonebook();

// Refills list `listId` for the mode and sets its one tab stop.
void FillPhonebook(HWND dialog, int listId, PhonebookMode mode);

// The tab stop, in dialog units, for a first column `width` pixels wide, computed in
// unsigned 16-bit arithmetic as the platform did.
int PhonebookTabStop(int width, int baseUnit);
