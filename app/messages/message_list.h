// The main window's list of the logged-in user's messages under the display filter.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "error_box.h"
#include "message_store.h"
#include "windows.h"

// Brings the message store up to date (one walk, unless nobody committed to STATUS.DBD
// since the last one) and, when the directory changed, the partners' names (one walk of
// ADR.DBD). Failures go to `report`. `changed`, when given, receives the numbers of the
// rows that came, went or changed status.
void RefreshMessages(HWND owner, StoreErrorReport report = ShowStoreError,
                     std::vector<uint32_t>* changed = nullptr);

// RefreshMessages in slices: the store walks until `until` and keeps its place; true once
// the rows are up to date (then the names are too, and `changed` is given).
bool RefreshMessagesSlice(HWND owner, std::chrono::steady_clock::time_point until, StoreErrorReport report,
                          std::vector<uint32_t>* changed);

// The store's rows that pass currentFilter. 32-bit, so that a poll compares it with the
// list's length at any size.
DWORD CountListedMessages();

// Empties the list and fills it from the store's rows under currentFilter, in key-9
// order, and selects its first row.
void FillMessageList();

// RefreshMessages, then the count of rows under currentFilter; with `refill`, the list is
// filled afresh (FillMessageList). Failures go to `report`.
DWORD LoadMessageList(HWND owner, bool refill, StoreErrorReport report = ShowStoreError);

// The rows on screen among `numbers` are painted again (from the store), the selection
// and the scroll position as they were.
void RepaintMessageRows(const std::vector<uint32_t>& numbers);

// Moves the "Display" menu's check mark to `filter` and makes it currentFilter; the list
// is the caller's to fill.
void SelectFilter(uint16_t filter);

// The row that carries `messageNumber`, or -1.
int FindMessageRow(DWORD messageNumber);

// The display name of a partner from the store's names; empty when unknown (a user
// deleted since).
std::string PartnerDisplayName(const char* userId);

// Draws one row's content for message `messageNumber`: its state from the store's row,
// the rest from its record (the rows on screen read in one go, and kept).
void DrawMessageItem(DWORD messageNumber, HDC dc, const RECT& row);

// WM_DRAWITEM of the list: background, colours, then the row's content.
void PaintMessageRow(const DRAWITEMSTRUCT& item);

// WM_MEASUREITEM of the list: the height of "8" in the main window's font.
void MeasureMessageRow(MEASUREITEMSTRUCT& item);

// The row as words for a screen reader (SetAccessibleNames): its state as the icon shows it,
// date, partner and subject; the list itself (row -1) is named by the Display menu's
// checked item.
int NameMessageRow(HWND list, int row, LPSTR buffer, int size);

// The date-time text of a message in the language library's month names.
void FormatDateTimeText(const RecordDate& date, const RecordTime& time, char* output, size_t size);
