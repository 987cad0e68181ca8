// The login check on a real ADR.DBD: every result over a table of stored and typed
// passwords, the old complemented form and its upgrade, and nothing written on refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "directory.h"
#include "login.h"
#include "password.h"
#include "program_values.h"
#include "recman_create.h"
#include "record_fields.h"
#include "record_store.h"
#include "user_record.h"

namespace {

// The complemented form older workstations wrote.
void StoreLegacy(char (&field)[kPasswordFieldSize], const char* typed) {
  std::memset(field, 0, sizeof field);
  for (size_t i = 0; typed[i] && i < kPasswordMaxLength; ++i)
    field[i] = static_cast<char>(255 - static_cast<unsigned char>(typed[i]));
}

enum class Stored { None, Hashed, Legacy };

class LoginTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "login_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern + "/";
    std::snprintf(programDirectory, sizeof programDirectory, "%s", directory_.c_str());
    std::string error;
    ASSERT_EQ(RecmanCreateFile(DirectoryPath(directory_), DirectoryKeyDefinitions(), error), 0) << error;
    currentUserId[0] = '\0';
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  void AddUser(const char* id, Stored form, const char* password = "") {
    UserRecord user = EmptyUser();
    SetUserId(user, id);
    SetUserNames(user, "Name", "");
    if (form == Stored::Hashed) {
      ASSERT_TRUE(StorePassword(user.password, user.userId, password));
    }
    if (form == Stored::Legacy) StoreLegacy(user.password, password);
    PositionBlock position;
    ASSERT_EQ(RecordOpen(position, DirectoryPath(directory_)), B_OK);
    KeyBuffer key;
    uint16_t length = kDirectoryRecordSize;
    ASSERT_EQ(RecordCall(B_INSERT, position, &user, length, key, kDirectoryKeyRecordNumber), B_OK);
    RecordClose(position);
  }

  UserRecord ReadUser(const char* id) {
    PositionBlock position;
    EXPECT_EQ(RecordOpen(position, DirectoryPath(directory_)), B_OK);
    KeyBuffer key;
    key.SetText(id);
    UserRecord user{};
    uint16_t length = kDirectoryRecordSize;
    EXPECT_EQ(RecordCall(B_GET_EQUAL, position, &user, length, key, kDirectoryKeyUserId), B_OK);
    RecordClose(position);
    return user;
  }

  static LoginFields Fields(const char* id, const char* password, const char* new1 = "",
                            const char* new2 = "") {
    LoginFields f{};
    SetFieldText(f.userId, id);
    SetFieldText(f.password, password);
    SetFieldText(f.newPassword1, new1);
    SetFieldText(f.newPassword2, new2);
    return f;
  }

  std::string directory_;
};

struct LoginCase {
  const char* name;
  Stored stored;
  const char* storedPassword;
  const char* typed;
  const char* new1;
  const char* new2;
  LoginResult expected;
};

class LoginCases : public LoginTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(LoginCases, ResultAndWhatIsStored) {
  const LoginCase& c = GetParam();
  AddUser("ANNA", c.stored, c.storedPassword);
  const UserRecord before = ReadUser("ANNA");

  EXPECT_EQ(CheckLogin(nullptr, Fields("ANNA", c.typed, c.new1, c.new2)), c.expected);

  const UserRecord after = ReadUser("ANNA");
  if (c.expected == LoginAccepted) {
    EXPECT_STREQ(currentUserId, "ANNA");
  } else {
    EXPECT_STREQ(currentUserId, "");
    EXPECT_EQ(std::memcmp(before.password, after.password, kPasswordFieldSize), 0)
        << "a refused login must not change the stored password";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoginCases,
    testing::Values(
        LoginCase{"right", Stored::Hashed, "SECRET", "SECRET", "", "", LoginAccepted},
        LoginCase{"wrongChar", Stored::Hashed, "SECRET", "SECRAT", "", "", LoginWrongPassword},
        LoginCase{"shorterStart", Stored::Hashed, "SECRET", "SECR", "", "", LoginWrongPassword},
        LoginCase{"longer", Stored::Hashed, "SECRET", "SECRETS", "", "", LoginWrongPassword},
        LoginCase{"eighthCharacter", Stored::Hashed, "ABCDEFGH", "ABCDEFGZ", "", "", LoginWrongPassword},
        LoginCase{"missing", Stored::Hashed, "SECRET", "", "", "", LoginPasswordMissing},
        LoginCase{"wrongBeforeNew", Stored::Hashed, "SECRET", "NOPE", "NEW", "NEW", LoginWrongPassword},
        LoginCase{"noneNoNew", Stored::None, "", "ANYTHING", "", "", LoginNoPasswordYet},
        LoginCase{"noneOneNew", Stored::None, "", "", "NEW", "", LoginNewPasswordsDiffer},
        LoginCase{"noneDiffer", Stored::None, "", "", "NEW1", "NEW2", LoginNewPasswordsDiffer},
        LoginCase{"noneSetsNew", Stored::None, "", "IGNORED", "FIRST", "FIRST", LoginAccepted},
        LoginCase{"legacyRight", Stored::Legacy, "OLDPW", "OLDPW", "", "", LoginAccepted},
        LoginCase{"legacyWrong", Stored::Legacy, "OLDPW", "OLDPX", "", "", LoginWrongPassword},
        LoginCase{"legacyShorter", Stored::Legacy, "OLDPW", "OLD", "", "", LoginWrongPassword}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST_F(LoginTest, UnknownUserIdAndAdministratorPrefix) {
  AddUser("ADMIN", Stored::None);
  EXPECT_EQ(CheckLogin(nullptr, Fields("ADMINX", "")), LoginUnknownUser);
  EXPECT_EQ(CheckLogin(nullptr, Fields("ADMI", "")), LoginUnknownUser);
}

TEST_F(LoginTest, FirstPasswordIsStoredHashedAndWorksNextTime) {
  AddUser("BEN", Stored::None);
  ASSERT_EQ(CheckLogin(nullptr, Fields("BEN", "", "HORSE", "HORSE")), LoginAccepted);
  const UserRecord user = ReadUser("BEN");
  EXPECT_EQ(static_cast<unsigned char>(user.password[0]), 0x01);
  EXPECT_EQ(memmem(user.password, sizeof user.password, "HORSE", 5), nullptr);
  EXPECT_EQ(CheckLogin(nullptr, Fields("BEN", "HORSE")), LoginAccepted);
  EXPECT_EQ(CheckLogin(nullptr, Fields("BEN", "HORSF")), LoginWrongPassword);
}

TEST_F(LoginTest, ChangingThePasswordReplacesTheOldOne) {
  AddUser("CARL", Stored::Hashed, "OLD");
  ASSERT_EQ(CheckLogin(nullptr, Fields("CARL", "OLD", "NEW", "NEW")), LoginAccepted);
  EXPECT_EQ(CheckLogin(nullptr, Fields("CARL", "OLD")), LoginWrongPassword);
  EXPECT_EQ(CheckLogin(nullptr, Fields("CARL", "NEW")), LoginAccepted);
}

TEST_F(LoginTest, LegacyPasswordIsRewrittenHashedOnLogin) {
  AddUser("DORA", Stored::Legacy, "KEY");
  ASSERT_EQ(CheckLogin(nullptr, Fields("DORA", "KEY")), LoginAccepted);
  const UserRecord user = ReadUser("DORA");
  EXPECT_EQ(static_cast<unsigned char>(user.password[0]), 0x01);
  EXPECT_EQ(CheckLogin(nullptr, Fields("DORA", "KEY")), LoginAccepted);
}

TEST_F(LoginTest, SameTextGivesDifferentStoredFormsForDifferentUsers) {
  AddUser("EVA", Stored::Hashed, "SAME");
  AddUser("FRED", Stored::Hashed, "SAME");
  EXPECT_NE(std::memcmp(ReadUser("EVA").password, ReadUser("FRED").password, kPasswordFieldSize), 0);
}

TEST_F(LoginTest, OnlyTheFirstEightCharactersCount) {
  AddUser("GUS", Stored::None);
  // The fields hold at most 8 characters; both new passwords cut there are equal.
  ASSERT_EQ(CheckLogin(nullptr, Fields("GUS", "", "ABCDEFGHX", "ABCDEFGHY")), LoginAccepted);
  EXPECT_EQ(CheckLogin(nullptr, Fields("GUS", "ABCDEFGH")), LoginAccepted);
}

}  // namespace
