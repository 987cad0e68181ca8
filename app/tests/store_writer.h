// Writes users and message pairs straight into a program directory's record files, as
// another workstation would, so whole-program tests can set up exactly what they need.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "message_pair.h"
#include "message_record.h"
#include "user_record.h"

// STATUS.DBD's key definitions as files made before key 10 have them.
std::string StoreKeyDefinitionsBeforeKey10();

// The directory's STATUS.DBD made anew, empty, without key 10 (as before it existed).
void MakeStoreBeforeKey10(const std::string& programDirectory);

class StoreWriter {
 public:
  explicit StoreWriter(const std::string& programDirectory);

  // `write` works on a copy of the directory's STATUS.DBD on a memory file system, where a
  // commit's flush costs nothing; the copy then replaces the file. For many records.
  static void WriteInMemory(const std::string& programDirectory,
                            const std::function<void(StoreWriter&)>& write);

  // The user's recordNumber.
  uint32_t AddUser(const std::string& userId, const std::string& lastName,
                   const std::string& firstName = "", const std::string& businessPhone = "",
                   const std::string& privatePhone = "");
  // A linked pair as sending writes it; `secondsAgo` sets its date and time.
  PairNumbers SendPair(const std::string& from, const std::string& to, const std::string& subject,
                       const std::string& text = "", int secondsAgo = 0);
  // `count` unlinked incoming copies through one open, the first dated now and each one a
  // second older, subjects "SUBJECT 0", "SUBJECT 1" ...: many rows quickly.
  std::vector<uint32_t> AddIncoming(const std::string& from, const std::string& to,
                                    const std::string& subject, int count);
  void SetStatus(uint32_t messageNumber, MessageStatus status);
  void SetOwner(uint32_t messageNumber, const std::string& owner);
  void DeleteMessage(uint32_t messageNumber);
  bool ReadMessage(uint32_t messageNumber, MessageRecord& record) const;
  // Every record owned by `owner`, in message-number order.
  std::vector<MessageRecord> MessagesOf(const std::string& owner) const;
  std::vector<MessageRecord> AllMessages() const;
  bool ReadUser(const std::string& userId, UserRecord& user) const;
  void DeleteUser(const std::string& userId);
  // Every user in last-name order.
  std::vector<UserRecord> Users() const;

 private:
  template <typename Change>
  void UpdateMessage(uint32_t messageNumber, Change change);

  std::string directory_;
};
