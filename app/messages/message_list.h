// The main window's list of the logged-in user's messages under the display filter.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "error_box.h"
#include "message_record.h"
#include "record_store.h"
#include "windows.h"

// How a failure of the store is shown: the text `stringId` with the status, owned by `owner`.
using StoreErrorReport = void (*)(HWND owner, UINT stringId, int16_t status);

// Walks currentUserId's records through storePosition, open already, in the list's order
// (key 9, newest first), handing each to `visit`. Returns the status that ended the walk:
// 0 after the owner's last record, 4 or 9 at the file's end, or a failure; a damaged record
// (30) is passed over and answered as 30 once the walk has ended.
int16_t WalkOwnMessages(const std::function<void(MessageRecord& record)>& visit);

// The same walk through the keys alone, handing each entry's messageNumber to `visit`:
// no record is read.
int16_t WalkOwnMessageNumbers(const std::function<void(uint32_t number)>& visit);

// Counts the records of currentUserId that pass currentFilter; with `refill`, the list is
// emptied, filled in key-9 order and its first row selected. Failures go to `report`. The
// count is 32-bit so that a poll compares it with the list's length at any size. `walked`,
// when given, receives the messageNumber of every record of the user in list order,
// whatever the filter: a poll counts new mail from the same walk.
DWORD LoadMessageList(HWND owner, bool refill, StoreErrorReport report = ShowStoreError,
                      std::vector<uint32_t>* walked = nullptr);

// Enables or greys View and Delete by the list selection; the focus goes to the list
// (FocusMessageList).
void UpdateMessageCommands();

// The focus goes to the list only while the main window is the active window with no
// dialog or box of the program open over it: a refill under an open dialog, or a pointer
// passing over the toolbar while Help is in front, leaves the keyboard where the user is.
void FocusMessageList();

// The fixed part (no text) of the user's copy `number`, its fields terminated: false when
// it cannot be read or is another owner's (a row never reaches another user's message).
bool ReadOwnMessageHead(uint32_t number, MessageRecord& record);

// The row that carries `messageNumber`, or -1.
int FindMessageRow(DWORD messageNumber);

// Draws one row's content for message `messageNumber`.
void DrawMessageItem(DWORD messageNumber, HDC dc, const RECT& row);

// WM_DRAWITEM of the list: background, colours, then the row's content.
void PaintMessageRow(const DRAWITEMSTRUCT& item);

// WM_MEASUREITEM of the list: the height of "8" in the main window's font.
void MeasureMessageRow(MEASUREITEMSTRUCT& item);

// The row as words for a screen reader (SetAccessibleNames): its state as the icon shows it,
// date, partner and subject.
int NameMessageRow(HWND list, int row, LPSTR buffer, int size);

// Shortens `text` from its end until it fits `width` pixels in `dc`.
void FitTextToWidth(HDC dc, char* text, int width);

// The date-time text of a message in the language library's month names.
void FormatDateTimeText(const MessageRecord& record, char* output, size_t size);
