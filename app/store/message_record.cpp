/*
 * Converts message records between stored bytes, memory and display text. A record is stored only
 * as far as its text's NUL: MessageStoredLength gives that length for writing, and DecodeMessage
 * fills the rest with zeroes after reading. Dates and times pass through the two Make functions
 * into the packed fields, and FormatMessageDateTime turns them into text.
 */
#include "message_record.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "record_fields.h"

uint16_t MessageStoredLength(const MessageRecord& record) {
  // An empty text gives 100 + 0 + 1 = 101, a full one 100 + 4095 + 1 = 4196. The bound on strnlen
  // keeps a text without a NUL within the record.
  return static_cast<uint16_t>(kMessageFixedSize + strnlen(record.text, kMessageMaxTextLength) + 1);
}

void TerminateMessageFields(MessageRecord& record) {
  TerminateField(record.ownerId);
  TerminateField(record.partnerId);
  TerminateField(record.subject);
  TerminateField(record.text);
}

bool DecodeMessage(const void* bytes, size_t length, MessageRecord& record) {
  record = MessageRecord{};
  if (bytes == nullptr) return false;
  size_t n = length < sizeof record ? length : sizeof record;
  std::memcpy(&record, bytes, n);

  // Checked before TerminateMessageFields, which would hide a missing NUL. The length test also
  // guards the subtraction below: 60 - 100 would wrap to a huge size.
  bool wellFormed = length > kMessageFixedSize && length <= kMessageMaxSize &&
                    FieldTerminated(record.ownerId) && FieldTerminated(record.partnerId) &&
                    FieldTerminated(record.subject);
  // The text's NUL must lie inside the stored bytes, not in the zeroes after them.
  if (wellFormed &&
      std::memchr(record.text, '\0', length - kMessageFixedSize) == nullptr)
    wellFormed = false;
  TerminateMessageFields(record);
  return wellFormed;
}

void SetMessageSubject(MessageRecord& record, const std::string& subject) {
  SetFieldText(record.subject, subject);
}

void SetMessageText(MessageRecord& record, const std::string& text) {
  SetFieldText(record.text, text);
}

RecordDate MakeRecordDate(int day, int month, int year) {
  // The casts check no range: a year of 70000 would be stored as 4464.
  return RecordDate{static_cast<uint8_t>(day), static_cast<uint8_t>(month),
                    static_cast<uint16_t>(year)};
}

RecordTime MakeRecordTime(int hour, int minute, int second) {
  return RecordTime{0, static_cast<uint8_t>(second), static_cast<uint8_t>(minute),
                    static_cast<uint8_t>(hour)};
}

void CurrentRecordDateTime(RecordDate& date, RecordTime& time) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts months from 0 and years from 1900: March 1994 arrives as 2 and 94.
  date = MakeRecordDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  // A leap second is shown as the last ordinary one.
  time = MakeRecordTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
}

std::string FormatMessageDateTime(const RecordDate& date, const RecordTime& time,
                                  const std::function<std::string(int month)>& monthName) {
  std::string name;
  // Calling an empty monthName would throw, so it is tested too. Without a name the date reads
  // "5.1994 - 14:07:09".
  if (date.month >= 1 && date.month <= 12 && monthName) {
    name = monthName(date.month);
    size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    if (name.size() > kMonthNameBufferSize - 1) name.resize(kMonthNameBufferSize - 1);
  }
  // Widest case: 3 + 1 + 9 + 5 + 3 + 3 * 3 digits and separators, well inside 64.
  char text[64];
  std::snprintf(text, sizeof text, "%d.%s%d - %02d:%02d:%02d", date.day, name.c_str(),
                date.year, time.hour, time.minute, time.second);
  return text;
}
