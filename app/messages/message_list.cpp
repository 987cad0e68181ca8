/*
 * Shows the store's message rows in an owner-drawn list box. A refresh brings the rows and then
 * the partners' names up to date in memory; a fill then puts the numbers of the rows that pass the
 * current filter into the list as item data. Painting, repainting and naming a row start from that
 * number and look the rest up in the store. The list can therefore lag behind the store between
 * two fills, and a number may no longer have a row there. Refresh before filling, or the fill
 * shows the old rows.
 */
#include "message_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "directory.h"
#include "error_box.h"
#include "language_ids.h"
#include "fit_text.h"
#include "message_filter.h"
#include "program_state.h"

// The names stay while nobody commits to the directory: most polls read none of it.
static void RefreshNames(HWND owner, StoreErrorReport report) {
  MessageStore& store = app.messages;
  uint64_t stamp = 0;
  int16_t status = DirectoryStamp(stamp);
  if (status == B_OK && store.NamesKnown() && stamp == store.namesStamp()) return;
  std::unordered_map<std::string, std::string> names;
  if (status == B_OK) status = ReadDisplayNames(names, stamp);
  // A failure of the stamp or of the read ends here before SetNames, so the store keeps the names
  // and stamp it had and the next refresh tries again.
  if (status != B_OK) {
    report(owner, app.directoryOpen ? IDS_READ_ERROR_DIRECTORY : IDS_OPEN_ERROR_DIRECTORY, status);
    return;
  }
  store.SetNames(std::move(names), stamp);
}

bool RefreshMessagesSlice(HWND owner, std::chrono::steady_clock::time_point until, StoreErrorReport report,
                          std::vector<uint32_t>* changed) {
  // Cleared before the open can fail, so an early return never leaves the numbers of an earlier
  // call in it.
  if (changed) changed->clear();
  const int16_t openStatus = app.EnsureStoreOpen();
  if (openStatus != B_OK) {
    report(owner, IDS_OPEN_ERROR_STORE, openStatus);
    // True means finished, not succeeded: the failure is already reported, and false would ask for
    // another slice.
    return true;
  }
  bool done = false;
  const StoreResult result = app.messages.FillSlice(until, done, changed);
  // Between slices nothing is reported and the names are left alone; both wait for the walk's end.
  if (!done) return false;
  ReportStoreResult(owner, result, report);
  RefreshNames(owner, report);
  return true;
}

void RefreshMessages(HWND owner, StoreErrorReport report, std::vector<uint32_t>* changed) {
  if (changed) changed->clear();
  const int16_t openStatus = app.EnsureStoreOpen();
  if (openStatus != B_OK) {
    report(owner, IDS_OPEN_ERROR_STORE, openStatus);
    return;
  }
  ReportStoreResult(owner, app.messages.Fill(changed), report);
  RefreshNames(owner, report);
}

// Uses the same test as FillMessageList, so right after a fill this equals the list's length; a
// difference later means that the rows or the filter have changed since.
DWORD CountListedMessages() {
  DWORD count = 0;
  for (const MessageRow& row : app.messages.rows())
    count += PassesFilter(app.currentFilter, row.copyType, row.status) ? 1 : 0;
  return count;
}

void FillMessageList() {
  SendMessage(app.messageList, WM_SETREDRAW, FALSE, 0);
  SendMessage(app.messageList, LB_RESETCONTENT, 0, 0);
  // Room for every row at once: a list growing to a million would leave its smaller
  // buffers behind.
  const DWORD count = CountListedMessages();
  SendMessage(app.messageList, LB_INITSTORAGE, ListStorageWParam(count), ListStorageLParam(count));
  // Without LBS_HASSTRINGS the lParam is the item's value: no index, so no 16-bit wParam to
  // wrap past row 65,535.
  for (const MessageRow& row : app.messages.rows())
    if (PassesFilter(app.currentFilter, row.copyType, row.status))
      SendMessage(app.messageList, LB_ADDSTRING, 0, static_cast<LPARAM>(row.number));
  // Switching redraw back on does not by itself paint what was added meanwhile, hence the
  // InvalidateRect after it.
  SendMessage(app.messageList, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(app.messageList, nullptr, TRUE);
  if (SendMessage(app.messageList, LB_GETCOUNT, 0, 0) != LB_ERR) SendMessage(app.messageList, LB_SETCURSEL, 0, 0);
}

DWORD LoadMessageList(HWND owner, bool refill, StoreErrorReport report) {
  RefreshMessages(owner, report);
  // Without a refill the list keeps its old items while the returned count already reflects the
  // refreshed rows.
  if (refill) FillMessageList();
  return CountListedMessages();
}

void RepaintMessageRows(const std::vector<uint32_t>& numbers) {
  if (numbers.empty() || !app.messageList) return;
  const std::unordered_set<uint32_t> wanted(numbers.begin(), numbers.end());
  const auto count = static_cast<LRESULT>(SendMessage(app.messageList, LB_GETCOUNT, 0, 0));
  const LRESULT top = SendMessage(app.messageList, LB_GETTOPINDEX, 0, 0);
  RECT client;
  GetClientRect(app.messageList, &client);
  // Starts at the top visible row and stops at the first one that begins at or below the client
  // area's bottom, so the work depends on the window's height, not the list's length. A row cut
  // off by the bottom edge is still included.
  for (LRESULT row = top < 0 ? 0 : top; row < count; ++row) {
    RECT rect;
    if (SendMessage(app.messageList, LB_GETITEMRECT, ListRowWParam(row), reinterpret_cast<LPARAM>(&rect)) == LB_ERR ||
        rect.top >= client.bottom)
      break;
    const auto number = static_cast<uint32_t>(
        SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(row), ListRowLParam(row)));
    if (wanted.count(number)) InvalidateRect(app.messageList, &rect, TRUE);
  }
}

void SelectFilter(uint16_t filter) {
  const HMENU menu = GetMenu(app.mainWindow);
  // The old mark has to go before currentFilter is overwritten, because that value is what tells
  // which item carries it.
  CheckMenuItem(menu, app.currentFilter, MF_BYCOMMAND | MF_UNCHECKED);
  app.currentFilter = filter;
  CheckMenuItem(menu, app.currentFilter, MF_BYCOMMAND | MF_CHECKED);
}

// Compares item data row by row, so the cost grows with the list. A message that came after the
// last fill, or that the filter hides, gives -1.
int FindMessageRow(DWORD messageNumber) {
  const auto count = static_cast<int>(SendMessage(app.messageList, LB_GETCOUNT, 0, 0));
  for (int row = 0; row < count; ++row)
    if (static_cast<DWORD>(SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(row), ListRowLParam(row))) ==
        messageNumber)
      return row;
  return -1;
}

void FormatDateTimeText(const RecordDate& date, const RecordTime& time, char* output, size_t size) {
  const std::string text =
      FormatMessageDateTime(date, time, [](int month) {
        char name[kMonthNameBufferSize] = "";
        LoadLanguageString(MonthNameStringId(month), name, sizeof name);
        return std::string(name);
      });
  std::snprintf(output, size, "%s", text.c_str());
}

static void DrawIconById(HDC dc, int x, int y, int id) {
  const HICON icon = LoadIcon(app.languageLibrary, MAKEINTRESOURCE(id));
  if (icon) DrawIcon(dc, x, y, icon);
}

// Returns a copy, so the text stays valid when a later refresh replaces the store's names.
std::string PartnerDisplayName(const char* userId) {
  const std::string* name = app.messages.Name(userId);
  return name ? *name : std::string();
}

// The numbers of the rows on screen, from the top row down.
static std::vector<uint32_t> NumbersOnScreen() {
  std::vector<uint32_t> numbers;
  const LRESULT count = SendMessage(app.messageList, LB_GETCOUNT, 0, 0);
  const LRESULT top = SendMessage(app.messageList, LB_GETTOPINDEX, 0, 0);
  const auto height = static_cast<LRESULT>(SendMessage(app.messageList, LB_GETITEMHEIGHT, 0, 0));
  RECT client;
  GetClientRect(app.messageList, &client);
  // One more than the whole rows that fit, to cover a row cut off at the bottom: a client height
  // of 100 with rows of 16 gives 100 / 16 + 1 = 7. A height that is unknown or zero would break
  // the division, so one row is taken.
  const LRESULT shown = height > 0 ? client.bottom / height + 1 : 1;
  for (LRESULT row = top < 0 ? 0 : top; row < count && row < top + shown; ++row)
    numbers.push_back(static_cast<uint32_t>(
        SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(row), ListRowLParam(row))));
  return numbers;
}

void DrawMessageItem(DWORD messageNumber, HDC dc, const RECT& row) {
  // A row whose message went (deleted elsewhere) stays blank until the next refill.
  const MessageRow* message = app.messages.Row(messageNumber);
  if (!message) return;
  // The first row painted that is not kept reads those of the whole screen at once. A
  // failure is shown once: the rows it left blank are not read again at every repaint.
  StoreResult read;
  if (!app.messages.KeptDetails(messageNumber) && app.messageList) read = app.messages.ReadDetails(NumbersOnScreen());
  // After a failed screen read only details already kept are used, so this row does not start
  // another read.
  const RowDetails* details = read.ok() ? app.messages.Details(messageNumber, &read) : app.messages.KeptDetails(messageNumber);
  if (!read.ok() && !app.rowFailureShown) {
    // The error box handles messages while it is open, so rows can be painted and fail again in
    // the meantime; the flag keeps them from opening a second box.
    app.rowFailureShown = true;
    ShowStoreError(app.mainWindow, IDS_READ_ERROR_STORE, read.status);
    app.rowFailureShown = false;
  }
  if (!details) return;

  SetBkMode(dc, TRANSPARENT);
  DrawIconById(dc, row.left, row.top, message->copyType == kCopyOutgoing ? IDI_OUTGOING : IDI_INCOMING);

  char name[kDisplayNameSize] = "";
  std::snprintf(name, sizeof name, "%s", PartnerDisplayName(details->partnerId).c_str());
  // The name starts at 240 and is fitted to 200, so it ends by 440, where the subject begins.
  FitTextToWidth(dc, name, 200);
  TextOut(dc, row.left + 240, row.top, name, static_cast<int>(std::strlen(name)));

  // A status that is neither sent nor read counts as new. NameMessageRow makes the same three-way
  // choice, and the two must agree for the spoken state to match the icon.
  const int statusIcon = message->status == StatusSent   ? IDI_STATUS_SENT
                         : message->status == StatusRead ? IDI_STATUS_READ
                                                         : IDI_STATUS_NEW;
  DrawIconById(dc, row.left + 40, row.top, statusIcon);
  char when[64];
  FormatDateTimeText(details->sentDate, details->sentTime, when, sizeof when);
  TextOut(dc, row.left + 80, row.top, when, static_cast<int>(std::strlen(when)));
  TextOut(dc, row.left + 440, row.top, details->subject, static_cast<int>(std::strlen(details->subject)));
}

void PaintMessageRow(const DRAWITEMSTRUCT& item) {
  // The item id of an empty list (-1) comes only with ODA_FOCUS; past row 65,534 the 16-bit
  // id is no longer the row, so it is not looked at: the value says what to draw.
  if (item.itemAction != ODA_DRAWENTIRE && item.itemAction != ODA_SELECT) return;
  // A selection change repaints the whole row, since both background and text colour differ. The
  // highlight brush is created here and must be deleted; the white one is a stock object and is
  // not.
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

// The list itself is named by the Display menu's checked item ("all new messages"): what
// it shows, in the user's language.
static int NameMessageListItself(LPSTR buffer, int size) {
  // At least one byte is needed for the closing zero.
  if (size <= 0) return 0;
  char text[128] = "";
  GetMenuString(GetMenu(app.mainWindow), app.currentFilter, text, sizeof text, MF_BYCOMMAND);
  int length = 0;
  // Drops the shortcut text after the tab and the mnemonic marks: "&All\tF5" becomes "All" with
  // length 3. After an ampersand the next character is copied as it is, so "&&" leaves one
  // ampersand, and a lone one at the end stops the loop before it runs past the zero.
  for (const char* c = text; *c && *c != '\t' && length < size - 1; ++c) {
    if (*c == '&' && *++c == '\0') break;
    buffer[length++] = *c;
  }
  buffer[length] = '\0';
  return length;
}

int NameMessageRow(HWND list, int row, LPSTR buffer, int size) {
  if (row < 0) return NameMessageListItself(buffer, size);
  const auto number = static_cast<DWORD>(SendMessage(list, LB_GETITEMDATA, ListRowWParam(row), ListRowLParam(row)));
  // From the store, as the row is painted: its record read unless kept.
  const MessageRow* message = app.messages.Row(number);
  const RowDetails* details = message ? app.messages.Details(number) : nullptr;
  if (!details) return 0;
  char state[32] = "";
  LoadLanguageString(message->status == StatusSent   ? IDS_ROW_SENT_UNREAD
                     : message->status == StatusRead ? IDS_ROW_READ
                                                     : IDS_ROW_NEW,
                     state, sizeof state);
  char when[64];
  FormatDateTimeText(details->sentDate, details->sentTime, when, sizeof when);
  const std::string partner = PartnerDisplayName(details->partnerId);
  const int length = std::snprintf(buffer, size_t(size), "%s, %s, %s, %s", state, when, partner.c_str(), details->subject);
  // snprintf returns the length the full text would have had, so it is capped at what was stored:
  // 90 characters for a buffer of 64 give 63.
  return length < 0 ? 0 : std::min(length, size - 1);
}

void MeasureMessageRow(MEASUREITEMSTRUCT& item) {
  const HDC dc = GetDC(app.mainWindow);
  // GetTextExtent packs the width in the low word and the height in the high word.
  item.itemHeight = HIWORD(GetTextExtent(dc, "8", 1));
  ReleaseDC(app.mainWindow, dc);
}
