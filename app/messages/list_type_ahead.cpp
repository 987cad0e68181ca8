#include "list_type_ahead.h"

#include <map>
#include <string>

#include "directory.h"
#include "message_list.h"
#include "program_state.h"

// Windows-1252 letters without regard to case.
static bool NameStartsWith(const std::string& name, const std::string& typed) {
  if (typed.empty() || name.size() < typed.size()) return false;
  return lstrcmpi(name.substr(0, typed.size()).c_str(), typed.c_str()) == 0;
}

// The partner's display name of the row's copy: the list keeps only numbers, so the copy's
// fixed part is read and its partner looked up, once for each partner of one search.
class RowNames {
 public:
  std::string Of(DWORD number) {
    const auto record = NewMessageBuffer();
    if (!ReadOwnMessageHead(number, *record)) return "";
    const std::string partner = record->partnerId;
    const auto known = names_.find(partner);
    if (known != names_.end()) return known->second;
    char name[kDisplayNameSize] = "";
    LookupDisplayName(app.mainWindow, record->partnerId, name, false);
    return names_[partner] = name;
  }

 private:
  std::map<std::string, std::string> names_;
};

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
  RowNames names;
  for (LRESULT k = 0; k < count; ++k) {
    const LRESULT row = (from + k) % count;
    const auto number = static_cast<DWORD>(
        SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(row), ListRowLParam(row)));
    if (NameStartsWith(names.Of(number), wanted)) return row;
  }
  return -1;
}
