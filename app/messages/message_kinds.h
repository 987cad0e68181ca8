// What the program keeps of the logged-in user's copies from one poll to the next: the copy
// type and status each was last read with. A poll then finds new mail from the list's keys
// alone, reading only the copies it does not know and the unread ones, instead of every
// record of a list that may hold a hundred thousand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct MessageKind {
  char copyType = 0;   // kCopyIncoming or kCopyOutgoing
  uint8_t status = 0;  // MessageStatus
};

class MessageKinds {
 public:
  // Brings the kinds up to date for `numbers`, the user's list as a walk of its keys just
  // found it, and forgets every copy no longer in it. A copy's type never changes and an
  // incoming copy, once read, never becomes new again, so only the unknown copies and the
  // unread incoming ones are read again, each by its number. When there are many of them, one
  // walk of the user's records reads them all; when only the unread ones are many (more than
  // kRereadLimit), they keep the status last read: a copy read by the same user at another
  // workstation then still counts as new here until this program reads it again.
  void Refresh(const std::vector<uint32_t>& numbers);

  // Whether `number` is an incoming copy not yet read, as last read.
  bool IsNewIncoming(uint32_t number) const;

  // This program just changed the copy: read it again next time.
  void Forget(uint32_t number) { kinds_.erase(number); }
  void Clear() { kinds_.clear(); }

  static constexpr size_t kRereadLimit = 256;

 private:
  std::unordered_map<uint32_t, MessageKind> kinds_;
};
