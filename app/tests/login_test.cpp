// The login check on a real ADR.DBD: every result over a table of stored and typed
// passwords, the older stored forms and their upgrade, and nothing written on refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>

#include "directory.h"
#include "login.h"
#include "password.h"
#include "program_state.h"
#include "recman_cause.h"
#include "recman_create.h"
#include "record_fields.h"
#include "record_store.h"
#include "user_record.h"

namespace {

// The complemented form older workstations wrote.
void StoreLegacy(char (&field)[kPasswordFieldSize], const char* typed) {
  // The field is cleared first because the loop writes one byte per typed character; after "OLD"
  // the bytes from index 3 on stay zero.
  std::memset(field, 0, sizeof field);
  // Stops at the end of the text or at kPasswordMaxLength, whichever comes first. Each byte is 255
  // minus the character: 'O' is 79 and is stored as 176.
  for (size_t i = 0; typed[i] && i < kPasswordMaxLength; ++i)
    field[i] = static_cast<char>(255 - static_cast<unsigned char>(typed[i]));
}

// Fields of the older hashed form, as workstations before the office value wrote them.
struct OlderField {
  const char* userId;
  const char* password;
  const char* field;
};
// These bytes are given ready-made, since nothing in this test computes the older form. A case
// with another user id or password needs its own row here. The ADMIN row is also read by its
// index, 2, so the order matters.
constexpr OlderField kOlderFields[] = {
    {"ANNA", "OLDPW", "\x01\xFA\x00\xE5\xB8\xE7\x1E\x71\x88"},
    {"DORA", "KEY", "\x01\x66\xCA\x45\x7E\xEA\xA2\xBA\x15"},
    {"ADMIN", "SECRET", "\x01\xED\x5D\x52\x65\xDD\xC7\x1D\xBE"},
};

// Finds the row whose user id and password both match. Without one it returns false and leaves the
// field untouched, which AddUser turns into a test failure.
bool StoreOlder(char (&field)[kPasswordFieldSize], const char* userId, const char* typed) {
  for (const OlderField& older : kOlderFields) {
    if (std::strcmp(older.userId, userId) == 0 && std::strcmp(older.password, typed) == 0) {
      // Copied by size and not as a string, because the bytes may include a zero.
      std::memcpy(field, older.field, kPasswordFieldSize);
      return true;
    }
  }
  return false;
}

// Chooses what AddUser puts in the password field; None leaves it as EmptyUser made it.
enum class Stored { None, Hashed, Legacy, OlderHash };

// Gives each test its own temporary directory with a new, empty ADR.DBD. Tests put a record in
// with AddUser, run CheckLogin, then look at the record again with ReadUser. The login check
// shares the global app with the fixture, which is why SetUp prepares it.
class LoginTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a buffer it may write to; afterwards
    // pattern holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "login_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The slash belongs to the value: file names are appended to directory_ with nothing between.
    directory_ = pattern + "/";
    // CheckLogin is passed no directory, so the path is set in app.
    std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", directory_.c_str());
    std::string error;
    ASSERT_EQ(RecmanCreateFile(DirectoryPath(directory_), DirectoryKeyDefinitions(), error), 0) << error;
    // app outlives a single test. An id left by an earlier accepted login would break the cases
    // that expect an empty one after a refusal.
    app.currentUserId[0] = '\0';
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Inserts the record straight through the record store, so the password field holds exactly the
  // wanted form before any login touches it. A failed ASSERT here leaves only this helper; the
  // calling test goes on.
  void AddUser(const char* id, Stored form, const char* password = "") {
    UserRecord user = EmptyUser();
    SetUserId(user, id);
    SetUserNames(user, "Name", "");
    if (form == Stored::Hashed) {
      OfficeValue office;
      // With true the value is made if it is missing, so adding a Hashed user already creates the
      // office value. The other forms leave the directory without one.
      ASSERT_EQ(LoadOfficeValue(directory_, true, office), B_OK);
      // The hash depends on the user id, so it is made with the id as the record holds it.
      ASSERT_TRUE(StorePassword(user.password, office, user.userId, password));
    }
    if (form == Stored::Legacy) StoreLegacy(user.password, password);
    if (form == Stored::OlderHash) {
      ASSERT_TRUE(StoreOlder(user.password, user.userId, password)) << id;
    }
    PositionBlock position;
    ASSERT_EQ(RecordOpen(position, DirectoryPath(directory_)), B_OK);
    KeyBuffer key;
    uint16_t length = kDirectoryRecordSize;
    ASSERT_EQ(RecordCall(B_INSERT, position, &user, length, key, kDirectoryKeyRecordNumber), B_OK);
    RecordClose(position);
  }

  // Uses EXPECT throughout because ASSERT cannot be used in a function that returns a value. The
  // record starts zeroed, so a failed read does not hand back random bytes.
  UserRecord ReadUser(const char* id) {
    PositionBlock position;
    EXPECT_EQ(RecordOpen(position, DirectoryPath(directory_)), B_OK);
    KeyBuffer key;
    // The key carries the id to look for, and kDirectoryKeyUserId selects the index that is
    // searched.
    key.SetText(id);
    UserRecord user{};
    uint16_t length = kDirectoryRecordSize;
    EXPECT_EQ(RecordCall(B_GET_EQUAL, position, &user, length, key, kDirectoryKeyUserId), B_OK);
    RecordClose(position);
    return user;
  }

  // Without the last two arguments both new passwords are empty, which means a plain login with no
  // change of password.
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

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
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
  // The id is fixed, so the only password an OlderHash row can have is OLDPW, the one kOlderFields
  // lists for ANNA.
  AddUser("ANNA", c.stored, c.storedPassword);
  const UserRecord before = ReadUser("ANNA");

  EXPECT_EQ(CheckLogin(nullptr, Fields("ANNA", c.typed, c.new1, c.new2)), c.expected);

  const UserRecord after = ReadUser("ANNA");
  // The password field is not compared here, because an accepted login may rewrite it: for a new
  // password, or to replace an older form.
  if (c.expected == LoginAccepted) {
    EXPECT_STREQ(app.currentUserId, "ANNA");
  } else {
    EXPECT_STREQ(app.currentUserId, "");
    EXPECT_EQ(std::memcmp(before.password, after.password, kPasswordFieldSize), 0)
        << "a refused login must not change the stored password";
  }
}

// The rows also fix which check comes first. In wrongBeforeNew the two new passwords agree, yet
// the wrong current one decides. In noneSetsNew the typed password is ignored because nothing is
// stored to compare it with. Near misses differ in one character or in length, so a comparison
// that stops early would be noticed.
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
        LoginCase{"legacyShorter", Stored::Legacy, "OLDPW", "OLD", "", "", LoginWrongPassword},
        LoginCase{"olderRight", Stored::OlderHash, "OLDPW", "OLDPW", "", "", LoginAccepted},
        LoginCase{"olderWrong", Stored::OlderHash, "OLDPW", "OLDPX", "", "", LoginWrongPassword},
        LoginCase{"olderNew", Stored::OlderHash, "OLDPW", "OLDPW", "NEW", "NEW", LoginAccepted}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// Ids one character longer and one shorter than a stored one must both be unknown. ADMIN has no
// password, so a match on part of the id would give another result than LoginUnknownUser.
TEST_F(LoginTest, UnknownUserIdAndAdministratorPrefix) {
  AddUser("ADMIN", Stored::None);
  EXPECT_EQ(CheckLogin(nullptr, Fields("ADMINX", "")), LoginUnknownUser);
  EXPECT_EQ(CheckLogin(nullptr, Fields("ADMI", "")), LoginUnknownUser);
}

TEST_F(LoginTest, FirstPasswordIsStoredHashedAndWorksNextTime) {
  AddUser("BEN", Stored::None);
  ASSERT_EQ(CheckLogin(nullptr, Fields("BEN", "", "HORSE", "HORSE")), LoginAccepted);
  const UserRecord user = ReadUser("BEN");
  EXPECT_EQ(StoredPasswordForm(user.password), PasswordForm::Current);
  // memmem searches the whole field, where a string search would stop at the first zero byte.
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

// For Stored::OlderHash the user id and password must be a pair listed in kOlderFields.
struct UpgradeCase {
  const char* name;
  Stored stored;
  const char* userId;
  const char* password;
  PasswordForm before;
};

class LoginUpgrade : public LoginTest, public testing::WithParamInterface<UpgradeCase> {};

// Every stored form is accepted; what is left is the current form, which the same password
// opens again and a wrong one does not.
TEST_P(LoginUpgrade, OlderFormsAreRewrittenInTheCurrentOne) {
  const UpgradeCase& c = GetParam();
  AddUser(c.userId, c.stored, c.password);
  const UserRecord before = ReadUser(c.userId);
  // Makes sure the row really starts in the form it names; otherwise the upgrade would pass
  // without being tested.
  ASSERT_EQ(StoredPasswordForm(before.password), c.before);
  ASSERT_EQ(CheckLogin(nullptr, Fields(c.userId, c.password)), LoginAccepted);
  const UserRecord after = ReadUser(c.userId);
  EXPECT_EQ(StoredPasswordForm(after.password), PasswordForm::Current);
  // A field already in the current form must stay the same byte for byte: a plain login does not
  // store it again.
  if (c.before == PasswordForm::Current) {
    EXPECT_EQ(std::memcmp(before.password, after.password, kPasswordFieldSize), 0);
  }
  OfficeValue office;
  // With false nothing is created, so the value must already be there. For the older forms AddUser
  // made none, which leaves the login above as its maker.
  ASSERT_EQ(LoadOfficeValue(directory_, false, office), B_OK);
  EXPECT_EQ(MatchPassword(after.password, &office, c.userId, c.password), PasswordMatch::Current);
  // This second login works on the rewritten field, no longer on the form the row began with.
  EXPECT_EQ(CheckLogin(nullptr, Fields(c.userId, c.password)), LoginAccepted);
  EXPECT_EQ(CheckLogin(nullptr, Fields(c.userId, "WRONG")), LoginWrongPassword);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LoginUpgrade,
    testing::Values(UpgradeCase{"current", Stored::Hashed, "EMIL", "NOW", PasswordForm::Current},
                    UpgradeCase{"olderHash", Stored::OlderHash, "DORA", "KEY", PasswordForm::OlderHash},
                    UpgradeCase{"olderAdmin", Stored::OlderHash, "ADMIN", "SECRET", PasswordForm::OlderHash},
                    UpgradeCase{"complemented", Stored::Legacy, "FRIDA", "OLD", PasswordForm::Complemented}),
    [](const testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.name); });

TEST_F(LoginTest, TheOfficeValueIsMadeOnceAndKeptReadOnly) {
  OfficeValue none;
  // Asked without leave to create, a new directory reports the value as missing. The call must
  // come before anything stores a password.
  EXPECT_EQ(LoadOfficeValue(directory_, false, none), B_FILE_NOT_FOUND);
  AddUser("GERD", Stored::None);
  ASSERT_EQ(CheckLogin(nullptr, Fields("GERD", "", "PW", "PW")), LoginAccepted);
  const std::string path = directory_ + kOfficeValueFile;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0) << "the first stored password makes the value";
  // The mask drops the file type bits from st_mode and leaves the permissions: readable by all,
  // writable by none.
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  OfficeValue first, second;
  ASSERT_EQ(LoadOfficeValue(directory_, true, first), B_OK);
  // Leave to create must not replace a value that exists, so both loads return the same bytes.
  ASSERT_EQ(LoadOfficeValue(directory_, true, second), B_OK);
  EXPECT_EQ(std::memcmp(first.bytes, second.bytes, sizeof first.bytes), 0);
  // Nothing is left of the temporary file it was written under.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory_)) ++entries;
  EXPECT_EQ(entries, 3) << "ADR.DBD, the value and its fingerprint";
}

// The box under a failure to read the value names what is wrong with its file: missing,
// or not a file (a directory in its place).
TEST_F(LoginTest, AnOfficeValueNotReadNamesItsCause) {
  const std::string path = directory_ + kOfficeValueFile;
  OfficeValue value;
  EXPECT_EQ(LoadOfficeValue(directory_, false, value), B_FILE_NOT_FOUND);
  // The cause is fetched right after the failing call and kept as a copy, before the next call can
  // set another.
  RecmanCauseInfo missing = RecmanLastCause();
  EXPECT_EQ(missing.cause, RecmanCause::OfficeValueMissing);
  EXPECT_EQ(missing.detail, path);
  EXPECT_EQ(missing.status, B_FILE_NOT_FOUND);
  // The load above was not allowed to create, so the name is still free for a directory.
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  const int16_t status = LoadOfficeValue(directory_, true, value);
  EXPECT_NE(status, B_OK);
  RecmanCauseInfo notAFile = RecmanLastCause();
  EXPECT_EQ(notAFile.cause, RecmanCause::OfficeValueNotAFile);
  EXPECT_EQ(notAFile.status, status);
  // The directory has to go before the next load can make a real value under the same name.
  rmdir(path.c_str());
  // A value of another office (its fingerprint is not this office's), and one damaged.
  ASSERT_EQ(LoadOfficeValue(directory_, true, value), B_OK);
  // The first content is well formed, 64 hex digits and a newline, but does not fit the
  // fingerprint. The second is no value at all. Both give the same status, so only the cause tells
  // them apart.
  const struct {
    const char* content;
    RecmanCause cause;
  } replaced[] = {
      {"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n", RecmanCause::OfficeValueForeign},
      {"not a value\n", RecmanCause::OfficeValueDamaged},
  };
  for (const auto& r : replaced) {
    // The value's file is read-only, so it is removed and written anew instead of being opened for
    // writing.
    ASSERT_EQ(unlink(path.c_str()), 0);
    std::ofstream(path) << r.content;
    EXPECT_EQ(LoadOfficeValue(directory_, true, value), B_NOT_A_RECORD_FILE) << r.content;
    const RecmanCauseInfo why = RecmanLastCause();
    EXPECT_EQ(why.cause, r.cause) << r.content;
    EXPECT_EQ(why.detail, path);
    EXPECT_EQ(why.status, B_NOT_A_RECORD_FILE);
  }
}

TEST_F(LoginTest, TheSamePasswordIsStoredDifferentlyInEveryOffice) {
  OfficeValue a{}, b{};
  // The two values differ in a single byte, which must be enough to change the stored form.
  b.bytes[31] = 1;
  char inA[kPasswordFieldSize], inB[kPasswordFieldSize];
  ASSERT_TRUE(StorePassword(inA, a, "ADMIN", "SECRET"));
  ASSERT_TRUE(StorePassword(inB, b, "ADMIN", "SECRET"));
  EXPECT_NE(std::memcmp(inA, inB, kPasswordFieldSize), 0);
  // Index 2 is the row for ADMIN and SECRET, the same pair as here, so only the form differs.
  EXPECT_NE(std::memcmp(inA, kOlderFields[2].field, kPasswordFieldSize), 0);
  EXPECT_EQ(MatchPassword(inA, &a, "ADMIN", "SECRET"), PasswordMatch::Current);
  EXPECT_EQ(MatchPassword(inA, &b, "ADMIN", "SECRET"), PasswordMatch::NoMatch);
  // Without an office value a field in the current form matches nothing, not even the right
  // password.
  EXPECT_EQ(MatchPassword(inA, nullptr, "ADMIN", "SECRET"), PasswordMatch::NoMatch);
}

// Workstations that make the value at the same moment all end with the one that won.
TEST_F(LoginTest, WorkstationsMakingTheValueAtOnceAgreeOnIt) {
  constexpr int kWorkstations = 8;
  int pipes[kWorkstations][2];
  pid_t children[kWorkstations];
  for (int i = 0; i < kWorkstations; ++i) {
    ASSERT_EQ(pipe(pipes[i]), 0);
    children[i] = fork();
    if (children[i] == 0) {
      OfficeValue value;
      const bool made = LoadOfficeValue(directory_, true, value) == B_OK;
      // The result is dropped on purpose: a short or failed write shows up in the parent as a
      // wrong read length.
      if (made) (void)!write(pipes[i][1], value.bytes, sizeof value.bytes);
      // _exit ends the child at once, so it neither goes on with the test run nor removes the
      // shared directory in TearDown.
      _exit(made ? 0 : 1);
    }
    // The parent gives up its writing end, so a child that ends without writing gives a read of 0
    // bytes instead of a wait without end.
    close(pipes[i][1]);
  }
  OfficeValue first{};
  for (int i = 0; i < kWorkstations; ++i) {
    OfficeValue got{};
    EXPECT_EQ(read(pipes[i][0], got.bytes, sizeof got.bytes), ssize_t(sizeof got.bytes)) << i;
    close(pipes[i][0]);
    int status = 0;
    waitpid(children[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << i;
    // The first child's value is the yardstick for the others; which child won does not matter.
    if (i == 0) first = got;
    EXPECT_EQ(std::memcmp(got.bytes, first.bytes, sizeof got.bytes), 0) << i;
  }
  // Loaded without leave to create: the file itself must hold what the children were given.
  OfficeValue stored;
  ASSERT_EQ(LoadOfficeValue(directory_, false, stored), B_OK);
  EXPECT_EQ(std::memcmp(stored.bytes, first.bytes, sizeof first.bytes), 0);
}

struct DamagedValueCase {
  const char* name;
  std::string content;
};

class OfficeValueDamaged : public LoginTest, public testing::WithParamInterface<DamagedValueCase> {};

TEST_P(OfficeValueDamaged, IsReportedAndNeverReplaced) {
  const std::string path = directory_ + kOfficeValueFile;
  { std::ofstream(path, std::ios::binary) << GetParam().content; }
  OfficeValue value;
  // Creating is allowed here, yet a damaged file counts as present and is reported, not made
  // again.
  EXPECT_EQ(LoadOfficeValue(directory_, true, value), B_NOT_A_RECORD_FILE);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), GetParam().content);
}

// A well-formed value is 64 hex digits, with one newline accepted after them. The rows miss this
// by one step each: 63 or 65 digits, a g as the 64th, or a second newline.
INSTANTIATE_TEST_SUITE_P(
    Contents, OfficeValueDamaged,
    testing::Values(DamagedValueCase{"empty", ""}, DamagedValueCase{"short", std::string(63, 'a')},
                    DamagedValueCase{"long", std::string(65, 'a')},
                    DamagedValueCase{"notHex", std::string(63, 'a') + "g\n"},
                    DamagedValueCase{"twoLines", std::string(64, 'a') + "\n\n"}),
    [](const testing::TestParamInfo<DamagedValueCase>& info) { return std::string(info.param.name); });

TEST_F(LoginTest, SameTextGivesDifferentStoredFormsForDifferentUsers) {
  AddUser("EVA", Stored::Hashed, "SAME");
  AddUser("FRED", Stored::Hashed, "SAME");
  // Both records are temporaries that live until the end of the whole expression, so the pointers
  // stay valid during memcmp.
  EXPECT_NE(std::memcmp(ReadUser("EVA").password, ReadUser("FRED").password, kPasswordFieldSize), 0);
}

TEST_F(LoginTest, OnlyTheFirstEightCharactersCount) {
  AddUser("GUS", Stored::None);
  // The fields hold at most 8 characters; both new passwords cut there are equal.
  ASSERT_EQ(CheckLogin(nullptr, Fields("GUS", "", "ABCDEFGHX", "ABCDEFGHY")), LoginAccepted);
  // The user set ABCDEFGHX, but its first eight characters alone open the login.
  EXPECT_EQ(CheckLogin(nullptr, Fields("GUS", "ABCDEFGH")), LoginAccepted);
}

}  // namespace
