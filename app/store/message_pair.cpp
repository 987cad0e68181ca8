/*
 * Stores one message as two linked records through a chain of record manager calls on one position
 * block. The key hands back the number each insert assigned, and that number becomes the other
 * copy's partnerNumber. One heap buffer serves all the calls, so each step depends on what the one
 * before left in it.
 */
#include "message_pair.h"

#include "record_fields.h"

namespace {

// Takes the result with the numbers gathered so far, so after a failed InsertIncoming the caller
// still learns the outgoing number.
PairResult Failed(PairResult result, PairStep step, int16_t status) {
  result.status = status;
  result.failedStep = step;
  return result;
}

}  // namespace

PairResult WriteMessagePair(PositionBlock& position, const char* sender, const char* recipient,
                            const MessageRecord& content) {
  PairResult result;
  const auto record = NewMessageBuffer();
  record->copyType = kCopyOutgoing;
  record->status = StatusSent;
  SetFieldText(record->ownerId, sender);
  SetFieldText(record->partnerId, recipient);
  record->sentDate = content.sentDate;
  record->sentTime = content.sentTime;
  SetFieldText(record->subject, FieldText(content.subject));
  SetFieldText(record->text, FieldText(content.text));

  KeyBuffer key;
  uint16_t length = MessageStoredLength(*record);
  int16_t status = RecordCall(B_INSERT, position, record.get(), length, key, kStoreKeyNumber);
  if (status != B_OK) return Failed(result, PairStep::InsertOutgoing, status);
  result.numbers.outgoing = key.GetUInt32();

  // The same buffer becomes the incoming copy; an insert may have written the assigned
  // number into it.
  record->copyType = kCopyIncoming;
  record->status = StatusNew;
  SetFieldText(record->ownerId, recipient);
  SetFieldText(record->partnerId, sender);
  // The number of the outgoing copy may still stand here; 0 asks for a new one.
  record->messageNumber = 0;
  record->partnerNumber = result.numbers.outgoing;
  key.Clear();
  length = MessageStoredLength(*record);
  status = RecordCall(B_INSERT, position, record.get(), length, key, kStoreKeyNumber);
  if (status != B_OK) return Failed(result, PairStep::InsertIncoming, status);
  result.numbers.incoming = key.GetUInt32();

  // Read back rather than rewritten from memory: the update replaces the record last read
  // through this block.
  key.SetUInt32(result.numbers.outgoing);
  // A read is given the room in the buffer, not the length of the record last written.
  length = kStoreBufferSize;
  status = RecordCall(B_GET_EQUAL, position, record.get(), length, key, kStoreKeyNumber);
  if (!ReadSucceeded(status)) return Failed(result, PairStep::ReadOutgoing, status);
  TerminateMessageFields(*record);
  // If the inserts assigned 7 and 8, the incoming copy named 7 from the start; the outgoing one
  // can name 8 only now, as that number did not exist when it was inserted.
  record->partnerNumber = result.numbers.incoming;
  length = MessageStoredLength(*record);
  status = RecordCall(B_UPDATE, position, record.get(), length, key, kStoreKeyNumber);
  if (status != B_OK) return Failed(result, PairStep::LinkOutgoing, status);
  return result;
}
