/*
 * Checks the 128-byte user record in memory, without the record manager: where its fields lie, how
 * text is cut to fit, how stored bytes are decoded and how the display name is put together. Most
 * tests start from EmptyUser and the setters, then look at raw bytes or field text; others hand
 * damaged bytes to DecodeUser. Its result tells whether the bytes were well formed, but the text
 * fields end in a NUL even when it is false. Each test keeps its records local, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "record_fields.h"
#include "user_record.h"

namespace {

TEST(UserRecordTest, BytesSitWhereTheFileExpectsThem) {
  UserRecord r = EmptyUser();
  // Four different bytes make the byte order visible: the low byte 0x44 comes first and the high
  // byte 0x11 last.
  r.recordNumber = 0x11223344;
  SetUserId(r, "BAKER");
  SetUserNames(r, "Baker", "Susan");
  SetUserPhones(r, "+1 555 0100", "555 0199");
  const auto* b = reinterpret_cast<const uint8_t*>(&r);
  EXPECT_EQ(b[0], 0x44);
  EXPECT_EQ(b[3], 0x11);
  // The offsets add up from the field sizes, each text field including its NUL: 4 for the number,
  // 9 for the id (13), 9 for the password (22), 31 for each name (53, 84) and 22 for each phone
  // (106, 128).
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 4), "BAKER");
  EXPECT_EQ(b[13], 0);  // no password
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 22), "Baker");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 53), "Susan");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 84), "+1 555 0100");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 106), "555 0199");
  EXPECT_EQ(b[127], 0);
}

TEST(UserRecordTest, FieldsAreCutToTheirLimits) {
  UserRecord r = EmptyUser();
  SetUserId(r, "ABCDEFGHIJ");
  SetUserNames(r, std::string(40, 'L'), std::string(40, 'F'));
  SetUserPhones(r, std::string(30, '1'), std::string(30, '2'));
  EXPECT_EQ(FieldText(r.userId), "ABCDEFGH");
  EXPECT_EQ(FieldText(r.lastName), std::string(30, 'L'));
  EXPECT_EQ(FieldText(r.firstName), std::string(30, 'F'));
  EXPECT_EQ(FieldText(r.businessPhone), std::string(21, '1'));
  EXPECT_EQ(FieldText(r.privatePhone), std::string(21, '2'));
  // Cutting never runs into the next field.
  EXPECT_EQ(r.password[0], 0);
}

TEST(UserRecordTest, RoundTrip) {
  UserRecord original = EmptyUser();
  original.recordNumber = 7;
  SetUserId(original, "M\xDCLLER");  // Windows-1252 text is kept byte for byte
  SetUserNames(original, "M\xFCller", "J\xFCrgen");
  SetUserPhones(original, "089 1234", "");
  // 255 - 97 is 158, or 0x9E. It does not fit a signed char, hence the cast; being nonzero, it
  // counts as a password.
  original.password[0] = static_cast<char>(255 - 'a');
  UserRecord decoded;
  ASSERT_TRUE(DecodeUser(&original, sizeof original, decoded));
  EXPECT_EQ(std::memcmp(&decoded, &original, sizeof decoded), 0);
  EXPECT_TRUE(UserHasPassword(decoded));
}

TEST(UserRecordTest, ShortOrLongStoredBytesAreRefusedButSafe) {
  UserRecord original = EmptyUser();
  SetUserId(original, "ROSSI");
  SetUserNames(original, "Rossi", "Giulia");
  for (size_t length : {0u, 4u, 30u, 127u}) {
    UserRecord decoded;
    // The fill makes sure that zeros found behind the given length were written by DecodeUser and
    // were not there before.
    memset(&decoded, 0x55, sizeof decoded);
    EXPECT_FALSE(DecodeUser(&original, length, decoded)) << length;
    const auto* b = reinterpret_cast<const uint8_t*>(&decoded);
    // With 30 bytes the cut falls inside the last name, which starts at 22; the rest of that field
    // and everything after it must be zero.
    for (size_t i = length; i < sizeof decoded; ++i) ASSERT_EQ(b[i], 0) << length << " at " << i;
  }
  std::vector<uint8_t> longer(200, 0);
  std::memcpy(longer.data(), &original, sizeof original);
  UserRecord decoded;
  // Extra bytes make the result false, but the first 128 are still decoded, as the user id shows.
  EXPECT_FALSE(DecodeUser(longer.data(), longer.size(), decoded));
  EXPECT_EQ(FieldText(decoded.userId), "ROSSI");
  EXPECT_FALSE(DecodeUser(nullptr, 128, decoded));
}

TEST(UserRecordTest, MissingNulsAreCutAtTheFieldEnd) {
  std::vector<uint8_t> stored(128, 'Q');
  UserRecord decoded;
  // The length is right here; the missing NULs alone make the result false. Each text field gives
  // up its last byte for a NUL, so the 9-byte id keeps 8 characters.
  EXPECT_FALSE(DecodeUser(stored.data(), stored.size(), decoded));
  EXPECT_EQ(FieldText(decoded.userId), std::string(8, 'Q'));
  EXPECT_EQ(FieldText(decoded.lastName), std::string(30, 'Q'));
  EXPECT_EQ(FieldText(decoded.firstName), std::string(30, 'Q'));
  EXPECT_EQ(FieldText(decoded.businessPhone), std::string(21, 'Q'));
  EXPECT_EQ(FieldText(decoded.privatePhone), std::string(21, 'Q'));
  EXPECT_EQ(ComposeDisplayName(decoded).size(), 62u);
  // The password's stored form is not touched by decoding.
  EXPECT_EQ(std::memcmp(decoded.password, stored.data() + 13, 9), 0);
}

TEST(UserRecordTest, RandomBytesNeverLeaveAnUnterminatedField) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(99);
  std::vector<uint8_t> stored(140);
  for (int round = 0; round < 1000; ++round) {
    // About one byte in five is forced to zero, which mixes fields that already end in a NUL with
    // fields that do not.
    for (auto& b : stored) b = static_cast<uint8_t>(random() % 5 == 0 ? 0 : random());
    UserRecord decoded;
    // Lengths run from 0 to 139, so short, exact and long input can all occur. The result is
    // ignored because the fields must be terminated either way.
    DecodeUser(stored.data(), random() % stored.size(), decoded);
    ASSERT_TRUE(FieldTerminated(decoded.userId));
    ASSERT_TRUE(FieldTerminated(decoded.lastName));
    ASSERT_TRUE(FieldTerminated(decoded.firstName));
    ASSERT_TRUE(FieldTerminated(decoded.businessPhone));
    ASSERT_TRUE(FieldTerminated(decoded.privatePhone));
    ASSERT_LE(ComposeDisplayName(decoded).size(), 62u);
  }
}

TEST(UserRecordTest, PasswordIsSetOnlyByItsFirstByte) {
  UserRecord r = EmptyUser();
  EXPECT_FALSE(UserHasPassword(r));
  std::memset(r.password + 1, 0x9E, 8);  // leftovers of a cleared password
  EXPECT_FALSE(UserHasPassword(r));
  r.password[0] = static_cast<char>(0x9E);
  EXPECT_TRUE(UserHasPassword(r));
}

struct NameCase {
  const char* last;
  const char* first;
  const char* expected;
};

class DisplayNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DisplayNameTest, Composes) {
  UserRecord r = EmptyUser();
  SetUserNames(r, GetParam().last, GetParam().first);
  EXPECT_EQ(ComposeDisplayName(r), GetParam().expected);
}

// The separator depends on the first name alone: without one there is no comma, and without a last
// name the comma still leads, as in ", Susan".
INSTANTIATE_TEST_SUITE_P(Cases, DisplayNameTest,
                         testing::Values(NameCase{"Baker", "Susan", "Baker, Susan"},
                                         NameCase{"Baker", "", "Baker"},
                                         NameCase{"", "Susan", ", Susan"},
                                         NameCase{"", "", ""}));

TEST(DisplayNameTest, TwoFullNamesGive62Characters) {
  UserRecord r = EmptyUser();
  SetUserNames(r, std::string(30, 'L'), std::string(30, 'F'));
  std::string name = ComposeDisplayName(r);
  EXPECT_EQ(name.size(), 62u);
  EXPECT_EQ(name, std::string(30, 'L') + ", " + std::string(30, 'F'));
}

// The comparison is exact: another case, a blank on either side, a longer id and a prefix are all
// different users.
TEST(UserRecordTest, AdministratorIsExactlyAdmin) {
  EXPECT_TRUE(IsAdministratorId("ADMIN"));
  for (const char* other : {"admin", "Admin", "ADMIN ", "ADMINS", " ADMIN", "ADMI", ""})
    EXPECT_FALSE(IsAdministratorId(other)) << other;
}

}  // namespace
