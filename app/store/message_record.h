// One copy of a message in STATUS.DBD, byte for byte as stored. A message to one
// recipient is a pair: the sender's outgoing copy and the recipient's incoming copy,
// each naming the other's messageNumber in partnerNumber.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "resource_ids.h"

static_assert(std::endian::native == std::endian::little,
              "records are little-endian and used in place");

enum MessageStatus : uint8_t {
  StatusSent = 0,  // outgoing copy, not yet read by the recipient
  StatusRead = 1,
  StatusNew = 2,   // incoming copy, not yet read
};

inline constexpr char kCopyIncoming = 'I';
inline constexpr char kCopyOutgoing = 'O';

#pragma pack(push, 1)
// The record manager's date type.
struct RecordDate {
  uint8_t day;     // 1..31
  uint8_t month;   // 1..12
  uint16_t year;   // full year
};

// The record manager's time type.
struct RecordTime {
  uint8_t hundredths;  // always 0 in messages
  uint8_t second;
  uint8_t minute;
  uint8_t hour;  // 0..23
};

struct MessageRecord {
  char copyType;           // kCopyIncoming or kCopyOutgoing
  uint8_t status;          // MessageStatus
  char ownerId[9];         // whose list shows this copy
  char partnerId[9];       // recipient of an outgoing copy, sender of an incoming one
  uint32_t messageNumber;  // 0 on insert; the store assigns it
  uint32_t partnerNumber;  // messageNumber of the other copy
  RecordDate sentDate;
  RecordTime sentTime;
  char subject[64];
  char text[4096];  // lines end with CR LF
};
#pragma pack(pop)

inline constexpr size_t kMessageFixedSize = 100;   // everything before the text
inline constexpr size_t kMessageMaxSize = 4196;
inline constexpr size_t kMessageMaxTextLength = 4095;
inline constexpr size_t kMessageMaxSubjectLength = 63;

static_assert(sizeof(MessageRecord) == kMessageMaxSize);
static_assert(offsetof(MessageRecord, status) == 1);
static_assert(offsetof(MessageRecord, ownerId) == 2);
static_assert(offsetof(MessageRecord, partnerId) == 11);
static_assert(offsetof(MessageRecord, messageNumber) == 20);
static_assert(offsetof(MessageRecord, partnerNumber) == 24);
static_assert(offsetof(MessageRecord, sentDate) == 28);
static_assert(offsetof(MessageRecord, sentTime) == 32);
static_assert(offsetof(MessageRecord, subject) == 36);
static_assert(offsetof(MessageRecord, text) == kMessageFixedSize);

// A zero-filled record, the start of every new copy.
inline MessageRecord EmptyMessage() { return MessageRecord{}; }

// A zero-filled record of a caller's own on the heap: 4 KB is much for the stack of a row
// painted inside a dialog inside a poll, and one static record would be shared by a walk
// and a paint that comes in its middle.
inline std::unique_ptr<MessageRecord> NewMessageBuffer() { return std::make_unique<MessageRecord>(); }

// The length to store: the fixed part, the text and its NUL (101 to 4196).
uint16_t MessageStoredLength(const MessageRecord& record);

// Fills `record` from `length` stored bytes (what the read delivered into the buffer,
// never more than was really there). Whatever the bytes are, the result is zero beyond
// them and every text field ends with a NUL inside its width. Returns false when the
// bytes were not a well-formed record: shorter than 101 or longer than 4196 bytes, or a
// text field without its NUL.
bool DecodeMessage(const void* bytes, size_t length, MessageRecord& record);

// The same for a record read in place: forces every field's NUL.
void TerminateMessageFields(MessageRecord& record);

// Sets the subject and text, cut to 63 and 4095 characters.
void SetMessageSubject(MessageRecord& record, const std::string& subject);
void SetMessageText(MessageRecord& record, const std::string& text);

RecordDate MakeRecordDate(int day, int month, int year);
RecordTime MakeRecordTime(int hour, int minute, int second);
// The local date and time now, to the second (hundredths 0).
void CurrentRecordDateTime(RecordDate& date, RecordTime& time);

// Month names are language strings IDS_MONTH_JAN ("Jan.") to IDS_MONTH_DEC, read into a
// 10-byte buffer.
inline constexpr int kMonthNameStringBase = IDS_MONTH_JAN - 1;
inline constexpr size_t kMonthNameBufferSize = 10;
inline int MonthNameStringId(int month) { return kMonthNameStringBase + month; }

// "%d.%s%d - %02d:%02d:%02d": day, month name, year, hour, minute, second, for
// example "5.Mar.1994 - 14:07:09". `monthName` gives the name of a month 1..12; it is
// cut to 9 characters. A month outside 1..12 (a damaged record) has no name.
std::string FormatMessageDateTime(const RecordDate& date, const RecordTime& time,
                                  const std::function<std::string(int month)>& monthName);
