#include "message_kinds.h"

#include <cstring>

#include "message_list.h"
#include "message_record.h"
#include "program_state.h"

namespace {

bool Unread(const MessageKind& kind) { return kind.copyType == kCopyIncoming && kind.status == StatusNew; }

// The copy's fixed part by its number: the text is not needed. A copy of another owner under
// the number is not the user's (see the list's rows).
bool ReadKind(uint32_t number, MessageKind& kind) {
  MessageRecord record{};
  KeyBuffer key;
  key.SetUInt32(number);
  uint16_t length = kStoreFixedLength;
  const int16_t status = RecordCall(B_GET_EQUAL, app.storePosition, &record, length, key, kStoreKeyNumber);
  if (!ReadSucceeded(status) || strncmp(record.ownerId, app.currentUserId, sizeof record.ownerId) != 0)
    return false;
  kind = {record.copyType, record.status};
  return true;
}

}  // namespace

void MessageKinds::Refresh(const std::vector<uint32_t>& numbers) {
  std::unordered_map<uint32_t, MessageKind> known;
  known.reserve(numbers.size());
  std::vector<uint32_t> unknown;
  std::vector<uint32_t> unread;
  for (const uint32_t number : numbers) {
    const auto it = kinds_.find(number);
    if (it == kinds_.end()) {
      unknown.push_back(number);
      continue;
    }
    known.emplace(number, it->second);
    if (Unread(it->second)) unread.push_back(number);
  }

  if (unknown.size() > kRereadLimit) {
    // Reading them one by one would cost more than one walk of all the user's records.
    known.clear();
    WalkOwnMessages([&known](MessageRecord& record) {
      known[record.messageNumber] = {record.copyType, record.status};
    });
    kinds_ = std::move(known);
    return;
  }
  if (unknown.size() + unread.size() <= kRereadLimit) unknown.insert(unknown.end(), unread.begin(), unread.end());
  for (const uint32_t number : unknown) {
    MessageKind kind;
    if (ReadKind(number, kind)) known[number] = kind;
    else known.erase(number);  // gone since the walk, or not the user's
  }
  kinds_ = std::move(known);
}

bool MessageKinds::IsNewIncoming(uint32_t number) const {
  const auto it = kinds_.find(number);
  return it != kinds_.end() && Unread(it->second);
}
