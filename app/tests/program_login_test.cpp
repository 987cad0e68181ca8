// The real program on a real program directory: start-up and the login.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_harness.h"

namespace {

using Lines = std::vector<std::string>;

// True once the TAVENL window is in the listing, which the refused cases below never reach. The
// line found lives in a temporary listing, so the pointer is compared with null here and must not
// be returned.
bool MainWindowOpen(DrivenProgram& program) {
  return FindWindowLine(ParseWindows(program.Send("windows")), "TAVENL") != nullptr;
}

// Reads one word out of the text that the admin command "users" prints: the word after the
// user-id. The blanks on both sides of the id keep it from matching inside a longer word. For "
// BAKER  set" the id is found at 0, the search goes on from 0 + 5 + 2 = 7, and the result is
// "set". A user who is not listed gives an empty string.
std::string PasswordColumn(const ProgramDirectory& dir, const std::string& user) {
  const std::string listing = dir.Admin("users");
  const size_t at = listing.find(" " + user + " ");
  if (at == std::string::npos) return "";
  const size_t start = listing.find_first_not_of(' ', at + user.size() + 2);
  return listing.substr(start, listing.find(' ', start) - start);
}

// BAKER starts without a password, so the first login leaves the password field empty and gives
// the new one twice. The second login types it in capitals, which shows that the lower-case entry
// was taken as capitals.
TEST(ProgramLogin, FirstLoginSetsAPasswordThatWorksNextTime) {
  ProgramDirectory dir;
  {
    // The inner block destroys the first program before the directory is read and a second program
    // is started on it.
    DrivenProgram program(dir);
    TypeLogin(program, "baker", "", "horse", "horse");  // lower case arrives in capitals
    ASSERT_TRUE(MainWindowOpen(program));
    program.Send("quit");
    EXPECT_EQ(program.Finish(), 0);
  }
  EXPECT_EQ(PasswordColumn(dir, "BAKER"), "set");
  DrivenProgram again(dir);
  TypeLogin(again, "BAKER", "HORSE");
  EXPECT_TRUE(MainWindowOpen(again));
}

// The office value lost after a password was set, as the tools advise: repair makes no new
// one, the value from the backup lets the real login in again; without it, a new value
// clears the password and the next login sets one.
TEST(ProgramLogin, ALostOfficeValueComesBackFromTheBackupOrAnewAsTheToolsSay) {
  ProgramDirectory dir;
  {
    DrivenProgram program(dir);
    TypeLogin(program, "BAKER", "", "HORSE", "HORSE");
    ASSERT_TRUE(MainWindowOpen(program));
  }
  const std::string backup = dir.path() + "backup";
  ASSERT_NE(dir.Admin("backup", backup).find("backup of"), std::string::npos);
  for (const bool fromBackup : {true, false}) {
    SCOPED_TRACE(fromBackup ? "from the backup" : "anew");
    dir.RemoveFile("TAVENL.SLT");
    const std::string said = dir.Admin("check");
    EXPECT_NE(said.find("the passwords of BAKER were stored"), std::string::npos) << said;
    {
      DrivenProgram locked(dir);
      TypeLogin(locked, "BAKER", "HORSE");
      EXPECT_FALSE(MainWindowOpen(locked));
    }
    EXPECT_NE(dir.Admin("repair").find("not made anew"), std::string::npos);
    if (fromBackup) {
      std::filesystem::copy_file(backup + "/TAVENL.SLT", dir.path() + "TAVENL.SLT");
      DrivenProgram program(dir);
      TypeLogin(program, "BAKER", "HORSE");
      EXPECT_TRUE(MainWindowOpen(program));
    } else {
      EXPECT_NE(dir.Admin("repair --new-office-value").find("cleared the password of BAKER"), std::string::npos);
      DrivenProgram program(dir);
      TypeLogin(program, "BAKER", "", "FRESH", "FRESH");
      EXPECT_TRUE(MainWindowOpen(program));
    }
    EXPECT_NE(dir.Admin("check").find(" 0 errors, 0 warnings"), std::string::npos) << dir.Admin("check");
  }
}

// One refused login: what is typed into the four fields, the box that must answer it, and the
// field that must have the focus once the box is closed. The name becomes the last part of the
// test's name.
struct RefusedCase {
  const char* name;
  const char* user;
  const char* password;
  const char* new1;
  const char* new2;
  const char* caption;
  const char* message;
  int focusField;  // the edit that takes the next typed letter
};

class ProgramLoginRefused : public testing::TestWithParam<RefusedCase> {};

// NGUYEN is first given the password LOTUS by a real login, because the wrong and missing password
// cases need a user who has one. BAKER is left without a password for the case that needs that.
TEST_P(ProgramLoginRefused, MessageAndFocus) {
  const RefusedCase& c = GetParam();
  ProgramDirectory dir;
  {
    DrivenProgram setup(dir);
    TypeLogin(setup, "NGUYEN", "", "LOTUS", "LOTUS");
    ASSERT_TRUE(MainWindowOpen(setup));
  }
  DrivenProgram program(dir);
  TypeLogin(program, c.user, c.password, c.new1, c.new2);
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  // The caption picks out the message box, since the login dialog has the same class #32770. The
  // text is then looked up on its own, and its parent must be this box.
  const WindowLine* box = FindWindowLine(windows, "#32770", c.caption);
  ASSERT_NE(box, nullptr) << "no message box";
  const WindowLine* text = FindWindowLine(windows, "STATIC", c.message);
  ASSERT_NE(text, nullptr) << "expected the message " << c.message;
  EXPECT_EQ(text->parent, box->handle);

  // The box goes; the dialog stays with every field as typed, and the focus is on the
  // field named for the message.
  const std::vector<WindowLine> before = ParseWindows(program.SendAll({"key Enter", "windows"}));
  const WindowLine* login = FindWindowLine(before, "#32770", "Login TavenNote");
  ASSERT_NE(login, nullptr);
  // One typed letter finds the focus: the field whose text differs between the two listings is the
  // one that received the Q.
  const std::vector<WindowLine> after = ParseWindows(program.SendAll({"type Q", "windows"}));
  // The loop relies on the four field ids being consecutive, from the user-id to the second new
  // password.
  for (int id = IDC_LOGIN_USER_ID; id <= IDC_LOGIN_NEW_PASSWORD2; ++id) {
    const WindowLine* was = FindChild(before, login->handle, id);
    const WindowLine* now = FindChild(after, login->handle, id);
    ASSERT_TRUE(was && now);
    // Compares two truth values, so it fails both when the expected field did not change and when
    // another field did.
    EXPECT_EQ(was->text != now->text, id == c.focusField) << "field " << id;
  }
  EXPECT_EQ(FindWindowLine(after, "TAVENL"), nullptr);
}

// Each row has one reason for refusal. LOTOS is one letter off the stored LOTUS, and the row with
// two different new passwords gives the right old one, so the old password cannot be what is
// refused. The caption for an empty user-id differs from that of the other rows. The two escaped
// bytes in the last message are the UTF-8 form of an acute accent.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramLoginRefused,
    testing::Values(
        RefusedCase{"emptyUserId", "", "", "", "", "TavenMail Light", "Please enter your user-id", IDC_LOGIN_USER_ID},
        RefusedCase{"unknownUser", "NOBODY", "", "", "", "TavenMail", "Unknown user-id", IDC_LOGIN_USER_ID},
        RefusedCase{"wrongPassword", "NGUYEN", "LOTOS", "", "", "TavenMail", "Wrong password", IDC_LOGIN_PASSWORD},
        RefusedCase{"passwordMissing", "NGUYEN", "", "", "", "TavenMail", "Please enter password.", IDC_LOGIN_PASSWORD},
        RefusedCase{"newPasswordsDiffer", "NGUYEN", "LOTUS", "ONE", "TWO", "TavenMail",
                    "The two new passwords are not equal!", IDC_LOGIN_NEW_PASSWORD1},
        RefusedCase{"noPasswordYet", "BAKER", "", "", "", "TavenMail",
                    "You don\xC2\xB4t have a password yet. Please enter new password.", IDC_LOGIN_NEW_PASSWORD1}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ADR.DBD's rows as SQLite holds them: record id and data, below the record manager.
std::vector<std::pair<sqlite3_int64, std::string>> RawUsers(const ProgramDirectory& dir) {
  std::vector<std::pair<sqlite3_int64, std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open((dir.path() + "ADR.DBD").c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, data FROM records", -1, &select, nullptr) == SQLITE_OK) {
      while (sqlite3_step(select) == SQLITE_ROW) {
        // SQLite's pointer to the blob holds until the next step, so the bytes are copied into a
        // string at once. The length is passed along because the data contains zero bytes.
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(select, 1));
        rows.emplace_back(sqlite3_column_int64(select, 0),
                          std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(select, 1))));
      }
    }
    // Finalizing comes before closing, as SQLite refuses to close a connection that still has a
    // statement. A null statement, left by a failed prepare, is accepted.
    sqlite3_finalize(select);
  }
  // Also reached when opening failed, since sqlite3_open can hand out a connection even then and
  // it has to be released.
  sqlite3_close(db);
  return rows;
}

// Writes `data` as record `id` of ADR.DBD, its key columns left as they were, as a database
// tool in the hands of an office user would.
bool WriteRawUser(const ProgramDirectory& dir, sqlite3_int64 id, const std::string& data) {
  sqlite3* db = nullptr;
  sqlite3_stmt* update = nullptr;
  // The second step runs only if the first succeeded, and both pointers start as null, so the
  // clean-up at the end is the same for every outcome.
  bool done = sqlite3_open((dir.path() + "ADR.DBD").c_str(), &db) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "UPDATE records SET data = ? WHERE id = ?", -1, &update,
                                 nullptr) == SQLITE_OK;
  if (done) {
    sqlite3_bind_blob(update, 1, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 2, id);
    // SQLITE_DONE says that the statement ran, not that a row had this id. ChangeRawUser passes an
    // id it has just read.
    done = sqlite3_step(update) == SQLITE_DONE;
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
  return done;
}

// Changes `victim`'s record with `change`; the record's id, or -1.
template <class Change>
sqlite3_int64 ChangeRawUser(const ProgramDirectory& dir, const std::string& victim, Change change) {
  // The pair is taken by value, so `change` edits a copy and the file is touched first by
  // WriteRawUser.
  for (auto [id, data] : RawUsers(dir)) {
    // A user record is 128 bytes long with the user-id as a zero-terminated string at offset 4.
    // Records of another length are passed over before that offset is read.
    if (data.size() != 128 || std::strcmp(data.c_str() + 4, victim.c_str()) != 0) continue;
    change(data);
    return WriteRawUser(dir, id, data) ? id : -1;
  }
  return -1;
}

// The user-id takes the nine bytes 4 to 12. They are cleared first so that nothing of a longer old
// id remains: ADMIN fills five and leaves four zeros. A `userId` of up to eight characters keeps
// its closing zero, and the record keeps its 128 bytes.
sqlite3_int64 WriteUserIdIntoData(const ProgramDirectory& dir, const std::string& victim,
                                  const std::string& userId) {
  return ChangeRawUser(dir, victim, [&](std::string& data) {
    data.replace(4, 9, std::string(9, '\0'));
    data.replace(4, userId.size(), userId);
  });
}

// A value that is not this office's, or one damaged, refuses the login with a box that says
// so on its second line; nothing is written.
TEST(ProgramLogin, AnOfficeValueOfAnotherOfficeOrDamagedIsNamedInTheBox) {
  const struct {
    const char* content;
    const char* cause;
  } cases[] = {
      {"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n",
       "is not the one this office's passwords were made with: the administrator runs tavenadm check."},
      {"not a value\n", "is damaged: the administrator runs tavenadm check."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    ProgramDirectory dir;
    {
      DrivenProgram setup(dir);
      TypeLogin(setup, "BAKER", "", "HORSE", "HORSE");
      ASSERT_TRUE(MainWindowOpen(setup));
    }
    dir.RemoveFile("TAVENL.SLT");
    std::ofstream(dir.path() + "TAVENL.SLT") << c.content;
    const auto before = RawUsers(dir);
    DrivenProgram program(dir);
    TypeLogin(program, "BAKER", "HORSE");
    const std::string box = TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light");
    EXPECT_EQ(box, "Read error in address-database. RC = 30\nThe office value " + dir.path() +
                       "TAVENL.SLT " + c.cause);
    EXPECT_EQ(FindWindowLine(ParseWindows(program.Send("windows")), "TAVENL"), nullptr);
    program.Send("key Enter");
    EXPECT_EQ(program.Finish(), 0);
    EXPECT_EQ(RawUsers(dir), before);
  }
}

TEST(ProgramLogin, ARecordThatCallsItselfAdminIsRefusedAsDamage) {
  ProgramDirectory dir;
  const sqlite3_int64 damaged = WriteUserIdIntoData(dir, "BAKER", "ADMIN");
  ASSERT_NE(damaged, -1);
  // Taken after the damage was done, so the comparison at the end shows what the program itself
  // wrote.
  const auto before = RawUsers(dir);
  DrivenProgram program(dir);
  // New passwords are typed as well: a login that went through would have to store them, and the
  // final comparison would show it.
  TypeLogin(program, "BAKER", "", "PW", "PW");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  EXPECT_NE(FindWindowLine(windows, "#32770", "TavenMail Light"), nullptr);
  EXPECT_NE(FindWindowLine(windows, "STATIC", "Read error in address-database. RC = 30"), nullptr);
  EXPECT_EQ(FindWindowLine(windows, "TAVENL"), nullptr) << "no main window, no address book";
  // The box ends the login and with it the program; no record was written.
  program.Send("key Enter");
  EXPECT_EQ(program.Finish(), 0);
  EXPECT_EQ(RawUsers(dir), before);
}

// A directory from before the office value, with a password of the older hashed form:
// the login makes the value, renews the password in the current form, and check sees it.
TEST(ProgramLogin, AnOlderDirectoryGetsItsValueAndRenewedPasswordsAtLogin) {
  ProgramDirectory dir;
  dir.RemoveFile("TAVENL.SLT");
  dir.RemoveFile("TAVENL.SLF");
  // BAKER's password "KEY" as workstations before the office value stored it.
  ASSERT_NE(ChangeRawUser(dir, "BAKER",
                          [](std::string& data) {
                            data.replace(13, 9, std::string("\x01\xF3\xD2\xD2\x15\x0A\x49\x54\x3C", 9));
                          }),
            -1);
  const std::string before = dir.Admin("check");
  EXPECT_NE(before.find("(BAKER) has a password of an older form"), std::string::npos) << before;
  EXPECT_NE(before.find("tavenadm repair makes it"), std::string::npos) << before;
  {
    DrivenProgram program(dir);
    TypeLogin(program, "BAKER", "KEY");
    ASSERT_TRUE(MainWindowOpen(program));
  }
  const std::string after = dir.Admin("check");
  EXPECT_EQ(after.find("older form"), std::string::npos) << after;
  EXPECT_EQ(after.find("TAVENL.SLT"), std::string::npos) << after;
  DrivenProgram again(dir);
  TypeLogin(again, "BAKER", "KEY");
  EXPECT_TRUE(MainWindowOpen(again));
}

TEST(ProgramLogin, CancelEndsTheProgramAndWritesNothing) {
  ProgramDirectory dir;
  const std::string users = dir.Admin("users");
  DrivenProgram program(dir);
  // The keys fill in the user-id and both new passwords, so the dialog holds a complete first
  // login when Escape drops it. The user listing shows whether a password is set and must read the
  // same afterwards.
  program.SendAll({"type BAKER", "key Tab", "key Tab", "type NEWPW", "key Tab", "type NEWPW",
                   "key Escape"});
  EXPECT_EQ(program.Finish(), 0);
  EXPECT_EQ(dir.Admin("users"), users);
}

TEST(ProgramStart, WithoutIniTheGermanLibraryIsUsed) {
  ProgramDirectory dir(true, "");
  DrivenProgram program(dir);
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  EXPECT_NE(FindWindowLine(windows, "#32770", "Anmeldung TavenNote"), nullptr);
}

// ENGLISH cut to three letters is ENG, and the login dialog then has its English caption.
TEST(ProgramStart, OnlyThreeLettersOfTheLanguageCount) {
  ProgramDirectory dir(true, "ENGLISH");
  DrivenProgram program(dir);
  EXPECT_NE(FindWindowLine(ParseWindows(program.Send("windows")), "#32770", "Login TavenNote"),
            nullptr);
}

TEST(ProgramStart, AMissingLibraryIsReportedAndEndsTheProgram) {
  ProgramDirectory dir(true, "FRA");
  DrivenProgram program(dir);
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  EXPECT_NE(FindWindowLine(windows, "#32770", "TavenMail Light"), nullptr);
  EXPECT_NE(FindWindowLine(windows, "STATIC", "Can't Load Resource-Library"), nullptr);
  // No "quit" is sent: closing the box has to end the program, with exit code 0.
  program.Send("key Enter");
  EXPECT_EQ(program.Finish(), 0);
}

TEST(ProgramStart, ASecondStartHandsOverToTheFirstWithoutALogin) {
  ProgramDirectory dir;
  // Both copies get the same session name, and the process id in it keeps test processes that run
  // at the same time apart.
  const std::string session = "handover-" + std::to_string(getpid());
  DrivenProgram first(dir, session);
  TypeLogin(first, "BAKER", "", "PW", "PW");
  const std::vector<WindowLine> before = ParseWindows(first.Send("windows"));
  const WindowLine* main = FindWindowLine(before, "TAVENL");
  ASSERT_NE(main, nullptr);
  const WindowLine shown = *main;
  // Minimised (WM_SYSCOMMAND, SC_MINIMIZE): the second start must restore it. A driven copy
  // answers another copy from its state at its last turn of running, hence the wait.
  first.SendAll({"send " + shown.handle + " 274 61472 0", "wait 10"});
  const std::vector<WindowLine> minimised = ParseWindows(first.Send("windows"));
  const WindowLine* icon = FindWindowLine(minimised, "TAVENL");
  ASSERT_NE(icon, nullptr);
  // Without a changed width here, the comparison at the end would hold even if the second start
  // had restored nothing.
  ASSERT_NE(icon->right - icon->left, shown.right - shown.left) << "not minimised";

  DrivenProgram second(dir, session);
  const std::vector<std::string> lines = second.Send("windows");
  EXPECT_EQ(FindWindowLine(ParseWindows(lines), "#32770", "Login TavenNote"), nullptr) << "no login";
  // The second copy ends by itself, without a key or a "quit".
  EXPECT_EQ(second.Finish(), 0);

  // A driven copy carries out the request when it next runs.
  first.Send("wait 10");
  const std::vector<WindowLine> after = ParseWindows(first.Send("windows"));
  const WindowLine* restored = FindWindowLine(after, "TAVENL");
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->left, shown.left);
  EXPECT_EQ(restored->right, shown.right);
  EXPECT_EQ(restored->bottom, shown.bottom);
}

// A first copy that cannot show its window, stopped (SIGSTOP) or still at its login: a
// second start says that a copy runs, within a bounded wait, and starts no second copy.
TEST(ProgramStart, ASecondStartWhileTheFirstIsStoppedOrAtItsLoginSaysACopyRuns) {
  ProgramDirectory dir;
  const std::string session = "stopped-" + std::to_string(getpid());
  DrivenProgram first(dir, session);
  const std::string running =
      "TavenNote is already running for you on this workstation, but its window cannot be "
      "brought up now (it may still be at its login, busy or stopped). No second copy is started.";
  // At its login: no main window to show yet.
  first.Send("wait 10");
  {
    DrivenProgram second(dir, session);
    const std::vector<WindowLine> windows = ParseWindows(second.Send("windows"));
    EXPECT_EQ(FindWindowLine(windows, "#32770", "Login TavenNote"), nullptr) << "no login";
    EXPECT_EQ(TextOfBox(windows, "TavenMail Light"), running);
    second.Send("key Enter");
    EXPECT_EQ(second.Finish(), 0);
  }
  TypeLogin(first, "BAKER", "", "PW", "PW");
  ASSERT_TRUE(MainWindowOpen(first));
  ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
  const auto start = std::chrono::steady_clock::now();
  DrivenProgram second(dir, session);
  const std::vector<WindowLine> windows = ParseWindows(second.Send("windows"));
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(FindWindowLine(windows, "#32770", "Login TavenNote"), nullptr) << "no login";
  EXPECT_EQ(TextOfBox(windows, "TavenMail Light"), running);
  EXPECT_LT(seconds.count(), 10.0) << "2 s for an answer, and a margin";
  second.Send("key Enter");
  EXPECT_EQ(second.Finish(), 0);
  // Going on, the first copy is whole.
  ASSERT_EQ(kill(first.pid(), SIGCONT), 0);
  EXPECT_TRUE(MainWindowOpen(first));
}

}  // namespace

namespace {

// What the program answers at the command line, as the tools do, also with no display at
// all: one run of `TAVENL ARG` with DISPLAY unset, its standard output and exit code.
struct CommandLineCase {
  const char* argument;
  const char* starts;  // what standard output starts with
};

class ProgramCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ProgramCommandLine, AnswersWithoutADisplay) {
  ProgramDirectory dir(false);
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u TAVEN_DRIVE '" + dir.path() +
                              "TAVENL' " + GetParam().argument + " 2>&1; echo \"exit $?\"";
  std::string output;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, out)) output.append(buffer, n);
    pclose(out);
  }
  EXPECT_EQ(output.rfind(GetParam().starts, 0), 0u) << output;
  EXPECT_NE(output.find("\nexit 0\n"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Options, ProgramCommandLine,
                         testing::Values(CommandLineCase{"--help", "usage: TAVENL\n"},
                                         CommandLineCase{"-h", "usage: TAVENL\n"},
                                         CommandLineCase{"--version", "TAVENL (TavenNote) 0."}));

}  // namespace
