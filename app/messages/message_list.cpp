#include "message_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "directory.h"
#include "error_box.h"
#include "language_ids.h"
#include "main_bars.h"
#include "message_filter.h"
#include "program_state.h"

namespace {

// User-id, its NUL, then 0xFF: before every entry of this owner in the descending order.
KeyBuffer OwnerSearchValue() {
  KeyBuffer key;
  std::memset(key.bytes, 0xFF, 100);
  std::memcpy(key.bytes, app.currentUserId, std::strlen(app.currentUserId) + 1);
  return key;
}

// The key value returned starts with the owner's id and its NUL.
bool OwnersKey(const KeyBuffer& key) { return std::strncmp(key.bytes, app.currentUserId, kUserIdLength + 1) == 0; }

// Key 9's value is the owner, the date, the time, then the message number.
constexpr size_t kListKeyNumberAt = sizeof(MessageRecord::ownerId) + sizeof(RecordDate) + sizeof(RecordTime);


// The user's range of key 9 from its start: `read` makes one get (`first` or not), `visit`
// takes what it read. A damaged entry (30) is passed over, since the record manager goes on
// after it: the rows after it are still listed, and the walk answers 30 once it has ended.
int16_t WalkOwnRange(const std::function<int16_t(bool first, KeyBuffer& key)>& read,
                     const std::function<void(const KeyBuffer& key)>& visit) {
  KeyBuffer key = OwnerSearchValue();
  int16_t damage = B_OK;
  int16_t status = read(true, key);
  for (;;) {
    if (status == B_NOT_A_RECORD_FILE) damage = status;
    else if (ReadSucceeded(status) && OwnersKey(key)) visit(key);
    else break;
    status = read(false, key);
  }
  return damage != B_OK ? damage : status;
}

}  // namespace

int16_t WalkOwnMessages(const std::function<void(MessageRecord& record)>& visit) {
  const auto buffer = NewMessageBuffer();
  return WalkOwnRange(
      [&](bool first, KeyBuffer& key) {
        uint16_t length = kStoreBufferSize;
        return RecordCall(first ? B_GET_GE : B_GET_NEXT, app.storePosition, buffer.get(), length, key, kStoreKeyList);
      },
      [&](const KeyBuffer&) { visit(*buffer); });
}

int16_t WalkOwnMessageNumbers(const std::function<void(uint32_t number)>& visit) {
  return WalkOwnRange(
      [](bool first, KeyBuffer& key) {
        uint16_t length = 0;
        return RecordCall((first ? B_GET_GE : B_GET_NEXT) + B_GET_KEY, app.storePosition, nullptr, length, key,
                          kStoreKeyList);
      },
      [&](const KeyBuffer& key) {
        uint32_t number;
        std::memcpy(&number, key.bytes + kListKeyNumberAt, sizeof number);
        visit(number);
      });
}

DWORD LoadMessageList(HWND owner, bool refill, StoreErrorReport report, std::vector<uint32_t>* walked) {
  DWORD count = 0;
  if (refill) {
    SendMessage(app.messageList, WM_SETREDRAW, FALSE, 0);
    SendMessage(app.messageList, LB_RESETCONTENT, 0, 0);
    app.rowFailureShown = false;
  }

  const int16_t openStatus = app.EnsureStoreOpen();
  if (openStatus != B_OK) {
    report(owner, IDS_OPEN_ERROR_STORE, openStatus);
    if (refill) SendMessage(app.messageList, WM_SETREDRAW, TRUE, 0);
    return 0;
  }

  // Without LBS_HASSTRINGS the lParam is the item's value: no index, so no 16-bit wParam to
  // wrap past row 65,535.
  const auto addRow = [&](uint32_t number) {
    if (refill) SendMessage(app.messageList, LB_ADDSTRING, 0, static_cast<LPARAM>(number));
    ++count;
  };
  if (walked) walked->clear();
  // Every row of "all" is in the list's keys; the other views need each copy's type or status,
  // which another workstation may change, so they read the records.
  const int16_t status =
      app.currentFilter == FilterAll
          ? WalkOwnMessageNumbers([&](uint32_t number) {
              if (walked) walked->push_back(number);
              addRow(number);
            })
          : WalkOwnMessages([&](MessageRecord& record) {
              if (walked) walked->push_back(record.messageNumber);
              if (PassesFilter(app.currentFilter, record.copyType, record.status)) addRow(record.messageNumber);
            });
  if (!ReadSucceeded(status) && status != B_KEY_NOT_FOUND && status != B_END_OF_FILE)
    report(owner, IDS_READ_ERROR_STORE, status);

  if (refill) {
    SendMessage(app.messageList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(app.messageList, nullptr, TRUE);
    if (SendMessage(app.messageList, LB_GETCOUNT, 0, 0) != LB_ERR)
      SendMessage(app.messageList, LB_SETCURSEL, 0, 0);
  }
  return count;
}

void UpdateMessageCommands() {
  const HMENU menu = GetMenu(app.mainWindow);
  const bool selected = SendMessage(app.messageList, LB_GETCURSEL, 0, 0) != LB_ERR;
  EnableToolbarCommands(selected);
  const UINT state = selected ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(menu, CMD_DELETE, MF_BYCOMMAND | state);
  EnableMenuItem(menu, CMD_VIEW, MF_BYCOMMAND | state);
  // Only where the language library added them; a greyed item's key does nothing.
  EnableMenuItem(menu, CMD_REPLY, MF_BYCOMMAND | state);
  EnableMenuItem(menu, CMD_FORWARD, MF_BYCOMMAND | state);
  FocusMessageList();
}

void FocusMessageList() {
  if (GetActiveWindow() == app.mainWindow && IsWindowEnabled(app.mainWindow)) SetFocus(app.messageList);
}

bool ReadOwnMessageHead(uint32_t number, MessageRecord& record) {
  KeyBuffer key;
  key.SetUInt32(number);
  uint16_t length = kStoreFixedLength;
  if (!ReadSucceeded(RecordCall(B_GET_EQUAL, app.storePosition, &record, length, key, kStoreKeyNumber)))
    return false;
  TerminateMessageFields(record);
  return std::strcmp(record.ownerId, app.currentUserId) == 0;
}

int FindMessageRow(DWORD messageNumber) {
  const auto count = static_cast<int>(SendMessage(app.messageList, LB_GETCOUNT, 0, 0));
  for (int row = 0; row < count; ++row)
    if (static_cast<DWORD>(SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(row), ListRowLParam(row))) ==
        messageNumber)
      return row;
  return -1;
}

void FormatDateTimeText(const MessageRecord& record, char* output, size_t size) {
  const std::string text =
      FormatMessageDateTime(record.sentDate, record.sentTime, [](int month) {
        char name[kMonthNameBufferSize] = "";
        LoadLanguageString(MonthNameStringId(month), name, sizeof name);
        return std::string(name);
      });
  std::snprintf(output, size, "%s", text.c_str());
}

void FitTextToWidth(HDC dc, char* text, int width) {
  int length = static_cast<int>(std::strlen(text));
  while (length > 0 && LOWORD(GetTextExtent(dc, text, length)) > width) text[--length] = '\0';
}

static void DrawIconById(HDC dc, int x, int y, int id) {
  const HICON icon = LoadIcon(app.languageLibrary, MAKEINTRESOURCE(id));
  if (icon) DrawIcon(dc, x, y, icon);
}

static void ReportRowFailure(UINT stringId, int16_t status) {
  if (app.rowFailureShown) return;
  app.rowFailureShown = true;
  ShowStoreError(app.mainWindow, stringId, status);
}

void DrawMessageItem(DWORD messageNumber, HDC dc, const RECT& row) {
  const auto buffer = NewMessageBuffer();
  MessageRecord& record = *buffer;
  KeyBuffer key;
  key.SetUInt32(messageNumber);
  uint16_t length = kStoreBufferSize;
  const int16_t status = RecordCall(B_GET_EQUAL, app.storePosition, &record, length, key, kStoreKeyNumber);
  if (status == B_KEY_NOT_FOUND || status == B_END_OF_FILE) return;
  if (!ReadSucceeded(status)) {
    ReportRowFailure(IDS_READ_ERROR_STORE, status);
    return;
  }
  TerminateMessageFields(record);

  SetBkMode(dc, TRANSPARENT);
  DrawIconById(dc, row.left, row.top, record.copyType == kCopyOutgoing ? IDI_OUTGOING : IDI_INCOMING);

  char name[kDisplayNameSize] = "";
  const int16_t lookup = LookupDisplayName(app.mainWindow, record.partnerId, name, false);
  if (lookup != B_OK && lookup != B_KEY_NOT_FOUND)
    ReportRowFailure(app.directoryOpen ? IDS_READ_ERROR_DIRECTORY : IDS_OPEN_ERROR_DIRECTORY, lookup);
  FitTextToWidth(dc, name, 200);
  TextOut(dc, row.left + 240, row.top, name, static_cast<int>(std::strlen(name)));

  const int statusIcon = record.status == StatusSent   ? IDI_STATUS_SENT
                         : record.status == StatusRead ? IDI_STATUS_READ
                                                       : IDI_STATUS_NEW;
  DrawIconById(dc, row.left + 40, row.top, statusIcon);
  char when[64];
  FormatDateTimeText(record, when, sizeof when);
  TextOut(dc, row.left + 80, row.top, when, static_cast<int>(std::strlen(when)));
  TextOut(dc, row.left + 440, row.top, record.subject, static_cast<int>(std::strlen(record.subject)));
}

void PaintMessageRow(const DRAWITEMSTRUCT& item) {
  // The item id of an empty list (-1) comes only with ODA_FOCUS; past row 65,534 the 16-bit
  // id is no longer the row, so it is not looked at: the value says what to draw.
  if (item.itemAction != ODA_DRAWENTIRE && item.itemAction != ODA_SELECT) return;
  if (item.itemState & ODS_SELECTED) {
    const HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
    FillRect(item.hDC, &item.rcItem, brush);
    DeleteObject(ToGdiObj(brush));
    SetTextColor(item.hDC, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    FillRect(item.hDC, &item.rcItem, HBRUSH(WORD(GetStockObject(WHITE_BRUSH))));
    SetTextColor(item.hDC, RGB(0, 0, 255));
  }
  DrawMessageItem(item.itemData, item.hDC, item.rcItem);
}

void MeasureMessageRow(MEASUREITEMSTRUCT& item) {
  const HDC dc = GetDC(app.mainWindow);
  item.itemHeight = HIWORD(GetTextExtent(dc, "8", 1));
  ReleaseDC(app.mainWindow, dc);
}
