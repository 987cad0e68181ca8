/*
 * Checks the byte layout of a message record, the decoding of stored bytes back into a record, and
 * the text form of its date and time. The stored form is simply the leading bytes of the struct,
 * as many as MessageStoredLength reports, so the layout tests and the decode tests depend on the
 * same offsets. SampleMessage supplies a filled record to many of them, and the decode tests then
 * shorten, lengthen or garble its bytes. The date tests pass a callback that turns a month number
 * into a name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "message_record.h"
#include "record_fields.h"

namespace {

// Valid only for months 1 to 12, because the array is indexed with month - 1. The formatting cases
// with months 0, 13 and 255 therefore rely on the formatter not calling it for those.
std::string EnglishMonth(int month) {
  static const char* names[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May", "Jun.",
                                "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dez."};
  return names[month - 1];
}

MessageRecord SampleMessage(size_t textLength) {
  MessageRecord r = EmptyMessage();
  r.copyType = kCopyOutgoing;
  r.status = StatusSent;
  SetFieldText(r.ownerId, "BAKER");
  SetFieldText(r.partnerId, "ROSSI");
  // Each byte differs, so the layout test can tell the byte order: 0x04 must come first at offset
  // 20 and 0x01 last at offset 23.
  r.messageNumber = 0x01020304;
  r.partnerNumber = 0xA0B0C0D0;
  r.sentDate = MakeRecordDate(5, 3, 1994);
  r.sentTime = MakeRecordTime(14, 7, 9);
  SetMessageSubject(r, "Budget");
  SetMessageText(r, std::string(textLength, 'x'));
  return r;
}

TEST(MessageRecordTest, BytesSitWhereTheFileExpectsThem) {
  MessageRecord r = SampleMessage(3);
  const auto* b = reinterpret_cast<const uint8_t*>(&r);
  EXPECT_EQ(b[0], 'O');
  EXPECT_EQ(b[1], 0);
  // Reading up to the NUL also checks termination. Offsets 2 and 11 leave nine bytes per name,
  // eight characters and the NUL.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 2)), "BAKER");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 11)), "ROSSI");
  // Little-endian numbers.
  EXPECT_EQ(b[20], 0x04);
  EXPECT_EQ(b[23], 0x01);
  EXPECT_EQ(b[24], 0xD0);
  EXPECT_EQ(b[27], 0xA0);
  // Date: day, month, 16-bit year; time: hundredths, second, minute, hour.
  EXPECT_EQ(b[28], 5);
  EXPECT_EQ(b[29], 3);
  // 1994 is 0x07CA, so byte 30 holds 0xCA and byte 31 holds 0x07.
  EXPECT_EQ(b[30] | (b[31] << 8), 1994);
  EXPECT_EQ(b[32], 0);
  EXPECT_EQ(b[33], 9);
  EXPECT_EQ(b[34], 7);
  EXPECT_EQ(b[35], 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 36)), "Budget");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 100)), "xxx");
}

TEST(MessageRecordTest, StoredLengthIsFixedPartTextAndNul) {
  // The text starts at offset 100 and its NUL is stored too, so an empty text gives 100 + 0 + 1 =
  // 101 and a full one 100 + 4095 + 1 = 4196.
  EXPECT_EQ(MessageStoredLength(SampleMessage(0)), 101);
  EXPECT_EQ(MessageStoredLength(SampleMessage(1)), 102);
  EXPECT_EQ(MessageStoredLength(SampleMessage(4095)), 4196);
  // A longer text is cut to what the field holds.
  MessageRecord r = SampleMessage(5000);
  EXPECT_EQ(FieldText(r.text).size(), 4095u);
  EXPECT_EQ(MessageStoredLength(r), 4196);
}

TEST(MessageRecordTest, SubjectIsCutTo63Characters) {
  MessageRecord r = EmptyMessage();
  SetMessageSubject(r, std::string(80, 's'));
  EXPECT_EQ(FieldText(r.subject), std::string(63, 's'));
  SetMessageSubject(r, "short");
  EXPECT_EQ(FieldText(r.subject), "short");
  // Bytes after the new NUL are cleared, not left from the old subject.
  EXPECT_EQ(r.subject[10], '\0');
}

class MessageRoundTripTest : public testing::TestWithParam<size_t> {};

TEST_P(MessageRoundTripTest, DecodeGivesBackWhatWasStored) {
  MessageRecord original = SampleMessage(GetParam());
  original.copyType = kCopyIncoming;
  original.status = StatusNew;
  SetMessageText(original, std::string(GetParam(), 'a') );
  // With fewer than two characters, these writes would overwrite the terminating NUL.
  if (GetParam() >= 2) {
    original.text[0] = '\r';
    original.text[1] = '\n';
  }
  std::vector<uint8_t> stored(reinterpret_cast<const uint8_t*>(&original),
                              reinterpret_cast<const uint8_t*>(&original) +
                                  MessageStoredLength(original));
  MessageRecord decoded;
  ASSERT_TRUE(DecodeMessage(stored.data(), stored.size(), decoded));
  // Compares the whole struct although only the stored part was passed in, so the decoder must
  // also zero the text bytes behind the NUL.
  EXPECT_EQ(std::memcmp(&decoded, &original, sizeof decoded), 0);
}

INSTANTIATE_TEST_SUITE_P(TextLengths, MessageRoundTripTest, testing::Values(0, 1, 2, 100, 4094, 4095),
    [](const testing::TestParamInfo<size_t>& info) { return std::to_string(info.param); });

TEST(MessageRecordTest, ShortStoredRecordIsRefusedButSafe) {
  MessageRecord original = SampleMessage(10);
  // 100 bytes is the complete fixed part but lacks even the NUL of an empty text, so the shortest
  // acceptable record is 101 bytes.
  for (size_t length : {0u, 1u, 20u, 99u, 100u}) {
    MessageRecord decoded;
    // The non-zero fill exposes bytes that the decoder leaves untouched.
    memset(&decoded, 0x55, sizeof decoded);
    EXPECT_FALSE(DecodeMessage(&original, length, decoded)) << length;
    // What was there is kept, the rest is zero.
    const auto* b = reinterpret_cast<const uint8_t*>(&decoded);
    for (size_t i = length; i < sizeof decoded; ++i) ASSERT_EQ(b[i], 0) << length << " at " << i;
  }
}

TEST(MessageRecordTest, NullBytesGiveAnEmptyRecord) {
  MessageRecord decoded;
  memset(&decoded, 0x55, sizeof decoded);
  // A null pointer counts as no data even with a length of 500, and the output must still be
  // overwritten.
  EXPECT_FALSE(DecodeMessage(nullptr, 500, decoded));
  EXPECT_EQ(decoded.copyType, 0);
  EXPECT_EQ(FieldText(decoded.text), "");
}

TEST(MessageRecordTest, MissingNulsAreCutAtTheFieldEnd) {
  // Stored bytes with no NUL anywhere: every field must still end inside its width.
  std::vector<uint8_t> stored(kMessageMaxSize, 'Z');
  MessageRecord decoded;
  // The result is false because the NULs are missing, yet the record is filled and usable: each
  // field's last byte becomes its NUL, which leaves 8, 8, 63 and 4095 characters.
  EXPECT_FALSE(DecodeMessage(stored.data(), stored.size(), decoded));
  EXPECT_EQ(FieldText(decoded.ownerId), std::string(8, 'Z'));
  EXPECT_EQ(FieldText(decoded.partnerId), std::string(8, 'Z'));
  EXPECT_EQ(FieldText(decoded.subject), std::string(63, 'Z'));
  EXPECT_EQ(strlen(decoded.text), 4095u);
  EXPECT_EQ(MessageStoredLength(decoded), 4196);
}

TEST(MessageRecordTest, TextWhoseNulLiesBeyondTheStoredLengthIsMalformed) {
  MessageRecord original = SampleMessage(50);
  // Claim only 120 bytes: the text's NUL at offset 150 is not part of them.
  MessageRecord decoded;
  EXPECT_FALSE(DecodeMessage(&original, 120, decoded));
  // 120 stored bytes minus the 100 before the text leave 20 characters.
  EXPECT_EQ(FieldText(decoded.text), std::string(20, 'x'));
  // The exact length is fine.
  EXPECT_TRUE(DecodeMessage(&original, 151, decoded));
}

TEST(MessageRecordTest, OverlongStoredBytesAreCutToTheRecord) {
  std::vector<uint8_t> stored(6000, 0);
  MessageRecord original = SampleMessage(4095);
  std::memcpy(stored.data(), &original, sizeof original);
  MessageRecord decoded;
  // The leading bytes are a valid record, so the excess length alone causes the refusal, and the
  // fields are decoded all the same.
  EXPECT_FALSE(DecodeMessage(stored.data(), stored.size(), decoded));
  EXPECT_EQ(FieldText(decoded.subject), "Budget");
}

TEST(MessageRecordTest, RandomBytesNeverLeaveAnUnterminatedField) {
  // The fixed seed repeats the same byte sequence on each run, so a failing round can be
  // reproduced.
  std::mt19937 random(1234);
  std::vector<uint8_t> stored(kMessageMaxSize + 16);
  for (int round = 0; round < 500; ++round) {
    // Roughly a quarter of the bytes are zero, so some fields contain a NUL and others have none.
    for (auto& b : stored) b = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
    // Lengths run from 0 to kMessageMaxSize + 15, covering both truncated and overlong input.
    size_t length = random() % stored.size();
    MessageRecord decoded;
    // The result is ignored because random bytes may be accepted or refused; termination must hold
    // either way.
    DecodeMessage(stored.data(), length, decoded);
    ASSERT_TRUE(FieldTerminated(decoded.ownerId));
    ASSERT_TRUE(FieldTerminated(decoded.partnerId));
    ASSERT_TRUE(FieldTerminated(decoded.subject));
    ASSERT_TRUE(FieldTerminated(decoded.text));
    ASSERT_GE(MessageStoredLength(decoded), 101);
    ASSERT_LE(MessageStoredLength(decoded), 4196);
  }
}

struct DateTimeCase {
  int day, month, year, hour, minute, second;
  const char* expected;
};

class MessageDateTimeTest : public testing::TestWithParam<DateTimeCase> {};

TEST_P(MessageDateTimeTest, Formats) {
  const DateTimeCase& c = GetParam();
  EXPECT_EQ(FormatMessageDateTime(MakeRecordDate(c.day, c.month, c.year),
                                  MakeRecordTime(c.hour, c.minute, c.second), EnglishMonth),
            c.expected);
}

// The period after the month belongs to the name, which is why "May" runs straight into the year.
// Hour, minute and second are padded to two digits but not limited to them, as 255 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageDateTimeTest,
    testing::Values(DateTimeCase{5, 3, 1994, 14, 7, 9, "5.Mar.1994 - 14:07:09"},
                    DateTimeCase{5, 5, 1994, 14, 7, 9, "5.May1994 - 14:07:09"},
                    DateTimeCase{31, 12, 2026, 0, 0, 0, "31.Dez.2026 - 00:00:00"},
                    DateTimeCase{1, 1, 2000, 23, 59, 59, "1.Jan.2000 - 23:59:59"},
                    // A damaged record's month has no name; nothing else changes.
                    DateTimeCase{7, 0, 1999, 1, 2, 3, "7.1999 - 01:02:03"},
                    DateTimeCase{7, 13, 1999, 1, 2, 3, "7.1999 - 01:02:03"},
                    DateTimeCase{255, 255, 65535, 255, 255, 255,
                                 "255.65535 - 255:255:255"}));

TEST(MessageDateTimeTest, MonthNameIsCutToItsBuffer) {
  auto longName = [](int month) { return std::string("Monthname") + std::to_string(month); };
  // The callback returns "Monthname11", and only its first nine characters are kept, so the 11
  // disappears before the year.
  EXPECT_EQ(FormatMessageDateTime(MakeRecordDate(2, 11, 2001), MakeRecordTime(3, 4, 5), longName),
            "2.Monthname2001 - 03:04:05");
}

TEST(MessageDateTimeTest, MonthNameStringsStartAfter1099) {
  EXPECT_EQ(MonthNameStringId(1), IDS_MONTH_JAN);
  EXPECT_EQ(MonthNameStringId(12), IDS_MONTH_DEC);
  int asked = 0;
  // Only the callback's argument matters here: it must receive the month counted from 1, not an
  // array index.
  FormatMessageDateTime(MakeRecordDate(1, 4, 2001), MakeRecordTime(0, 0, 0), [&](int month) {
    asked = month;
    return std::string("x");
  });
  EXPECT_EQ(asked, 4);
}

TEST(MessageDateTimeTest, CurrentTimeIsPlausible) {
  RecordDate date;
  RecordTime time;
  CurrentRecordDateTime(date, time);
  // The clock's value cannot be predicted, so only ranges are checked; hundredths are the
  // exception and must be zero.
  EXPECT_GE(date.year, 2020);
  EXPECT_GE(date.month, 1);
  EXPECT_LE(date.month, 12);
  EXPECT_GE(date.day, 1);
  EXPECT_LE(date.day, 31);
  EXPECT_LE(time.hour, 23);
  EXPECT_LE(time.minute, 59);
  EXPECT_LE(time.second, 59);
  EXPECT_EQ(time.hundredths, 0);
}

}  // namespace
