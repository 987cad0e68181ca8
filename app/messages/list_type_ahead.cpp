#include "list_type_ahead.h"

#include <string>

#include "message_list.h"
#include "message_store.h"
#include "program_state.h"

// Windows-1252 letters without regard to case.
static bool NameStartsWith(const std::string& name, const std::string& typed) {
  if (typed.empty() || name.size() < typed.size()) return false;
  return lstrcmpi(name.substr(0, typed.size()).c_str(), typed.c_str()) == 0;
}

// The partner's display name of a row, as the list paints it: from the store's rows and
// names in memory, so a key read no record. A row gone since the last fill has none.
static std::string RowName(DWORD number) {
  const MessageRow* row = app.messages.Row(number);
  return row ? PartnerDisplayName(row->partnerId) : std::string();
}

LRESULT TypeAheadRow(TypeAhead& state, BYTE ch, DWORD now) {
  if (now - state.lastKey > kTypeAheadPauseMs) state.typed.clear();
  state.lastKey = now;
  if (state.typed.empty() && ch == ' ') return -1;
  state.typed += static_cast<char>(ch);

  const auto count = static_cast<LRESULT>(SendMessage(app.messageList, LB_GETCOUNT, 0, 0));
  if (count <= 0) return -1;
  const LRESULT current = SendMessage(app.messageList, LB_GETCURSEL, 0, 0);
  // One letter, once or again and again: the next row with it. More: this row may match.
  const bool sameLetter = state.typed.find_first_not_of(state.typed[0]) == std::string::npos;
  const std::string wanted = sameLetter ? state.typed.substr(0, 1) : state.typed;
  const LRESULT from = current < 0 ? 0 : (sameLetter ? current + 1 : current);
  for (LRESULT k = 0; k < count; ++k) {
    const LRESULT row = (from + k) % count;
    const auto number = static_cast<DWORD>(
        SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(row), ListRowLParam(row)));
    if (NameStartsWith(RowName(number), wanted)) return row;
  }
  return -1;
}
