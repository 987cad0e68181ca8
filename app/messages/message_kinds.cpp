/*
 * Remembers the type and status of each listed copy, so that a refresh reads few records. Refresh
 * builds a new map from the old one, reads what it must from the store, and then swaps the map in
 * for IsNewIncoming to answer from.
 */
#include "message_kinds.h"

#include "message_list.h"
#include "message_record.h"
#include "program_state.h"

namespace {

bool Unread(const MessageKind& kind) { return kind.copyType == kCopyIncoming && kind.status == StatusNew; }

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
    // Only numbers still in the list are carried over, which is how vanished copies are forgotten.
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
  // With 10 unknown and 200 unread, all 210 are read; with 10 and 300, only the 10 are.
  if (unknown.size() + unread.size() <= kRereadLimit) unknown.insert(unknown.end(), unread.begin(), unread.end());
  const auto record = NewMessageBuffer();
  for (const uint32_t number : unknown) {
    if (ReadOwnMessageHead(number, *record)) known[number] = {record->copyType, record->status};
    else known.erase(number);  // gone since the walk, or not the user's
  }
  kinds_ = std::move(known);
}

bool MessageKinds::IsNewIncoming(uint32_t number) const {
  const auto it = kinds_.find(number);
  return it != kinds_.end() && Unread(it->second);
}
