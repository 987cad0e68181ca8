// Writing one message to one recipient: the pair of copies that sending makes. The program,
// tavenadm and the tests' store writer all write pairs this way, so a pair one of them
// wrote is what the others expect to find.
#pragma once

#include <cstdint>

#include "message_record.h"
#include "record_store.h"

struct PairNumbers {
  uint32_t outgoing = 0;
  uint32_t incoming = 0;
};

// The four writes of a pair, in their order.
enum class PairStep : uint8_t {
  InsertOutgoing,
  InsertIncoming,
  ReadOutgoing,
  LinkOutgoing,
};

struct PairResult {
  int16_t status = B_OK;                        // 0, or the status of the failing write
  PairStep failedStep = PairStep::InsertOutgoing;  // meaningful only with a status
  PairNumbers numbers;                          // what the inserts that succeeded assigned
};

// Writes the pair from `sender` to `recipient` through the open STATUS.DBD block: the
// outgoing copy (status sent, owned by the sender), the incoming copy (status new, owned by
// the recipient, naming the outgoing copy), then the outgoing copy read back and pointed at
// the incoming one. Both copies carry `content`'s date, time, subject and text; its other
// fields are not used. A failure stops at that step: what was written before stays, as
// other workstations may already see it.
PairResult WriteMessagePair(PositionBlock& position, const char* sender, const char* recipient,
                            const MessageRecord& content);
