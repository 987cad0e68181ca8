// tavenadm on a fresh directory with the real record manager: through its functions for
// the records it writes, and as a program for its command line and exit codes.
#include <gtest/gtest.h>

#include <grp.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "message_pair.h"
#include "message_record.h"
#include "password.h"
#include "record_fields.h"
#include "record_store.h"
#include "desktop_entry.h"
#include "recman_pg_server.h"
#include "recman_create.h"
#include "recman_link.h"
#include "recman_create.h"
#include "recman_text.h"
#include "recman_server.h"
#include "tavenadm.h"
#include "user_record.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary root of its own and names, without creating it, an office directory
// below it, so init has to make that directory itself. Run drives the tool in this process and
// keeps its two output streams. AllUsers and AllMessages read the record files through the record
// manager instead of parsing the tool's listings, so a listing and the stored records can be
// compared as two separate sources. The helpers all go by dir_, so a test that assigns another
// path to dir_ points them there.
class TavenadmTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
    // and it holds the real path only after the call.
    std::string pattern = (fs::temp_directory_path() / "tavenadm_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ + "/office";
  }
  // Backups, second offices and link files made by the tests also live below root_, so this one
  // call removes them too. A test that takes write permission off the office has to give it back
  // before it ends.
  void TearDown() override { fs::remove_all(root_); }

  // Empties both streams first, so out_ and err_ hold the text of the last run only. A test that
  // needs an earlier text copies it before it calls Run again. Runs that have to feed passwords go
  // through RunWithInput instead.
  int Run(const std::vector<std::string>& arguments) {
    out_.str("");
    err_.str("");
    return RunTavenadm(arguments, out_, err_);
  }

  // Walks the user file by the given key, so the order of the result is the order of that key:
  // last names for kDirectoryKeyLastName, for example. The walk has to end with B_END_OF_FILE; any
  // other status fails the test, so a read error cannot pass as a short list.
  std::vector<UserRecord> AllUsers(int8_t keyNumber) {
    std::vector<UserRecord> users;
    PositionBlock position;
    EXPECT_EQ(RecordOpen(position, DirectoryPath(dir_ + "/")), B_OK);
    KeyBuffer key;
    UserRecord r;
    uint16_t length = kDirectoryRecordSize;
    int16_t status = RecordCall(B_GET_FIRST, position, &r, length, key, keyNumber);
    while (status == B_OK) {
      users.push_back(r);
      // The length goes in as the size of the buffer and comes back as the size of the record
      // read, so it is set again before each further read.
      length = kDirectoryRecordSize;
      status = RecordCall(B_GET_NEXT, position, &r, length, key, keyNumber);
    }
    EXPECT_EQ(status, B_END_OF_FILE);
    RecordClose(position);
    return users;
  }

  // Reads the whole store by message number into a map, which lets tests look a partner up by its
  // number. The result is a copy, so it still shows the earlier state after a test deletes or
  // restores records.
  std::map<uint32_t, MessageRecord> AllMessages() {
    std::map<uint32_t, MessageRecord> messages;
    PositionBlock position;
    EXPECT_EQ(RecordOpen(position, StorePath(dir_ + "/")), B_OK);
    KeyBuffer key;
    MessageRecord r;
    uint16_t length = kStoreBufferSize;
    int16_t status = RecordCall(B_GET_FIRST, position, &r, length, key, kStoreKeyNumber);
    while (status == B_OK) {
      // Messages are stored with a length that depends on their content. The length the record
      // manager reports has to equal the one computed from the record itself, or writer and reader
      // would disagree about where the text ends.
      EXPECT_EQ(length, MessageStoredLength(r));
      messages[r.messageNumber] = r;
      // The last read left the length of one message here. Without the reset, a longer message
      // after a short one would meet a buffer that is declared too small.
      length = kStoreBufferSize;
      status = RecordCall(B_GET_NEXT, position, &r, length, key, kStoreKeyNumber);
    }
    EXPECT_EQ(status, B_END_OF_FILE);
    RecordClose(position);
    return messages;
  }

  std::string root_;
  std::string dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(TavenadmTest, InitCreatesBothFilesWithTheAdministrator) {
  ASSERT_EQ(Run({"init", dir_}), kAdminOk) << err_.str();
  std::vector<UserRecord> users = AllUsers(kDirectoryKeyRecordNumber);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(FieldText(users[0].userId), "ADMIN");
  EXPECT_EQ(FieldText(users[0].lastName), "Administrator");
  EXPECT_EQ(FieldText(users[0].firstName), "");
  EXPECT_FALSE(UserHasPassword(users[0]));
  // The new user was given a record number; zero would mean that the file's key left the field as
  // it was.
  EXPECT_NE(users[0].recordNumber, 0u);
  EXPECT_TRUE(AllMessages().empty());
}

// An office chooses its language when it prepares its directory.
struct LanguageCase {
  const char* name;
  // Appended after "init DIR", so a case can also leave the language code out.
  std::vector<std::string> options;
  const char* iniBefore;  // null: no TAVENL.INI
  int exitCode;
  const char* iniAfter;   // null: the directory is left as it was
};

class InitLanguageTest : public TavenadmTest, public testing::WithParamInterface<LanguageCase> {};

// The German help text is put in place before init runs, so a successful run has something to copy
// to TAVENL.HLP. Each case then takes one of two paths: with iniAfter the settings, the help file
// and the store must all be there; without it the run must complain, leave TAVENL.INI byte for
// byte as it was and prepare nothing.
TEST_P(InitLanguageTest, WritesTheIniAndTheHelpFile) {
  const LanguageCase& c = GetParam();
  fs::create_directories(dir_);
  // The byte 0xFC is the u umlaut in Windows-1252. Since the copy is compared byte for byte, a
  // conversion to UTF-8 on the way would fail the test.
  const std::string germanHelp = "@title TavenNote-Hilfe\n@topic 0 Inhalt\nHilfe f\xFCr alle.\n";
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the tool runs.
  std::ofstream(dir_ + "/TAVENLH.DEU") << germanHelp;
  if (c.iniBefore) std::ofstream(dir_ + "/TAVENL.INI") << c.iniBefore;
  std::vector<std::string> arguments{"init", dir_};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  EXPECT_EQ(Run(arguments), c.exitCode) << err_.str();
  // Returns "(none)" for a file that cannot be opened, which keeps an absent file apart from an
  // empty one.
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string("(none)");
  };
  if (c.iniAfter) {
    EXPECT_EQ(read(dir_ + "/TAVENL.INI"), c.iniAfter);
    EXPECT_EQ(read(dir_ + "/TAVENL.HLP"), germanHelp);
    EXPECT_TRUE(fs::exists(StorePath(dir_ + "/")));
  } else {
    EXPECT_FALSE(err_.str().empty());
    EXPECT_EQ(read(dir_ + "/TAVENL.INI"), c.iniBefore ? c.iniBefore : "(none)");
    EXPECT_FALSE(fs::exists(dir_ + "/TAVENL.HLP"));
    EXPECT_FALSE(fs::exists(StorePath(dir_ + "/"))) << "a wrong language prepares nothing";
  }
}

// The cases show how TAVENL.INI is edited. An existing "Language = ENG" is replaced where it
// stands and the comment and Cycle lines around it stay; a section without the key gets it
// directly below its header; without a file one is made. Codes are case-sensitive, so "deu" is
// refused just like the unknown "FRA" and like an option with no code after it.
INSTANTIATE_TEST_SUITE_P(
    Options, InitLanguageTest,
    testing::Values(
        LanguageCase{"NewIni", {"--language", "DEU"}, nullptr, kAdminOk, "[Options]\nLanguage=DEU\n"},
        LanguageCase{"KeepsTheOtherLines", {"--language", "DEU"}, "; ours\n[Options]\nLanguage = ENG\nCycle=30\n",
                     kAdminOk, "; ours\n[Options]\nLanguage=DEU\nCycle=30\n"},
        LanguageCase{"AddsToTheSection", {"--language", "DEU"}, "[Options]\nCycle=30\n", kAdminOk,
                     "[Options]\nLanguage=DEU\nCycle=30\n"},
        LanguageCase{"UnknownLanguage", {"--language", "FRA"}, "[Options]\nLanguage=ENG\n", kAdminUsage, nullptr},
        LanguageCase{"LowerCase", {"--language", "deu"}, nullptr, kAdminUsage, nullptr},
        LanguageCase{"MissingCode", {"--language"}, nullptr, kAdminUsage, nullptr}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// Goes round the tool and inserts a second ADMIN directly, under other names. The refusal has to
// come from the keys init gave the file, because workstations write to it without passing through
// tavenadm.
TEST_F(TavenadmTest, InitMadeKeysThatRefuseASecondUserId) {
  ASSERT_EQ(Run({"init", dir_}), kAdminOk) << err_.str();
  PositionBlock position;
  ASSERT_EQ(RecordOpen(position, DirectoryPath(dir_ + "/")), B_OK);
  UserRecord again = EmptyUser();
  SetUserId(again, "ADMIN");
  SetUserNames(again, "Impostor", "");
  uint16_t length = kDirectoryRecordSize;
  KeyBuffer key;
  EXPECT_EQ(RecordCall(B_INSERT, position, &again, length, key, kDirectoryKeyRecordNumber),
            B_DUPLICATE_KEY);
  RecordClose(position);
  EXPECT_EQ(AllUsers(kDirectoryKeyRecordNumber).size(), 1u);
}

class InitRefusesTest : public TavenadmTest, public testing::WithParamInterface<const char*> {};

// The parameter names the one record file that exists beforehand. Its content has to survive, and
// the other file must not appear, which shows that init looks at both names before it creates
// either.
TEST_P(InitRefusesTest, WhenAFileExistsAndTouchesNothing) {
  fs::create_directories(dir_);
  std::string existing = dir_ + "/" + GetParam();
  { std::ofstream(existing) << "precious"; }
  // Any content counts as an existing file: the text written here is no record file, and init
  // still refuses instead of replacing it.
  EXPECT_EQ(Run({"init", dir_}), kAdminFailed);
  EXPECT_NE(err_.str().find("already exists"), std::string::npos) << err_.str();
  std::ifstream in(existing);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "precious");
  // The other file was not made either.
  for (const char* name : {"STATUS.DBD", "ADR.DBD"}) {
    if (std::string(name) != GetParam()) {
      EXPECT_FALSE(fs::exists(dir_ + "/" + name)) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, InitRefusesTest, testing::Values("STATUS.DBD", "ADR.DBD"));

// The user count is still one afterwards, so the refused demo added none of its five users to the
// prepared directory.
TEST_F(TavenadmTest, InitTwiceAndDemoOnAPreparedDirectoryAreRefused) {
  ASSERT_EQ(Run({"init", dir_}), kAdminOk);
  EXPECT_EQ(Run({"init", dir_}), kAdminFailed);
  EXPECT_EQ(Run({"demo", dir_}), kAdminFailed);
  EXPECT_EQ(AllUsers(kDirectoryKeyRecordNumber).size(), 1u);
}

TEST_F(TavenadmTest, InitOnAFileIsRefused) {
  { std::ofstream(root_ + "/plain") << "x"; }
  EXPECT_EQ(Run({"init", root_ + "/plain"}), kAdminFailed);
  EXPECT_NE(err_.str().find("not a directory"), std::string::npos) << err_.str();
}

// Checks the demo office from its records. Six users are the administrator and five more, and 24
// messages are twelve pairs, one copy for the sender and one for the recipient. The last lines let
// the tool's own check count the pairs again, so both views must agree.
TEST_F(TavenadmTest, DemoWritesUsersAndLinkedPairs) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();

  std::vector<UserRecord> users = AllUsers(kDirectoryKeyLastName);
  ASSERT_EQ(users.size(), 6u);
  std::set<std::string> ids;
  for (const UserRecord& u : users) {
    ids.insert(FieldText(u.userId));
    EXPECT_FALSE(UserHasPassword(u)) << u.userId;
  }
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_TRUE(ids.count("ADMIN"));

  std::map<uint32_t, MessageRecord> messages = AllMessages();
  ASSERT_EQ(messages.size(), 24u);
  int outgoing = 0, read = 0, unread = 0;
  for (const auto& [number, m] : messages) {
    ASSERT_EQ(m.messageNumber, number);
    ASSERT_TRUE(m.copyType == kCopyIncoming || m.copyType == kCopyOutgoing);
    EXPECT_TRUE(ids.count(FieldText(m.ownerId))) << m.ownerId;
    EXPECT_TRUE(ids.count(FieldText(m.partnerId))) << m.partnerId;
    // Follows the link from each of the 24 copies, so both directions of a pair are tested. If
    // message 3 names 4 as its partner, message 4 has to name 3, be of the other copy type, and
    // have owner and partner exchanged.
    auto partner = messages.find(m.partnerNumber);
    ASSERT_NE(partner, messages.end()) << "message " << number;
    const MessageRecord& p = partner->second;
    EXPECT_EQ(p.partnerNumber, number);
    EXPECT_NE(p.copyType, m.copyType);
    EXPECT_EQ(FieldText(p.ownerId), FieldText(m.partnerId));
    EXPECT_EQ(FieldText(p.partnerId), FieldText(m.ownerId));
    EXPECT_EQ(FieldText(p.subject), FieldText(m.subject));
    EXPECT_EQ(FieldText(p.text), FieldText(m.text));
    // Date and time are compared as raw bytes, four each, so both copies must carry the identical
    // stamp and not just one that displays alike.
    EXPECT_EQ(std::memcmp(&p.sentDate, &m.sentDate, 4), 0);
    EXPECT_EQ(std::memcmp(&p.sentTime, &m.sentTime, 4), 0);
    // Status is judged from the outgoing copy only, which counts each pair once: 24 copies give 12
    // here.
    if (m.copyType == kCopyOutgoing) {
      ++outgoing;
      // Both copies read, or the outgoing sent and the incoming new.
      if (m.status == StatusRead) {
        ++read;
        EXPECT_EQ(p.status, StatusRead);
      } else {
        ++unread;
        EXPECT_EQ(m.status, StatusSent);
        EXPECT_EQ(p.status, StatusNew);
      }
    }
  }
  EXPECT_EQ(outgoing, 12);
  // The demo must contain pairs of both kinds, otherwise one of the two status rules above would
  // never have been tested.
  EXPECT_GT(read, 0);
  EXPECT_GT(unread, 0);

  EXPECT_EQ(Run({"check", dir_}), kAdminOk) << out_.str();
  EXPECT_NE(out_.str().find("12 linked pairs"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("0 errors"), std::string::npos) << out_.str();
}

// Counts each owner's messages in three ways that must agree: from the full walk by number, by the
// owner key, and as rows of the messages command.
TEST_F(TavenadmTest, MessagesOfOneOwnerByKey2MatchTheListing) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  std::map<std::string, int> owned;
  for (const auto& [number, m] : AllMessages()) owned[FieldText(m.ownerId)]++;

  PositionBlock position;
  ASSERT_EQ(RecordOpen(position, StorePath(dir_ + "/")), B_OK);
  for (const auto& [owner, count] : owned) {
    KeyBuffer key;
    key.SetText(owner.c_str());
    MessageRecord r;
    uint16_t length = kStoreBufferSize;
    int found = 0;
    int16_t status = RecordCall(B_GET_EQUAL, position, &r, length, key, kStoreKeyOwner);
    // Several messages share one owner, so the equal read finds the first of them and the next
    // reads follow key order. That order runs on into the following owner's messages, so the owner
    // has to be compared on each turn; for the last owner the end of the file stops the loop.
    while (status == B_OK && FieldText(r.ownerId) == owner) {
      ++found;
      length = kStoreBufferSize;
      status = RecordCall(B_GET_NEXT, position, &r, length, key, kStoreKeyOwner);
    }
    EXPECT_EQ(found, count) << owner;

    // The listing of that owner shows as many rows, plus its header.
    ASSERT_EQ(Run({"messages", dir_, owner}), kAdminOk) << err_.str();
    std::istringstream lines(out_.str());
    std::string line;
    // Starts at -1 because the listing begins with a header line: a header and four messages make
    // five lines and leave rows at 4.
    int rows = -1;
    while (std::getline(lines, line)) ++rows;
    EXPECT_EQ(rows, count) << owner << "\n" << out_.str();
  }
  RecordClose(position);
}

// Walks BAKER's part of the list key and requires strictly falling date, time and number.
TEST_F(TavenadmTest, OwnersListIsNewestFirstByKey9) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  PositionBlock position;
  ASSERT_EQ(RecordOpen(position, StorePath(dir_ + "/")), B_OK);
  KeyBuffer key;
  // Builds a search value that sorts ahead of all of BAKER's entries. The six bytes are the five
  // letters and the closing NUL, and 0xFF fills the rest. In a key whose later parts run downwards
  // the highest bytes come first, so the greater-or-equal read lands on the newest message.
  std::memset(key.bytes, 0xFF, sizeof key.bytes);
  std::memcpy(key.bytes, "BAKER", 6);
  MessageRecord r;
  uint16_t length = kStoreBufferSize;
  // Tuples compare from left to right, so the message number decides only between messages of the
  // same second. Numbers are distinct, which is why the test can demand a strict order.
  std::vector<std::tuple<int, int, int, int, int, int, uint32_t>> order;
  int16_t status = RecordCall(B_GET_GE, position, &r, length, key, kStoreKeyList);
  while (status == B_OK && FieldText(r.ownerId) == "BAKER") {
    order.emplace_back(r.sentDate.year, r.sentDate.month, r.sentDate.day, r.sentTime.hour,
                       r.sentTime.minute, r.sentTime.second, r.messageNumber);
    length = kStoreBufferSize;
    status = RecordCall(B_GET_NEXT, position, &r, length, key, kStoreKeyList);
  }
  RecordClose(position);
  // With fewer entries the loop below would compare little or nothing and pass for that reason.
  ASSERT_GE(order.size(), 5u);
  for (size_t i = 1; i < order.size(); ++i) EXPECT_GT(order[i - 1], order[i]) << i;
}

TEST_F(TavenadmTest, UsersListsEveryoneInTerminalText) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  ASSERT_EQ(Run({"users", dir_}), kAdminOk) << err_.str();
  std::string listing = out_.str();
  EXPECT_NE(listing.find("ADMIN"), std::string::npos);
  EXPECT_NE(listing.find("Administrator"), std::string::npos);
  // The name is stored in Windows-1252, where the u umlaut is one byte. The listing has to show
  // the two UTF-8 bytes C3 BC.
  EXPECT_NE(listing.find("M\xC3\xBCller, Hans"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Baker, Susan"), std::string::npos);
  // Last-name order: Administrator before Baker before Rossi.
  EXPECT_LT(listing.find("Administrator"), listing.find("Baker, Susan"));
  EXPECT_LT(listing.find("Baker, Susan"), listing.find("Rossi, Giulia"));
  EXPECT_EQ(listing.find("set "), std::string::npos);  // nobody has a password
}

// An owner without messages is an answer, not a failure: the header is printed and the exit code
// is 0. A nine-character id is refused as a wrong command line instead of being searched for.
TEST_F(TavenadmTest, MessagesOfAnUnknownOwnerIsAnEmptyList) {
  ASSERT_EQ(Run({"init", dir_}), kAdminOk);
  EXPECT_EQ(Run({"messages", dir_, "nobody"}), kAdminOk) << err_.str();
  std::string listing = out_.str();
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << listing;  // the header only
  EXPECT_EQ(Run({"messages", dir_, "TOOLONGID"}), kAdminUsage);
}

// Damages the demo store in two ways and expects check to tell them apart. A copy whose partner
// was deleted is normal, because each side may delete its own; a copy that points at a message
// belonging to another pair is an error.
TEST_F(TavenadmTest, CheckFindsABrokenLinkAndAcceptsALoneCopy) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  std::map<uint32_t, MessageRecord> messages = AllMessages();
  std::vector<uint32_t> incoming;
  for (const auto& [number, m] : messages)
    if (m.copyType == kCopyIncoming) incoming.push_back(number);
  ASSERT_GE(incoming.size(), 2u);
  uint32_t firstIncoming = incoming[0], secondIncoming = incoming[1];

  PositionBlock position;
  ASSERT_EQ(RecordOpen(position, StorePath(dir_ + "/")), B_OK);
  // The recipient deletes one incoming copy: its outgoing copy stays alone, which is fine.
  KeyBuffer key;
  key.SetUInt32(firstIncoming);
  MessageRecord r;
  uint16_t length = kStoreBufferSize;
  // The read makes this record the current one, and the delete below acts on the current record,
  // so the two calls belong together on the same position block.
  ASSERT_EQ(RecordCall(B_GET_EQUAL, position, &r, length, key, kStoreKeyNumber), B_OK);
  length = MessageStoredLength(r);
  ASSERT_EQ(RecordCall(B_DELETE, position, &r, length, key, kStoreKeyNumber), B_OK);
  ASSERT_EQ(Run({"check", dir_}), kAdminOk) << out_.str();
  EXPECT_NE(out_.str().find("1 copies whose partner was deleted"), std::string::npos) << out_.str();

  // Another incoming copy pointed at the wrong outgoing copy is an error.
  key.SetUInt32(secondIncoming);
  length = kStoreBufferSize;
  ASSERT_EQ(RecordCall(B_GET_EQUAL, position, &r, length, key, kStoreKeyNumber), B_OK);
  // Looks for an outgoing copy that is neither the true partner of the second incoming one nor the
  // copy left alone by the deletion above, so the two kinds of damage do not mix. The last
  // candidate wins, and 0 means that none was found.
  uint32_t wrong = 0;
  for (const auto& [number, m] : messages)
    if (m.copyType == kCopyOutgoing && number != r.partnerNumber && m.partnerNumber != firstIncoming)
      wrong = number;
  ASSERT_NE(wrong, 0u);
  r.partnerNumber = wrong;
  length = MessageStoredLength(r);
  // Only the partner number changed, so the stored length computed from the record is the length
  // it had before.
  ASSERT_EQ(RecordCall(B_UPDATE, position, &r, length, key, kStoreKeyNumber), B_OK);
  RecordClose(position);
  EXPECT_EQ(Run({"check", dir_}), kCheckErrors);
  EXPECT_NE(out_.str().find("error: message " + std::to_string(secondIncoming)), std::string::npos)
      << out_.str();
}

// Read as the program reads it (the same rows as its configuration test), never waited on.
TEST_F(TavenadmTest, NetworkLocksOnlyWhenOneAsTheProgramReadsIt) {
  fs::create_directories(dir_);
  // The rows show the rules of the reader: section and key names ignore case, blanks round the
  // equals sign are allowed, only the value 1 allows sharing, the same key in another section does
  // not count, and of two such keys the first decides.
  const struct {
    const char* ini;
    bool allowed;
  } rows[] = {{"", false},
              {"[Options]\nNetworkLocks=1\n", true},
              {"[options]\nnetworklocks = 1\n", true},
              {"[Options]\nNetworkLocks=0\n", false},
              {"[Options]\nNetworkLocks=2\n", false},
              {"[Options]\nNetworkLocks=yes\n", false},
              {"[Other]\nNetworkLocks=1\n", false},
              {"[Options]\nNetworkLocks=1\nNetworkLocks=0\n", true}};
  for (const auto& row : rows) {
    std::ofstream(dir_ + "/TAVENL.INI") << row.ini;
    EXPECT_EQ(AdminNetworkLocksAllowed(dir_ + "/"), row.allowed) << row.ini;
  }
  fs::remove(dir_ + "/TAVENL.INI");
  // A named pipe takes the place of the settings file. Opening one for reading normally blocks
  // until a writer appears, so a reader that waited would hang the test here. The plain file is
  // removed first because mkfifo fails on an existing name.
  ASSERT_EQ(mkfifo((dir_ + "/TAVENL.INI").c_str(), 0600), 0);
  EXPECT_FALSE(AdminNetworkLocksAllowed(dir_ + "/"));
}

TEST_F(TavenadmTest, CommandsOnAMissingDirectoryFailClearly) {
  for (const char* command : {"users", "messages", "check"}) {
    // The same fault has two exit codes: check keeps 1 for warnings and so reports unreadable
    // files as 2, while the other commands return 1 for any failure.
    EXPECT_EQ(Run({command, dir_}), std::string(command) == "check" ? kCheckErrors : kAdminFailed) << command;
    EXPECT_NE(err_.str().find("cannot open"), std::string::npos) << err_.str();
  }
}

TEST_F(TavenadmTest, ALinkToAnotherHostWithoutVerifiedTlsIsRefusedSayingWhy) {
  ASSERT_EQ(Run({"init", dir_}), 0) << err_.str();
  fs::remove(dir_ + "/ADR.DBD");
  // Writes a link file by hand, with its marker line, a connection string and a table name. The
  // host is not local and no sslmode is given, so the refusal must come from the string itself.
  // The name could not be resolved anyway, since the .invalid domain is reserved, and the expected
  // message speaks of sslmode.
  std::ofstream(dir_ + "/ADR.DBD") << "TAVENNOTE-RECORD-LINK 1\nhost=db.office.invalid dbname=taven\nADR\n";
  EXPECT_EQ(Run({"users", dir_}), kAdminFailed);
  std::string err = err_.str();
  // One line break means one message: the cause is told once, without a second general line after
  // it.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("needs sslmode=verify-full or sslmode=verify-ca"), std::string::npos) << err;
}

struct UsageCase {
  std::vector<std::string> arguments;
};

class UsageTest : public TavenadmTest, public testing::WithParamInterface<UsageCase> {};

// A wrong command line gets exit code 2 and the usage text, which lets a script tell it from work
// that failed.
TEST_P(UsageTest, WrongCommandLinesAreRefused) {
  EXPECT_EQ(Run(GetParam().arguments), kAdminUsage);
  EXPECT_NE(err_.str().find("usage:"), std::string::npos) << err_.str();
}

// The lines are, in order: no command at all, an unknown command, a command without its directory,
// an empty directory name, and twice an argument too many. They carry no names, so each test is
// called by its index, such as Line0.
INSTANTIATE_TEST_SUITE_P(
    Lines, UsageTest,
    testing::Values(UsageCase{{}}, UsageCase{{"frobnicate", "/tmp"}}, UsageCase{{"init"}},
                    UsageCase{{"init", ""}}, UsageCase{{"users", "a", "b"}},
                    UsageCase{{"messages", "a", "B", "c"}}),
    [](const testing::TestParamInfo<UsageCase>& info) { return "Line" + std::to_string(info.index); });

TEST(TavenadmTextTest, Cp1252RoundTripsThroughUtf8) {
  // All byte values but 0 go through the conversion at once. Zero is left out because record texts
  // end at it.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string utf8 = Cp1252ToUtf8(all);
  std::string back;
  // The five bytes without a character come out as U+FFFD and cannot go back.
  EXPECT_FALSE(Utf8ToCp1252(utf8, back));
  std::string defined;
  // Leaves out the five bytes without a character, so 250 of the 255 values must come back
  // unchanged.
  for (int c = 1; c < 256; ++c)
    if (c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D) defined += static_cast<char>(c);
  ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(defined), back));
  EXPECT_EQ(back, defined);
  // The euro sign shows that the table for 0x80 to 0x9F is in use: read as Latin-1, the byte 0x80
  // would be a control character and not three UTF-8 bytes.
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_FALSE(Utf8ToCp1252("\xE4\xB8\xAD", back));  // a character outside the code page
  EXPECT_FALSE(Utf8ToCp1252("\xC3", back));          // cut off
}

// The program itself: exit codes and the files it leaves.
int RunProgram(const std::string& arguments, std::string& output) {
  // The command line goes through the shell. The program path is quoted here, but callers have to
  // quote the paths in their arguments themselves. Standard error is joined to the output, so one
  // string holds both.
  std::string command = "'" TAVENADM_PROGRAM "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  output.clear();
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  // A program ended by a signal has no exit code and yields -1, as a failed popen does, so a crash
  // cannot be taken for one of the tool's codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Repeats the main commands through the built program, because only there do the exit codes reach
// a shell. The owner is typed in lower case and ROSSI's messages are still found.
TEST_F(TavenadmTest, ProgramPreparesAndListsADirectory) {
  std::string output;
  ASSERT_EQ(RunProgram("demo '" + dir_ + "'", output), 0) << output;
  EXPECT_TRUE(fs::exists(dir_ + "/STATUS.DBD"));
  EXPECT_TRUE(fs::exists(dir_ + "/ADR.DBD"));
  EXPECT_EQ(RunProgram("demo '" + dir_ + "'", output), 1) << output;
  EXPECT_NE(output.find("already exists"), std::string::npos) << output;
  ASSERT_EQ(RunProgram("messages '" + dir_ + "' rossi", output), 0) << output;
  EXPECT_NE(output.find("Lunch today?"), std::string::npos) << output;
  EXPECT_EQ(RunProgram("check '" + dir_ + "'", output), 0) << output;
  EXPECT_EQ(RunProgram("", output), 2);
  EXPECT_EQ(RunProgram("users '" + root_ + "/none'", output), 1) << output;
}

// A store made before key 10 (the demo's messages copied into it): check advises the
// upgrade, which adds the key once, keeps every record, and leaves check without advice.
TEST_F(TavenadmTest, UpgradeGivesAStoreMadeBeforeKey10TheKey) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  const std::map<uint32_t, MessageRecord> before = AllMessages();
  ASSERT_FALSE(before.empty());
  const std::string keys = StoreKeyDefinitions();
  // Cuts the key definitions at the blank line before key 10. The search finds the line of key 10,
  // goes back to the nearest double line break, and +1 keeps the first of the two, so the
  // remaining text ends with a complete line. Everything after that point goes too, which is why
  // the upgrade below also reports adding a text index.
  const std::string old = keys.substr(0, keys.rfind("\n\n", keys.find("\nkey 10 ")) + 1);
  const std::string path = StorePath(dir_ + "/");
  fs::remove(path);
  std::string error;
  ASSERT_EQ(RecmanCreateFile(path, old, error), 0) << error;
  {
    PositionBlock position;
    ASSERT_EQ(RecordOpen(position, path), B_OK);
    // The pair is taken by value because the record is handed to the record manager through a
    // pointer that is not const, while the map has to stay as it was for the comparison after the
    // upgrade.
    for (auto [number, record] : before) {
      KeyBuffer key;
      uint16_t length = MessageStoredLength(record);
      ASSERT_EQ(RecordCall(B_INSERT, position, &record, length, key, kStoreKeyNumber), B_OK);
    }
    KeyBuffer key;
    uint16_t length = 0;
    // Proves that the rebuilt file really lacks the key before the upgrade is tried. A key-only
    // read needs no data buffer, hence the null pointer and the length 0.
    EXPECT_EQ(RecordCall(B_GET_FIRST + B_GET_KEY, position, nullptr, length, key, kStoreKeyRows), B_INVALID_KEY_NUMBER);
    RecordClose(position);
  }

  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str() << "advice is no warning";
  EXPECT_NE(out_.str().find("advice: " + path + " was made before key 10"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("tavenadm upgrade " + dir_ + " adds it"), std::string::npos) << out_.str();

  ASSERT_EQ(Run({"upgrade", dir_}), kAdminOk) << err_.str();
  // The whole text is compared, so the three steps have to be reported in this order and nothing
  // else may be printed.
  EXPECT_EQ(out_.str(), "added key 10 to " + path + ": workstations list from it once they start again\n"
                       "added a text index to " + path + ", so Find searches its messages\n"
                       "built the text index of " + path + "\n");
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
  EXPECT_EQ(out_.str().find("advice:"), std::string::npos) << out_.str();
  const std::map<uint32_t, MessageRecord> after = AllMessages();
  // Equal counts and the look-up of each earlier number together show that the upgrade neither
  // lost nor added a message. The bytes are compared only up to the stored length, since what lies
  // behind it in the buffer is not part of the record.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [number, record] : before)
    EXPECT_EQ(std::memcmp(&after.at(number), &record, MessageStoredLength(record)), 0) << number;
  {
    // Key 10 walks every record, key-only, in the list's order.
    PositionBlock position;
    ASSERT_EQ(RecordOpen(position, path), B_OK);
    KeyBuffer key;
    uint16_t length = 0;
    size_t walked = 0;
    for (int16_t status = RecordCall(B_GET_FIRST + B_GET_KEY, position, nullptr, length, key, kStoreKeyRows);
         status == B_OK; status = RecordCall(B_GET_NEXT + B_GET_KEY, position, nullptr, length, key, kStoreKeyRows))
      ++walked;
    EXPECT_EQ(walked, before.size());
    RecordClose(position);
  }

  ASSERT_EQ(Run({"upgrade", dir_}), kAdminOk) << err_.str();
  // A second upgrade finds both in place, says so and still succeeds, so it can be run again
  // without checking first.
  EXPECT_EQ(out_.str(), path + " has key 10 already\n" + path + " has its text index already\n");
  EXPECT_EQ(Run({"upgrade", root_ + "/none"}), kAdminFailed);
  EXPECT_NE(err_.str().find("cannot add key 10"), std::string::npos) << err_.str();
  EXPECT_EQ(Run({"upgrade"}), kAdminUsage);
}

// ---------------------------------------------------------------------------------------
// The desktop entry

class DesktopTest : public TavenadmTest {
 protected:
  // A program directory at `path` with an executable TAVENL in it.
  void MakeProgramDirectory(const std::string& path) {
    fs::create_directories(path);
    std::ofstream(path + "/TAVENL") << "#!/bin/sh\n";
    // Adds the execute permission, which a newly written file does not have.
    fs::permissions(path + "/TAVENL", fs::perms::owner_all);
  }
  // Puts the data and configuration places below the temporary root, so the tests never write into
  // the menu of the user who runs them.
  DesktopPlaces Places() const { return {root_ + "/data", root_ + "/config"}; }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The value of `key` in an entry's text; empty when missing.
  static std::string Value(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    // Compares the key with the start of the line, including the equals sign, so asking for Name
    // does not find a key that only ends in it. The first match is returned.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
  }
};

// Runs the desktop work twice. The direct call with its own places has to write the menu entry and
// the icons but no autostart file. The second run uses the command line and the XDG variables, and
// has to produce the same entry in both places.
TEST_F(DesktopTest, WritesTheMenuEntryAndItsIconAndOnRequestAutostart) {
  MakeProgramDirectory(dir_);
  const std::string menu = root_ + "/data/applications/tavennote.desktop";
  const std::string autostart = root_ + "/config/autostart/tavennote.desktop";
  const std::string icons = root_ + "/data/icons/hicolor/";
  ASSERT_EQ(AdminDesktop(dir_, false, Places(), out_, err_), kAdminOk) << err_.str();
  EXPECT_FALSE(fs::exists(autostart));
  const std::string entry = Slurp(menu);
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
  EXPECT_EQ(Value(entry, "Type"), "Application");
  EXPECT_EQ(Value(entry, "Name"), "TavenNote");
  EXPECT_EQ(Value(entry, "Exec"), "\"" + dir_ + "/TAVENL\"");
  EXPECT_EQ(Value(entry, "Path"), dir_ + "/");
  // The icon is given by name, without path or ending. The desktop then picks the fitting size
  // from the theme directories filled below.
  EXPECT_EQ(Value(entry, "Icon"), "tavennote");
  // The program's icon as PNG in each usual size of the theme: the signature, then the
  // header's width and height; the 32 one is the picture's own size.
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string n = std::to_string(size);
    const std::string png = Slurp(icons + n + "x" + n + "/apps/tavennote.png");
    // Twenty-four bytes are what the next checks read: eight of signature, four of chunk length,
    // four of chunk type, and four each of width and height.
    ASSERT_GT(png.size(), 24u) << size;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // PNG stores its numbers with the highest byte first. For 256 the bytes are 0, 0, 1, 0, and
    // for 48 they are 0, 0, 0, 48. The icons are square, so the same four bytes have to appear
    // twice from offset 16 on.
    const std::string side{'\0', '\0', char(size >> 8), char(size & 0xFF)};
    EXPECT_EQ(png.substr(16, 8), side + side) << size;
  }
  EXPECT_NE(out_.str().find("wrote " + menu), std::string::npos) << out_.str();

  // Again with autostart, through the command line: the same entry in both places.
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  // The path is written with "/./" at its end and must still give the same entry as before, so the
  // directory is normalised before it goes into Exec and Path.
  EXPECT_EQ(Run({"desktop", dir_ + "/./", "--autostart"}), kAdminOk) << err_.str();
  // Environment variables belong to the whole test process, so they are removed at once; otherwise
  // later tests would inherit these places.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Slurp(autostart), entry);
  EXPECT_EQ(Slurp(menu), entry);
}

// The program directory's path reaches Exec as one argument, whatever it holds.
TEST(DesktopEntryTest, ExecQuotesEveryPathAsOneArgument) {
  // Two layers of escaping meet in Exec. Inside the quotes a double quote, dollar sign, backquote
  // or backslash gets a backslash, and the desktop file doubles each backslash once more. So a
  // quote in the path has two backslashes before it, and one backslash becomes four. A percent
  // sign is doubled because it would start a field code. Blanks, semicolons and umlauts stay as
  // they are inside the quotes.
  const struct {
    const char* directory;
    const char* exec;
  } rows[] = {
      {"/srv/taven/", R"("/srv/taven/TAVENL")"},
      {"/srv/front office/", R"("/srv/front office/TAVENL")"},
      {"/srv/a\"b$c`d/", R"("/srv/a\\"b\\$c\\`d/TAVENL")"},
      {"/srv/back\\slash/", R"("/srv/back\\\\slash/TAVENL")"},
      {"/srv/100%/", R"("/srv/100%%/TAVENL")"},
      {"/srv/M\xc3\xbcller;x/", "\"/srv/M\xc3\xbcller;x/TAVENL\""},
  };
  for (const auto& row : rows) {
    const std::string entry = DesktopEntryText(row.directory, "/i.png");
    // The line break in the search makes sure that Exec stands at the start of a line. The
    // searched text is six characters long, so the value starts at at + 6 and ends before the next
    // line break.
    const size_t at = entry.find("\nExec=");
    ASSERT_NE(at, std::string::npos) << entry;
    EXPECT_EQ(entry.substr(at + 6, entry.find('\n', at + 1) - at - 6), row.exec) << row.directory;
  }
}

// Two reasons to refuse: no TAVENL in the directory, and a line break in its path, which would end
// the Exec line early and start a new one in the entry. Autostart is requested both times, and
// neither place may have been created.
TEST_F(DesktopTest, RefusesADirectoryWithoutTheProgramOrWithALineBreak) {
  fs::create_directories(dir_);
  EXPECT_EQ(AdminDesktop(dir_, true, Places(), out_, err_), kAdminFailed);
  EXPECT_NE(err_.str().find("TAVENL is not there"), std::string::npos) << err_.str();
  const std::string broken = root_ + "/two\nlines";
  MakeProgramDirectory(broken);
  // These calls do not go through Run, so the message of the first refusal has to be cleared by
  // hand.
  err_.str("");
  EXPECT_EQ(AdminDesktop(broken, true, Places(), out_, err_), kAdminFailed);
  EXPECT_NE(err_.str().find("control character"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(root_ + "/data"));
  EXPECT_FALSE(fs::exists(root_ + "/config"));
}

// Help that was asked for is a success on standard output with nothing on standard error. The same
// usage text after a wrong command line goes to standard error with exit code 2.
TEST_F(TavenadmTest, HelpAndVersionAnswerOnStandardOutput) {
  for (const char* asked : {"--help", "-h"}) {
    EXPECT_EQ(Run({asked}), kAdminOk);
    EXPECT_EQ(out_.str().rfind("usage: tavenadm", 0), 0u) << out_.str();
    EXPECT_NE(out_.str().find("desktop DIR [--autostart]"), std::string::npos) << out_.str();
    EXPECT_EQ(err_.str(), "");
  }
  EXPECT_EQ(Run({"--version"}), kAdminOk);
  EXPECT_EQ(out_.str().rfind("tavenadm (TavenNote) ", 0), 0u) << out_.str();
  EXPECT_EQ(err_.str(), "");
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"desktop"}, {"desktop", "/x", "--autostop"}}) {
    EXPECT_EQ(Run(wrong), kAdminUsage);
    EXPECT_NE(err_.str().find("usage:"), std::string::npos) << err_.str();
  }
}

// ---- what a stopped run leaves, the modes, the password forms and repair -----------------

// tavenadm with the kill-point library: stopped before its `at`-th write, or run to its
// end with 0. The number of writes of a whole run goes to `count` when given.
bool RunStoppedAt(const std::vector<std::string>& arguments, long at, const std::string& count = "") {
  // The settings are made in the child only, so the preloaded library and its kill point reach the
  // tool through exec and never the test program itself.
  const pid_t child = fork();
  if (child == 0) {
    setenv("LD_PRELOAD", KILL_POINTS_LIBRARY, 1);
    // An AddressSanitizer build stops at start when its runtime is not the first library loaded.
    // The preloaded library comes before it, so that check is switched off.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    setenv("TAVEN_KILL_AT", std::to_string(at).c_str(), 1);
    if (!count.empty()) setenv("TAVEN_KILL_COUNT", count.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(TAVENADM_PROGRAM)};
    // The pointers lead into the caller's strings, which stay alive until exec replaces the
    // process.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(TAVENADM_PROGRAM, argv.data());
    // Reached only when the program could not be started. It is neither a clean exit with 0 nor a
    // kill signal, so the function returns false in both modes.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // With 0 the run has to end by itself with success; the counter starts at 1, so no call matches
  // 0. With another number only death by SIGKILL counts. A run that finishes before reaching that
  // call returns false, so a stop that never happened is noticed.
  return at == 0 ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                 : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct StopCase {
  // The command to interrupt, followed by the numbers of users and messages that a whole run of it
  // leaves.
  const char* command;
  size_t users;
  size_t messages;
};

class StoppedRunTest : public TavenadmTest, public testing::WithParamInterface<StopCase> {};

// First runs the command to its end to learn how many writes it makes, then repeats it in a new
// directory for each chosen stop and looks at what is left. Three states are allowed: no record
// file, the store alone, or both. A file that is present must always be complete.
TEST_P(StoppedRunTest, LeavesTheRecordFilesWholeOrAbsent) {
  const StopCase& c = GetParam();
  const std::string countFile = root_ + "/count";
  ASSERT_TRUE(RunStoppedAt({c.command, root_ + "/whole"}, 0, countFile));
  long points = 0;
  std::ifstream(countFile) >> points;
  // A very small count would mean that the library did not see the tool's writes, and then the
  // stops below would test nothing.
  ASSERT_GT(points, 10);
  // A spread over the whole run, and every write of its end, where the files move in.
  std::set<long> stops;
  // With 100 writes the step is 10 and gives 1, 11 and so on up to 91. The next loop adds 88 to
  // 100. The set merges the 91 they share, which leaves 22 stops. For short runs max keeps the
  // step at 1 or more, so the loop always ends.
  for (long n = 1; n < points; n += std::max(1L, points / 10)) stops.insert(n);
  for (long n = std::max(1L, points - 12); n <= points; ++n) stops.insert(n);

  int storeOnly = 0, absent = 0;
  for (long at : stops) {
    SCOPED_TRACE("stopped before write " + std::to_string(at) + " of " + std::to_string(points));
    // A new directory for each stop keeps the remains of one from blocking the next, and the
    // helpers follow dir_ there.
    dir_ = root_ + "/stop" + std::to_string(at);
    ASSERT_TRUE(RunStoppedAt({c.command, dir_}, at));
    const bool users = fs::exists(dir_ + "/ADR.DBD"), store = fs::exists(dir_ + "/STATUS.DBD");
    // ADR.DBD moves in last, so once it is there everything has to be there: the store, the full
    // counts, and a check without findings.
    if (users) {
      EXPECT_TRUE(store) << "the store moves in first";
      EXPECT_EQ(Run({"check", dir_}), kAdminOk) << out_.str() << err_.str();
      EXPECT_EQ(AllUsers(kDirectoryKeyRecordNumber).size(), c.users);
      EXPECT_EQ(AllMessages().size(), c.messages);
    } else if (store) {
      // The store is in place and the users are not. It already holds all messages, since a file
      // gets its final name only when it is complete.
      ++storeOnly;
      EXPECT_EQ(AllMessages().size(), c.messages);
    } else {
      ++absent;
      // Nothing in place: the next run is not blocked, and cleans up on request.
      EXPECT_EQ(Run({c.command, dir_}), kAdminOk) << err_.str();
      // The new run works beside the remains of the stopped one; repair then removes them. Only
      // the two record files and the two files of the office value may be left in the directory.
      EXPECT_EQ(Run({"repair", dir_}), kAdminOk) << err_.str();
      for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "ADR.DBD" || name == "STATUS.DBD" || name == kOfficeValueFile ||
                    name == kOfficeFingerprintFile)
            << name;
      }
    }
  }
  // The stops met both states before the end; the end is the whole run.
  EXPECT_GT(absent, 0);
  // Seeing each state at least once shows that the stops really fell on both sides of the first
  // move. Without this the branches above might never have run.
  EXPECT_GT(storeOnly, 0);
  dir_ = root_ + "/whole";
  EXPECT_EQ(Run({"check", dir_}), kAdminOk) << out_.str() << err_.str();
  EXPECT_EQ(AllUsers(kDirectoryKeyRecordNumber).size(), c.users);
  EXPECT_EQ(AllMessages().size(), c.messages);
}

// init leaves the administrator alone and no messages; demo leaves six users and twelve pairs.
INSTANTIATE_TEST_SUITE_P(Commands, StoppedRunTest,
                         testing::Values(StopCase{"init", 1, 0}, StopCase{"demo", 6, 24}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.command);
                         });

TEST_F(TavenadmTest, InitWithAGroupLaysOutTheOfficeModes) {
  // Uses the group the test runs with, because a user other than root can hand files only to a
  // group he belongs to.
  const struct group* own = getgrgid(getegid());
  ASSERT_NE(own, nullptr);
  fs::create_directories(dir_);
  const std::string program = dir_ + "/TAVENL";
  { std::ofstream(program) << "#!/bin/sh\n"; }
  // Set by chmod since the umask would take bits away at creation. Init has to bring 0777 down to
  // 0755, which keeps the program runnable for all and writable by its owner alone.
  chmod(program.c_str(), 0777);
  ASSERT_EQ(Run({"init", dir_, own->gr_name}), kAdminOk) << err_.str();
  struct Expected {
    std::string path;
    mode_t mode;
  };
  // The leading 2 in 02775 is the set-group-ID bit, through which new files in the directory take
  // over its group. The record files are open to owner and group only, and the two files of the
  // office value may be read by everyone and written by no one.
  for (const Expected& e : {Expected{dir_, 02775}, Expected{dir_ + "/ADR.DBD", 0660},
                            Expected{dir_ + "/STATUS.DBD", 0660},
                            Expected{dir_ + "/" + kOfficeValueFile, 0444},
                            Expected{dir_ + "/" + kOfficeFingerprintFile, 0444}, Expected{program, 0755}}) {
    struct stat info {};
    ASSERT_EQ(stat(e.path.c_str(), &info), 0) << e.path;
    // The mask 07777 keeps the set-group-ID bit in the comparison; with 0777 its loss would go
    // unnoticed.
    EXPECT_EQ(info.st_mode & 07777, e.mode) << e.path;
    if (e.path != program) {
      EXPECT_EQ(info.st_gid, own->gr_gid) << e.path;
    }
  }
  EXPECT_NE(out_.str().find("TAVENL writable by its owner only"), std::string::npos) << out_.str();
  EXPECT_EQ(Run({"check", dir_}), kAdminOk);
  EXPECT_NE(out_.str().find("0 errors, 0 warnings"), std::string::npos) << out_.str();
}

// The group is looked up before anything is created, so a typing error leaves no directory behind.
TEST_F(TavenadmTest, InitWithAnUnknownGroupChangesNothing) {
  EXPECT_EQ(Run({"init", dir_, "no-such-group-here"}), kAdminFailed);
  EXPECT_NE(err_.str().find("no group"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(dir_));
}

// A check that finds these lines, one table row each.
struct CheckFinding {
  // Each case damages a finished demo office in one way and names a part of the line that check
  // has to print for it. The name becomes the name of the test.
  const char* name;
  std::function<void(const std::string& dir)> damage;
  const char* line;
};

class CheckFindsTest : public TavenadmTest, public testing::WithParamInterface<CheckFinding> {};

// Rewrites `userId`'s record in dir's ADR.DBD with `change`, or deletes it without one.
void ChangeUser(const std::string& dir, const char* userId,
                const std::function<void(UserRecord&)>& change = nullptr) {
  PositionBlock position;
  ASSERT_EQ(RecordOpen(position, DirectoryPath(dir + "/")), B_OK);
  KeyBuffer key;
  key.SetText(userId);
  UserRecord user;
  uint16_t length = kDirectoryRecordSize;
  // This read selects the record that the update or delete below works on. An ASSERT in this
  // helper only ends the helper: the calling test is marked as failed but goes on.
  ASSERT_EQ(RecordCall(B_GET_EQUAL, position, &user, length, key, kDirectoryKeyUserId), B_OK);
  if (change) change(user);
  ASSERT_EQ(RecordCall(change ? B_UPDATE : B_DELETE, position, &user, length, key, kDirectoryKeyUserId),
            B_OK);
  RecordClose(position);
}

void SetPassword(const std::string& dir, const char* userId, const char* field) {
  // Copies the field as raw bytes of fixed size and goes round the tool's own hashing, so a test
  // can store a form that the tool itself would not write. The literal has to be at least that
  // long, and a zero byte within it does not end the copy.
  ChangeUser(dir, userId, [&](UserRecord& user) { std::memcpy(user.password, field, kPasswordFieldSize); });
}

// Only the text is compared here, since some findings are warnings and others errors.
// CheckExitsZeroOneOrTwo covers the exit codes.
TEST_P(CheckFindsTest, AndSaysWhatToDo) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  GetParam().damage(dir_);
  Run({"check", dir_});
  EXPECT_NE(out_.str().find(GetParam().line), std::string::npos) << out_.str();
}

INSTANTIATE_TEST_SUITE_P(
    Findings, CheckFindsTest,
    testing::Values(
        CheckFinding{"olderHash",
                     [](const std::string& dir) {
                       SetPassword(dir, "BAKER", "\x01\x66\xCA\x45\x7E\xEA\xA2\xBA\x15");
                     },
                     "(BAKER) has a password of an older form"},
        CheckFinding{"complemented",
                     [](const std::string& dir) { SetPassword(dir, "ROSSI", "\xBE\xBD\0\0\0\0\0\0\0"); },
                     "(ROSSI) has a password of an older form"},
        CheckFinding{"noOfficeValue",
                     [](const std::string& dir) { fs::remove(dir + "/" + kOfficeValueFile); },
                     "tavenadm repair makes it"},
        CheckFinding{"damagedOfficeValueNoPasswords",
                     [](const std::string& dir) {
                       // The file is removed before it is written anew. A file without write
                       // permission cannot be opened for writing by an ordinary user, whereas
                       // removing it needs only the right to change the directory.
                       fs::remove(dir + "/" + kOfficeValueFile);
                       std::ofstream(dir + "/" + kOfficeValueFile) << "x\n";
                     },
                     "no stored password depends on it: tavenadm repair makes it"},
        CheckFinding{"noFingerprint",
                     [](const std::string& dir) { fs::remove(dir + "/" + kOfficeFingerprintFile); },
                     "records its fingerprint"},
        CheckFinding{"writableProgram",
                     [](const std::string& dir) {
                       { std::ofstream(dir + "/libqzwgtb.so") << "x"; }
                       chmod((dir + "/libqzwgtb.so").c_str(), 0666);
                     },
                     "libqzwgtb.so is writable by others"},
        CheckFinding{"ownerGone",
                     [](const std::string& dir) { ChangeUser(dir, "ROSSI"); },
                     "mend: tavenadm repair"}),
    [](const testing::TestParamInfo<CheckFinding>& info) { return std::string(info.param.name); });

// The advice about the files, followed as printed, leaves check clean.
TEST_F(TavenadmTest, TheFilesAdviceFollowedLeavesCheckClean) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  // Two things are made writable by everyone, the directory and one library in it, so check has
  // two pieces of advice to give.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  { std::ofstream(dir_ + "/libqzwgtb.so") << "x"; }
  ASSERT_EQ(chmod((dir_ + "/libqzwgtb.so").c_str(), 0666), 0);
  EXPECT_EQ(Run({"check", dir_}), kCheckWarnings);
  std::istringstream said(out_.str());
  int followed = 0;
  for (std::string line; std::getline(said, line);) {
    // Picks the lines that offer a command and runs the command exactly as printed. The match
    // starts at the colon, so at + 2 skips it and the blank, and the rest begins with chmod. If
    // the advice were no complete shell command, the run would fail here.
    const size_t at = line.find(": chmod ");
    if (at == std::string::npos) continue;
    ASSERT_EQ(std::system(line.substr(at + 2).c_str()), 0) << line;
    ++followed;
  }
  // Both pieces of advice must have been found; with none the clean check below could not be
  // reached by following them.
  EXPECT_EQ(followed, 2);
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
}

// Deletes a user but not her messages, then compares the store before and after the repair.
// Messages she owned must go; copies that others own stay, even when she is their partner.
TEST_F(TavenadmTest, RepairRemovesTheMessagesOfUsersWhoAreGoneAndNothingElse) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  const std::map<uint32_t, MessageRecord> before = AllMessages();
  ChangeUser(dir_, "ROSSI");
  ASSERT_EQ(Run({"repair", dir_}), kAdminOk) << err_.str();
  const std::string report = out_.str();
  const std::map<uint32_t, MessageRecord> after = AllMessages();
  size_t rossis = 0;
  for (const auto& [number, m] : before) {
    const bool gone = FieldText(m.ownerId) == "ROSSI";
    rossis += gone;
    EXPECT_EQ(after.count(number), gone ? 0u : 1u) << number;
    // The report has to name exactly the removed messages. The word after the number keeps the
    // search exact: "message 1 of" is not found in "message 12 of".
    const std::string line = "removed message " + std::to_string(number) + " of ROSSI";
    EXPECT_EQ(report.find(line) != std::string::npos, gone) << line << "\n" << report;
  }
  // Without a message of hers in the demo, all comparisons above would pass and prove nothing.
  ASSERT_GT(rossis, 0u);
  EXPECT_NE(report.find(std::to_string(rossis) + " messages removed"), std::string::npos) << report;
  ASSERT_EQ(Run({"check", dir_}), kAdminOk) << out_.str();
  EXPECT_EQ(out_.str().find("is not in the directory"), std::string::npos) << out_.str();
  // A second repair has nothing to do.
  ASSERT_EQ(Run({"repair", dir_}), kAdminOk);
  EXPECT_NE(out_.str().find("0 messages removed"), std::string::npos) << out_.str();
}

// A store made before the text index: check advises, upgrade adds and builds it, and then
// every message is found by a word of its subject.
TEST_F(TavenadmTest, UpgradeGivesAStoreMadeBeforeItTheTextIndex) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  const std::map<uint32_t, MessageRecord> messages = AllMessages();
  ASSERT_FALSE(messages.empty());
  // Copies the key definitions line by line and leaves out the one that declares the text index.
  // Key 10 stays, which is why the upgrade below says that it is there already.
  std::string keys;
  std::istringstream in(StoreKeyDefinitions());
  for (std::string line; std::getline(in, line);)
    if (line.rfind("text ", 0) != 0) keys += line + "\n";
  const std::string store = StorePath(dir_ + "/");
  const std::string old = dir_ + "/OLD.DBD";
  std::string error;
  ASSERT_EQ(RecmanCreateFile(old, keys, error), B_OK) << error;
  PositionBlock position;
  ASSERT_EQ(RecordOpen(position, old), B_OK);
  for (auto [number, m] : messages) {
    KeyBuffer key;
    uint16_t length = MessageStoredLength(m);
    ASSERT_EQ(RecordCall(B_INSERT, position, &m, length, key, kStoreKeyNumber), B_OK);
  }
  RecordClose(position);
  // The older file is built under another name and takes the store's place only when it is filled
  // and closed.
  fs::rename(old, store);

  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str() << "advice is no warning";
  EXPECT_NE(out_.str().find("advice: " + store + " was made before its text index, so Find cannot search its "
                            "messages; tavenadm upgrade " + dir_ + " adds it"),
            std::string::npos) << out_.str();
  ASSERT_EQ(Run({"upgrade", dir_}), kAdminOk) << err_.str();
  EXPECT_EQ(out_.str(), store + " has key 10 already\nadded a text index to " + store +
                            ", so Find searches its messages\nbuilt the text index of " + store + "\n");
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
  EXPECT_EQ(out_.str().find("advice:"), std::string::npos) << out_.str();
  ASSERT_EQ(RecordOpen(position, store), B_OK);
  for (const auto& [number, m] : messages) {
    const std::string subject = FieldText(m.subject);
    // A subject that yields no searchable word cannot be found by one, so such a message is passed
    // over.
    if (RecmanFoldWords(subject.data(), subject.size()).empty()) continue;
    std::vector<std::string> found;
    KeyBuffer owner;
    // The search is limited to one owner, as a workstation's search in its own list would be.
    owner.SetText(FieldText(m.ownerId).c_str());
    ASSERT_EQ(RecmanFindText(position.bytes, subject.c_str(), kStoreKeyOwner, owner.bytes, kKeyBufferLength,
                             kStoreKeyNumber, found), B_OK);
    bool mine = false;
    // The results are values of the message number key, four raw bytes each, so they are compared
    // as bytes with the number looked for. Several messages may match, and one equal value is
    // enough.
    for (const std::string& v : found) mine = mine || (v.size() == 4 && std::memcmp(v.data(), &number, 4) == 0);
    EXPECT_TRUE(mine) << subject;
  }
  RecordClose(position);
  ASSERT_EQ(Run({"repair", dir_}), kAdminOk);  // not repair's business
  EXPECT_EQ(out_.str().find("text index"), std::string::npos) << out_.str();
}

TEST_F(TavenadmTest, ControlCharactersOfRecordsReachTheTerminalEscaped) {
  ASSERT_EQ(Run({"init", dir_}), kAdminOk);
  PositionBlock position;
  ASSERT_EQ(RecordOpen(position, DirectoryPath(dir_ + "/")), B_OK);
  UserRecord user = EmptyUser();
  SetUserId(user, "EVE");
  // Holds an escape sequence that many terminals take as an order to change the window title, and
  // a delete character as the first name. Printed raw, a user's name could control the
  // administrator's terminal.
  SetUserNames(user, "Eve\x1B]0;owned\x07", "\x7F");
  uint16_t length = kDirectoryRecordSize;
  KeyBuffer key;
  ASSERT_EQ(RecordCall(B_INSERT, position, &user, length, key, kDirectoryKeyRecordNumber), B_OK);
  RecordClose(position);
  ASSERT_EQ(Run({"users", dir_}), kAdminOk);
  const std::string listing = out_.str();
  EXPECT_NE(listing.find("Eve\\x1B]0;owned\\x07, \\x7F"), std::string::npos) << listing;
  // Nothing below a blank may be left except the line breaks of the listing. The cast matters
  // because char can be signed, and the bytes of UTF-8 characters would then count as negative.
  for (char c : listing) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

// A record whose data no longer matches its keys stops the walks; the tools say where the
// damage is named.
TEST_F(TavenadmTest, DamageStopsTheListingsAndNamesRecutil) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  // Changes the stored data behind the record manager's back, with the SQLite shell. Four bytes
  // are kept, nine are replaced and the rest follows from byte 14 on, so the record keeps its
  // length and only its content no longer agrees with the key values stored beside it.
  const std::string damage = "sqlite3 '" + dir_ +
                             "/ADR.DBD' \"UPDATE records SET data = substr(data,1,4) || "
                             "x'41444D494E00000000' || substr(data,14) WHERE id = 2\"";
  ASSERT_EQ(std::system(damage.c_str()), 0);
  // repair is among the commands that stop: with a walk cut short it could take existing users for
  // missing ones and remove their messages.
  for (const char* command : {"check", "users", "repair"}) {
    EXPECT_EQ(Run({command, dir_}), std::string(command) == "check" ? kCheckErrors : kAdminFailed) << command;
    EXPECT_NE(err_.str().find("recutil check " + dir_ + "/ADR.DBD names the damage"), std::string::npos)
        << command << ": " << err_.str();
  }
}

// ---- the office value and passwords ------------------------------------------------------

// Both record files of `dir` become links to tables `prefix`ADR and `prefix`STATUS on the
// test server, their records copied there.
void MoveToServer(const std::string& dir, const std::string& prefix) {
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  for (const char* name : {"ADR", "STATUS"}) {
    // The link is first made under a name of its own, because the record file must still be there
    // as the source of the copy. Only when all records have arrived does the rename put the link
    // in the file's place. The prefix keeps the tables of several tests on the shared server
    // apart.
    const std::string file = dir + "/" + name + ".DBD", link = dir + "/" + name + ".LNK";
    std::string error;
    long long copied = 0;
    ASSERT_EQ(RecmanCreateServerFile(link, std::string(name) == "ADR" ? DirectoryKeyDefinitions() : StoreKeyDefinitions(),
                                     server.Conninfo(), prefix + name, error), B_OK) << error;
    ASSERT_EQ(RecmanCopyFile(file, link, copied, error), B_OK) << error;
    ASSERT_EQ(std::rename(link.c_str(), file.c_str()), 0);
  }
}

// Reads `userId`'s field and compares `typed` with it as the login does: with the value
// the directory gives, or none.
PasswordMatch LoginMatch(const std::string& dir, const char* userId, const char* typed) {
  PositionBlock position;
  EXPECT_EQ(RecordOpen(position, DirectoryPath(dir + "/")), B_OK);
  KeyBuffer key;
  key.SetText(userId);
  UserRecord user;
  uint16_t length = kDirectoryRecordSize;
  EXPECT_EQ(RecordCall(B_GET_EQUAL, position, &user, length, key, kDirectoryKeyUserId), B_OK);
  RecordClose(position);
  OfficeValue office;
  // A value that cannot be loaded gives NoMatch, the same answer as a wrong password. Callers pass
  // the typed text in upper case and Windows-1252, so a password set as "secret" is compared as
  // "SECRET".
  if (LoadOfficeValue(dir + "/", false, office) != B_OK) return PasswordMatch::NoMatch;
  return MatchPassword(user.password, &office, userId, typed);
}

// Looks only at the stored field. Unlike LoginMatch it does not need the office value, so it can
// tell a cleared password from one that merely no longer matches.
bool HasPassword(const std::string& dir, const char* userId) {
  PositionBlock position;
  EXPECT_EQ(RecordOpen(position, DirectoryPath(dir + "/")), B_OK);
  KeyBuffer key;
  key.SetText(userId);
  UserRecord user;
  uint16_t length = kDirectoryRecordSize;
  EXPECT_EQ(RecordCall(B_GET_EQUAL, position, &user, length, key, kDirectoryKeyUserId), B_OK);
  RecordClose(position);
  return UserHasPassword(user);
}

std::string FileText(const std::string& path) {
  // A file that cannot be opened gives an empty string, so callers that care whether it exists ask
  // separately.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
  // Removing the old file first also works when it is write-protected, as the files of the office
  // value are.
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << text;
}

// Each line of the input answers one question for a password, in the order in which the tool asks.
// With demo there are six users and so six lines; an empty line leaves that user without a
// password.
int RunWithInput(const std::vector<std::string>& arguments, const std::string& input,
                 std::ostringstream& out, std::ostringstream& err) {
  std::istringstream in(input);
  out.str("");
  err.str("");
  return RunTavenadm(arguments, in, out, err);
}

struct LockOutCase {
  const char* name;
  // Gets the directory of a second office as well, for the case in which its value is copied into
  // the first.
  std::function<void(const std::string& dir, const std::string& otherOffice)> damage;
};

class LockOutTest : public TavenadmTest, public testing::WithParamInterface<LockOutCase> {
 protected:
  int RunIn(const std::vector<std::string>& arguments, const std::string& input) {
    return RunWithInput(arguments, input, out_, err_);
  }
};

// ADMIN and BAKER have passwords stored with the office value; the value is lost in each
// way. check calls it an error and names both ways out; repair alone makes no new value;
// each way, followed, lets the office log in again.
TEST_P(LockOutTest, CheckSaysWhatToRestoreAndEachWayOutLetsTheOfficeLogIn) {
  const std::string other = root_ + "/other";
  ASSERT_EQ(Run({"init", other}), kAdminOk) << err_.str();
  ASSERT_EQ(RunIn({"demo", dir_, "--passwords"}, "secret\nkey\n\n\n\n\n"), kAdminOk) << err_.str();
  ASSERT_EQ(LoginMatch(dir_, "ADMIN", "SECRET"), PasswordMatch::Current);
  ASSERT_EQ(LoginMatch(dir_, "BAKER", "KEY"), PasswordMatch::Current);
  ASSERT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
  // Keeps the good value in memory, which plays the part of the backup in the first round.
  const std::string backup = FileText(dir_ + "/" + kOfficeValueFile);
  const std::string value = dir_ + "/" + kOfficeValueFile;

  // The order of the rounds matters. Restoring brings the office back to its starting state, so
  // the second round can damage it again. Making a new value ends that state for good, because the
  // old passwords are cleared.
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restored from the backup" : "made anew");
    GetParam().damage(dir_, other);
    EXPECT_NE(LoginMatch(dir_, "ADMIN", "SECRET"), PasswordMatch::Current);
    ASSERT_EQ(Run({"check", dir_}), kCheckErrors) << out_.str();
    const std::string said = out_.str();
    EXPECT_NE(said.find("the passwords of ADMIN, BAKER were stored"), std::string::npos) << said;
    EXPECT_NE(said.find("back from a backup"), std::string::npos) << said;
    EXPECT_NE(said.find("tavenadm repair " + dir_ + " --new-office-value"), std::string::npos) << said;

    // Depending on the case the value is gone or damaged. A plain repair has to leave either state
    // as it is, because a new value would make the passwords of ADMIN and BAKER useless without
    // anyone having agreed to it.
    const bool there = fs::exists(value);
    const std::string damaged = there ? FileText(value) : "";
    EXPECT_EQ(Run({"repair", dir_}), kAdminFailed);
    EXPECT_NE(out_.str().find("not made anew"), std::string::npos) << out_.str();
    EXPECT_EQ(fs::exists(value), there);
    if (there) {
      EXPECT_EQ(FileText(value), damaged);
    }
    // The refused repair cleared no password either, so restoring the value is still possible.
    EXPECT_TRUE(HasPassword(dir_, "ADMIN"));

    if (restore) {
      WriteText(value, backup);  // "copy TAVENL.SLT alone from it"
      EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
      EXPECT_EQ(LoginMatch(dir_, "ADMIN", "SECRET"), PasswordMatch::Current);
      EXPECT_EQ(LoginMatch(dir_, "BAKER", "KEY"), PasswordMatch::Current);
    } else {
      ASSERT_EQ(Run({"repair", dir_, "--new-office-value"}), kAdminOk) << err_.str();
      const std::string report = out_.str();
      EXPECT_NE(report.find("cleared the password of ADMIN"), std::string::npos) << report;
      EXPECT_NE(report.find("cleared the password of BAKER"), std::string::npos) << report;
      // ROSSI had no password, and the report must not name users for whom nothing changed.
      EXPECT_EQ(report.find("cleared the password of ROSSI"), std::string::npos) << report;
      EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
      // The next login sets a new password, with the new value.
      EXPECT_FALSE(HasPassword(dir_, "ADMIN"));
      ASSERT_EQ(RunIn({"password", dir_, "ADMIN", "--set"}, "fresh\n"), kAdminOk) << err_.str();
      EXPECT_EQ(LoginMatch(dir_, "ADMIN", "FRESH"), PasswordMatch::Current);
      // The new value differs from the old one, so the backup of the value no longer fits this
      // office.
      EXPECT_NE(FileText(value), backup);
    }
  }
}

// The value is lost in four ways: the file is gone, it holds another office's intact value, it is
// cut to 40 characters, or it holds a new value of full length. In the second and last case the
// file alone looks right, so check has to notice by other means that the passwords do not belong
// to it.
INSTANTIATE_TEST_SUITE_P(
    Losses, LockOutTest,
    testing::Values(
        LockOutCase{"missing", [](const std::string& dir, const std::string&) { fs::remove(dir + "/" + kOfficeValueFile); }},
        LockOutCase{"anotherOffices",
                    [](const std::string& dir, const std::string& other) {
                      WriteText(dir + "/" + kOfficeValueFile, FileText(other + "/" + kOfficeValueFile));
                    }},
        LockOutCase{"truncated",
                    [](const std::string& dir, const std::string&) {
                      const std::string path = dir + "/" + kOfficeValueFile;
                      WriteText(path, FileText(path).substr(0, 40));
                    }},
        LockOutCase{"replaced",
                    [](const std::string& dir, const std::string&) {
                      // As a tool that made a new value in its place would.
                      WriteText(dir + "/" + kOfficeValueFile, std::string(64, 'c') + "\n");
                    }}),
    [](const testing::TestParamInfo<LockOutCase>& info) { return std::string(info.param.name); });

// A lost value that no password depends on is made anew by repair alone, and check is
// clean after it.
TEST_F(TavenadmTest, RepairMakesALostValueThatNoPasswordDependsOn) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk) << err_.str();
  fs::remove(dir_ + "/" + kOfficeValueFile);
  // The same loss that is an error in the tests above is only a warning here, since no user of
  // this office has a password that depends on the value.
  EXPECT_EQ(Run({"check", dir_}), kCheckWarnings) << out_.str();
  ASSERT_EQ(Run({"repair", dir_}), kAdminOk) << out_.str() << err_.str();
  EXPECT_NE(out_.str().find("made a new"), std::string::npos) << out_.str();
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
  // And a value without its fingerprint (a directory from before it) gets one.
  fs::remove(dir_ + "/" + kOfficeFingerprintFile);
  // The value itself is intact this time, so repair only records its fingerprint and does not make
  // a new value.
  EXPECT_EQ(Run({"check", dir_}), kCheckWarnings) << out_.str();
  ASSERT_EQ(Run({"repair", dir_}), kAdminOk);
  EXPECT_NE(out_.str().find("recorded the fingerprint"), std::string::npos) << out_.str();
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
}

// A workstation's login never makes a value where the fingerprint says there was one.
TEST_F(TavenadmTest, ALostValueIsNotMadeAgainByALogin) {
  ASSERT_EQ(Run({"init", dir_}), kAdminOk);
  fs::remove(dir_ + "/" + kOfficeValueFile);
  OfficeValue value;
  // Asks with true, unlike the read in LoginMatch, and still gets "file not found": the
  // fingerprint that init left shows that a value existed. A newly made one would hide the loss
  // and fit none of the stored passwords.
  EXPECT_EQ(LoadOfficeValue(dir_ + "/", true, value), B_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(dir_ + "/" + kOfficeValueFile));
}

TEST_F(TavenadmTest, CheckExitsZeroOneOrTwo) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk);
  // The codes are written as numbers because scripts depend on the numbers, not on the names of
  // the constants.
  EXPECT_EQ(Run({"check", dir_}), 0) << out_.str();
  ChangeUser(dir_, "ROSSI");  // her messages stay: warnings
  EXPECT_EQ(Run({"check", dir_}), 1) << out_.str();
  ChangeUser(dir_, "ADMIN");  // no administrator: an error
  EXPECT_EQ(Run({"check", dir_}), 2) << out_.str();
  EXPECT_NE(out_.str().find("1 errors"), std::string::npos) << out_.str();
  std::string output;
  EXPECT_EQ(RunProgram("--help", output), 0);
  EXPECT_NE(output.find("exits 0 when all is well, 1 with warnings only"), std::string::npos) << output;
}

class PasswordTest : public TavenadmTest {
 protected:
  int RunIn(const std::vector<std::string>& arguments, const std::string& input) {
    return RunWithInput(arguments, input, out_, err_);
  }
  // Set, log in, clear: the next login sets one; for ADMIN and a user.
  void SetAndClear() {
    for (const char* userId : {"ADMIN", "BAKER"}) {
      SCOPED_TRACE(userId);
      // The typed text ends in a small a umlaut, sent as the two UTF-8 bytes C3 A4. It is
      // converted to Windows-1252 and raised to upper case, which makes it the single byte C4
      // expected below.
      ASSERT_EQ(RunIn({"password", dir_, userId, "--set"}, "Abc\xc3\xa4\n"), kAdminOk) << err_.str();
      EXPECT_NE(out_.str().find(std::string("set the password of ") + userId), std::string::npos);
      // As the login's fields give it: upper case, Windows-1252.
      EXPECT_EQ(LoginMatch(dir_, userId, "ABC\xC4"), PasswordMatch::Current);
      // Shows that the umlaut counts: had it been dropped on the way, the shorter text would
      // match.
      EXPECT_EQ(LoginMatch(dir_, userId, "ABC"), PasswordMatch::NoMatch);
      ASSERT_EQ(Run({"password", dir_, userId}), kAdminOk) << err_.str();
      EXPECT_FALSE(HasPassword(dir_, userId));
      EXPECT_NE(out_.str().find("the next login sets a new one"), std::string::npos);
    }
  }
};

TEST_F(PasswordTest, SetsAndClearsOnRecordFiles) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk);
  SetAndClear();
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
}

// The same steps with both record files turned into links, so setting and clearing must not depend
// on a local file.
TEST_F(PasswordTest, SetsAndClearsOnTheServer) {
  ASSERT_EQ(Run({"demo", dir_}), kAdminOk);
  MoveToServer(dir_, "PW");
  SetAndClear();
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
}

struct RefusedPassword {
  const char* name;
  // The word DIR stands for the office directory, which does not exist yet when the cases are
  // listed; the test puts the real path in its place.
  std::vector<std::string> arguments;
  std::string input;
  const char* said;
};

class PasswordRefusedTest : public PasswordTest, public testing::WithParamInterface<RefusedPassword> {};

// Starts from an office whose administrator has a known password. Whatever the refusal, that
// password must still open the office at the end.
TEST_P(PasswordRefusedTest, ChangesNothing) {
  ASSERT_EQ(RunIn({"init", dir_, "--passwords"}, "old\n"), kAdminOk) << err_.str();
  std::vector<std::string> arguments = GetParam().arguments;
  for (std::string& a : arguments)
    if (a == "DIR") a = dir_;
  EXPECT_NE(RunIn(arguments, GetParam().input), kAdminOk);
  EXPECT_NE(err_.str().find(GetParam().said), std::string::npos) << err_.str();
  EXPECT_EQ(LoginMatch(dir_, "ADMIN", "OLD"), PasswordMatch::Current);
}

// Nine characters exceed the limit by one. An empty line and the end of the input are different
// cases with different messages. The last case gives the password as an argument, which is refused
// as a wrong command line.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordRefusedTest,
    testing::Values(
        RefusedPassword{"tooLong", {"password", "DIR", "ADMIN", "--set"}, "123456789\n", "1 to 8 characters"},
        RefusedPassword{"empty", {"password", "DIR", "ADMIN", "--set"}, "\n", "1 to 8 characters"},
        RefusedPassword{"noInput", {"password", "DIR", "ADMIN", "--set"}, "", "standard input ended"},
        RefusedPassword{"control", {"password", "DIR", "ADMIN", "--set"}, "a\tb\n", "control character"},
        RefusedPassword{"unknownUser", {"password", "DIR", "NOBODY"}, "", "there is no user NOBODY"},
        RefusedPassword{"onTheCommandLine", {"password", "DIR", "ADMIN", "secret"}, "", "wrong arguments"}),
    [](const testing::TestParamInfo<RefusedPassword>& info) { return std::string(info.param.name); });

// As a user who may not write the directory: root writes any, so the case runs as nobody.
TEST_F(PasswordTest, RefusesADirectoryItCannotWrite) {
  ASSERT_EQ(RunIn({"init", dir_, "--passwords"}, "old\n"), kAdminOk) << err_.str();
  // mkdtemp creates the root for its owner alone. Without the right to pass through it, the other
  // user would fail there and not at the office directory.
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  // The child is a process of its own, so what it writes into its string streams never reaches the
  // parent. The pipe carries the error text, and the exit status carries the result.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // The group is changed first, because after giving up root the process may no longer change
    // it. Code 99 marks a failed change and cannot be mistaken for an answer of the tool.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    std::istringstream in("new\n");
    std::ostringstream out, err;
    const int result = RunTavenadm({"password", dir_, "ADMIN", "--set"}, in, out, err);
    const std::string said = err.str();
    (void)!write(pipeEnds[1], said.data(), said.size());
    // _exit ends the child without running the exit handlers and static destructors it shares with
    // the test program.
    _exit(result);
  }
  // The parent has to close its own writing end, otherwise the read loop would never see the end
  // of the data and would wait for ever.
  close(pipeEnds[1]);
  std::string said;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) said.append(buffer, size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Write permission comes back before any assertion can end the test, because TearDown has to be
  // able to empty the directory.
  chmod(dir_.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kAdminFailed);
  EXPECT_NE(said.find("cannot write in " + dir_), std::string::npos) << said;
  EXPECT_EQ(LoginMatch(dir_, "ADMIN", "OLD"), PasswordMatch::Current);
}

// A value this user cannot read is no lost value: neither repair nor its option replaces it.
TEST_F(PasswordTest, AValueThisUserCannotReadIsLeftAlone) {
  ASSERT_EQ(RunIn({"init", dir_, "--passwords"}, "old\n"), kAdminOk) << err_.str();
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  // The directory itself is open to everyone, so the other user would be able to replace the file.
  // That it stays is then the tool's decision and not the work of the permissions.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const std::string value = dir_ + "/" + kOfficeValueFile;
  ASSERT_EQ(chmod(value.c_str(), 0400), 0);
  const std::string before = FileText(value);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    std::ostringstream out, err;
    const int checked = RunTavenadm({"check", dir_}, out, err);
    // Even the option that permits a new value must not help here: an unreadable value may be
    // perfectly good, and replacing it would lock out the users whose passwords depend on it.
    const int repaired = RunTavenadm({"repair", dir_, "--new-office-value"}, out, err);
    const bool said = out.str().find("cannot be read by this user") != std::string::npos;
    // The three findings are folded into one exit code, since the parent can see nothing else of
    // the child.
    _exit(checked == kCheckErrors && repaired == kAdminFailed && said ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod(dir_.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(FileText(value), before);
  EXPECT_EQ(LoginMatch(dir_, "ADMIN", "OLD"), PasswordMatch::Current);
}

// From a script: the program reads the password from standard input, never its arguments.
TEST_F(PasswordTest, TheProgramReadsThePasswordFromStandardInput) {
  std::string output;
  ASSERT_EQ(RunProgram("init '" + dir_ + "'", output), 0) << output;
  // printf supplies the line through a pipe. The shell returns the status of the last command in
  // the pipe, which is the tool.
  const std::string command = "printf 'x\\n' | '" TAVENADM_PROGRAM "' password '" + dir_ + "' ADMIN --set";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(LoginMatch(dir_, "ADMIN", "X"), PasswordMatch::Current);
}

// ---- backup and restore ---------------------------------------------------------------

// A workstation sending in a loop: after each pair the store acknowledged, its two numbers
// go down `acknowledged`.
[[noreturn]] void SendInALoop(const std::string& dir, int acknowledged) {
  PositionBlock position;
  if (RecordOpen(position, StorePath(dir + "/")) != B_OK) _exit(3);
  MessageRecord content = EmptyMessage();
  content.sentDate = MakeRecordDate(4, 1, 2027);
  content.sentTime = MakeRecordTime(9, 0, 0);
  SetMessageSubject(content, "Under load");
  SetMessageText(content, "Sent while the backup runs.");
  // Runs until the parent kills the process. The codes 3 and 4 tell a store that could not be
  // opened from a pipe that could not be written.
  for (;;) {
    const PairResult written = WriteMessagePair(position, "BAKER", "ROSSI", content);
    if (written.status != B_OK) continue;  // a lock wait given up: the send is tried again
    // The numbers are sent only after the store reported success. So the parent never knows of a
    // message that the store has not accepted, and each number it reads may be demanded from the
    // backup.
    const uint32_t numbers[2] = {written.numbers.outgoing, written.numbers.incoming};
    if (write(acknowledged, numbers, sizeof numbers) != ssize_t(sizeof numbers)) _exit(4);
  }
}

class BackupTest : public TavenadmTest {
 protected:
  int RunIn(const std::vector<std::string>& arguments, const std::string& input) {
    return RunWithInput(arguments, input, out_, err_);
  }
  // Reads `count` acknowledged pairs from the writer.
  void ReadAcknowledged(int from, size_t count, std::vector<uint32_t>& numbers) {
    for (size_t i = 0; i < count; ++i) {
      uint32_t pair[2];
      // Both numbers are written with one call, and a write this small enters a pipe as a whole.
      // The read therefore gets a complete pair; a writer that died early shows up as a short
      // read.
      ASSERT_EQ(read(from, pair, sizeof pair), ssize_t(sizeof pair));
      numbers.push_back(pair[0]);
      numbers.push_back(pair[1]);
    }
  }
};

// A second process keeps sending while the backup is taken. Pairs acknowledged before the backup
// started must all be in it, and the restore must refuse to work under a running workstation, then
// succeed once it has ended.
TEST_F(BackupTest, UnderLoadKeepsEveryAcknowledgedMessageAndRestoresWithLogins) {
  ASSERT_EQ(RunIn({"demo", dir_, "--passwords"}, "secret\nkey\n\n\n\n\n"), kAdminOk) << err_.str();
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(pipeEnds[0]);
    SendInALoop(dir_, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  std::vector<uint32_t> before;  // acknowledged before the backup began
  ReadAcknowledged(pipeEnds[0], 50, before);
  const std::string backup = root_ + "/backup";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run({"backup", dir_, backup}), kAdminOk) << err_.str();
  const auto took = std::chrono::steady_clock::now() - start;
  // The time is printed for whoever reads the log; no limit is tested, since it depends on the
  // machine.
  std::cout << "backup under load took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  std::vector<uint32_t> after;
  ReadAcknowledged(pipeEnds[0], 20, after);  // the workstation went on working

  // While it works, restore is refused and names it.
  EXPECT_EQ(Run({"restore", backup, dir_}), kAdminFailed);
  // The message gives the process number, so an administrator knows which workstation to close.
  EXPECT_NE(err_.str().find("process " + std::to_string(writer)), std::string::npos) << err_.str();
  kill(writer, SIGKILL);
  // Waiting for the killed process makes sure that it has really gone, along with its hold on the
  // files, before the restore is tried again.
  waitpid(writer, nullptr, 0);
  close(pipeEnds[0]);
  const size_t live = AllMessages().size();

  ASSERT_EQ(Run({"restore", backup, dir_}), kAdminOk) << err_.str();
  const std::map<uint32_t, MessageRecord> restored = AllMessages();
  // Messages sent after the backup are gone again. Fewer records than before the restore show that
  // the store was really replaced and not merely left in place.
  EXPECT_LT(restored.size(), live);
  // The list holds the outgoing and the incoming number of each pair side by side, 100 entries for
  // 50 pairs, hence the step of 2. Both copies must be there and point at each other, so the
  // backup cut no pair in half.
  for (size_t i = 0; i < before.size(); i += 2) {
    ASSERT_EQ(restored.count(before[i]), 1u) << before[i];
    ASSERT_EQ(restored.count(before[i + 1]), 1u) << before[i + 1];
    EXPECT_EQ(restored.at(before[i]).partnerNumber, before[i + 1]);
    EXPECT_EQ(restored.at(before[i + 1]).partnerNumber, before[i]);
  }
  // Warnings are allowed at this point; only an error would mean that the restored records do not
  // fit together.
  EXPECT_NE(Run({"check", dir_}), kCheckErrors) << out_.str();
  EXPECT_EQ(LoginMatch(dir_, "ADMIN", "SECRET"), PasswordMatch::Current);
  EXPECT_EQ(LoginMatch(dir_, "BAKER", "KEY"), PasswordMatch::Current);
  struct stat info {};
  ASSERT_EQ(stat((backup + "/ADR.DBD").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "a backup holds password hashes";
}

// Loses the office value and gets it back from a backup. The attempt with a folder that does not
// exist comes first, while the office is still damaged, and has to leave everything as it was.
TEST_F(BackupTest, RestorePutsTheValueBackAndRefusesWhatIsNoBackup) {
  ASSERT_EQ(RunIn({"init", dir_, "--passwords"}, "secret\n"), kAdminOk) << err_.str();
  const std::string backup = root_ + "/backup";
  ASSERT_EQ(Run({"backup", dir_, backup}), kAdminOk) << err_.str();
  EXPECT_EQ(Run({"backup", dir_, backup}), kAdminFailed) << "never over an existing folder";
  fs::remove(dir_ + "/" + kOfficeValueFile);
  ASSERT_EQ(Run({"check", dir_}), kCheckErrors);
  EXPECT_NE(out_.str().find("tavenadm restore " + dir_ + " BACKUP"), std::string::npos) << out_.str();
  EXPECT_EQ(Run({"restore", root_ + "/nothing", dir_}), kAdminFailed);
  EXPECT_NE(err_.str().find("nothing was changed"), std::string::npos) << err_.str();
  ASSERT_EQ(Run({"restore", backup, dir_}), kAdminOk) << err_.str();
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
  EXPECT_EQ(LoginMatch(dir_, "ADMIN", "SECRET"), PasswordMatch::Current);
}

// A server office: the backup holds its tables' records; restore puts them into new server
// files and points the links at them, so the old tables stay untouched.
TEST_F(BackupTest, OfAServerOfficeRestoresIntoNewServerFiles) {
  ASSERT_EQ(RunIn({"demo", dir_, "--passwords"}, "secret\n\n\n\n\n\n"), kAdminOk) << err_.str();
  MoveToServer(dir_, "BK");
  const size_t backedUp = AllMessages().size();
  const std::string backup = root_ + "/backup";
  ASSERT_EQ(Run({"backup", dir_, backup}), kAdminOk) << err_.str();
  ASSERT_FALSE(recman::IsLinkFile(backup + "/STATUS.DBD")) << "a backup holds the records themselves";
  // Makes the live office differ from its backup: without ROSSI and, after the repair, without her
  // messages. Only then do the equal counts after the restore prove anything.
  ChangeUser(dir_, "ROSSI");
  ASSERT_EQ(Run({"repair", dir_}), kAdminOk);
  ASSERT_LT(AllMessages().size(), backedUp);

  ASSERT_EQ(Run({"restore", backup, dir_}), kAdminOk) << err_.str();
  // The restore leaves the former tables on the server, and the administrator is told that
  // dropping them is up to him.
  EXPECT_NE(out_.str().find("stay there until you drop them"), std::string::npos) << out_.str();
  EXPECT_TRUE(recman::IsLinkFile(dir_ + "/STATUS.DBD"));
  EXPECT_EQ(AllMessages().size(), backedUp);
  EXPECT_EQ(AllUsers(kDirectoryKeyRecordNumber).size(), 6u);
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
  EXPECT_EQ(LoginMatch(dir_, "ADMIN", "SECRET"), PasswordMatch::Current);
}

// ---- a server office from the tools alone -----------------------------------------------

// A database of its own on the test server, as one office has; its connection string.
std::string OfficeDatabase(const std::string& name) {
  recman_test::PgServer& server = recman_test::PgServer::Get();
  std::string error;
  // Each office gets its own database, as the table names are the same in all of them. The name
  // stands unquoted in the statement, and PostgreSQL turns unquoted names into lower case, so
  // callers have to pass a plain lower-case name or the connection string would not find it.
  EXPECT_TRUE(server.Exec("CREATE DATABASE " + name, error)) << error;
  std::string conninfo = server.Conninfo();
  // The replaced text "dbname=postgres" is 15 characters long.
  conninfo.replace(conninfo.find("dbname=postgres"), 15, "dbname=" + name);
  return conninfo;
}

// Sends one pair from `sender` to `recipient` in a process of its own, as a workstation.
bool SendFromAnotherProcess(const std::string& dir, const char* sender, const char* recipient) {
  // A process of its own has its own connection to the server, so the two senders meet only in the
  // tables. Exit code 3 stands for a store that could not be opened, 4 for a send that failed.
  const pid_t child = fork();
  if (child == 0) {
    PositionBlock position;
    if (RecordOpen(position, StorePath(dir + "/")) != B_OK) _exit(3);
    MessageRecord content = EmptyMessage();
    content.sentDate = MakeRecordDate(4, 1, 2027);
    content.sentTime = MakeRecordTime(10, 0, 0);
    SetMessageSubject(content, std::string("From ") + sender);
    SetMessageText(content, "Over the server.");
    _exit(WriteMessagePair(position, sender, recipient, content).status == B_OK ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Prepares an office whose record files are links, sends from two other processes and finds both
// messages from here. At the end a second directory tries to use the same tables and must be
// refused without leaving a link behind.
TEST_F(TavenadmTest, InitWithAServerMakesLinksTablesAndTheValueAndTwoWorkstationsUseThem) {
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  const std::string conninfo = OfficeDatabase("two_workstations");
  std::istringstream passwords("secret\n\n\n\n\n\n");
  out_.str("");
  err_.str("");
  ASSERT_EQ(RunTavenadm({"demo", dir_, "--server", conninfo, "--passwords"}, passwords, out_, err_),
            kAdminOk)
      << err_.str();
  EXPECT_NE(out_.str().find("a link to its tables on the server"), std::string::npos) << out_.str();
  for (const char* name : {"ADR.DBD", "STATUS.DBD"}) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(recman::IsLinkFile(path)) << name;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 022, 0u) << "a link decides which server every workstation talks to";
  }
  EXPECT_TRUE(fs::exists(dir_ + "/" + kOfficeValueFile));
  const size_t demo = AllMessages().size();
  ASSERT_EQ(demo, 24u);
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str() << err_.str();

  ASSERT_TRUE(SendFromAnotherProcess(dir_, "BAKER", "ROSSI"));
  ASSERT_TRUE(SendFromAnotherProcess(dir_, "ROSSI", "BAKER"));
  const std::map<uint32_t, MessageRecord> messages = AllMessages();
  // Two messages were sent and each is stored twice, for sender and recipient, which makes four
  // records more.
  EXPECT_EQ(messages.size(), demo + 4);
  std::set<std::string> subjects;
  for (const auto& [number, m] : messages) subjects.insert(FieldText(m.subject));
  // Both copies of a pair carry the same subject, so the set holds each of the two once.
  EXPECT_EQ(subjects.count("From BAKER") + subjects.count("From ROSSI"), 2u);
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
  EXPECT_EQ(LoginMatch(dir_, "ADMIN", "SECRET"), PasswordMatch::Current);

  // A second office on the same tables is refused, and leaves its directory unprepared.
  const std::string second = root_ + "/second";
  EXPECT_EQ(Run({"init", second, "--server", conninfo}), kAdminFailed);
  EXPECT_NE(err_.str().find("on the server"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(second + "/ADR.DBD"));
  EXPECT_FALSE(fs::exists(second + "/STATUS.DBD"));
}

// A workstation user the server does not let in: check says where to look.
TEST_F(TavenadmTest, CheckOnAServerThatRefusesTheUserSaysWhy) {
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  const std::string conninfo = OfficeDatabase("refusing");
  // A role that does not exist makes init fail. The next line succeeds with the same directory and
  // database, so the failed attempt left nothing that blocks it.
  ASSERT_EQ(Run({"init", dir_, "--server", conninfo + " user=nosuchrole"}), kAdminFailed);
  ASSERT_EQ(Run({"init", dir_, "--server", conninfo}), kAdminOk) << err_.str();
  std::string text = FileText(dir_ + "/ADR.DBD");
  // The connection string is the second line of the link file. The first search finds the start of
  // that line, the second its end, and the user is added there. Only the link for the users is
  // changed, which is enough to make check fail.
  const size_t line = text.find('\n') + 1;
  text.insert(text.find('\n', line), " user=nosuchrole");
  WriteText(dir_ + "/ADR.DBD", text);
  EXPECT_EQ(Run({"check", dir_}), kCheckErrors);
  EXPECT_NE(err_.str().find("did not let this user in"), std::string::npos) << err_.str();
}

// README's server office over TLS with verify-full: the test server gets a certificate of
// a test authority; with the workstation's root certificate (PGSSLROOTCERT, as
// ~/.postgresql/root.crt would be) init and check work, with another authority's they
// refuse the server.
TEST_F(TavenadmTest, AServerOfficeOverVerifiedTls) {
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  const std::string tls = server.Directory() + "/tls";
  fs::create_directories(tls);
  // Makes two authorities and a server certificate signed by the first. The name stands in
  // subjectAltName, which is what verify-full compares with the host. The key gets mode 600
  // because PostgreSQL does not accept a key that others may read.
  const std::string steps =
      "(cd '" + tls + "' && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj /CN=TestCA && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.crt -days 2 -subj /CN=OtherCA && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=db.office && "
      "printf 'subjectAltName=DNS:db.office' > ext && "
      "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 "
      "-extfile ext && chmod 600 server.key)";
  ASSERT_EQ(std::system((steps + " >/dev/null 2>&1").c_str()), 0) << steps;
  struct stat data {};
  ASSERT_EQ(stat((server.Directory() + "/data").c_str(), &data), 0);
  // The server runs as the owner of its data directory, which can be another user than the test's,
  // and it has to be able to read its key.
  ASSERT_EQ(chown((tls + "/server.key").c_str(), data.st_uid, data.st_gid), 0);
  std::string error;
  // Each statement is sent on its own, since neither ALTER SYSTEM nor CREATE DATABASE may run
  // inside a transaction block. The settings take effect with the reload, without a restart.
  for (const std::string& sql :
       {std::string("ALTER SYSTEM SET ssl = on"), "ALTER SYSTEM SET ssl_cert_file = '" + tls + "/server.crt'",
        "ALTER SYSTEM SET ssl_key_file = '" + tls + "/server.key'", std::string("SELECT pg_reload_conf()"),
        std::string("CREATE DATABASE tls_office")})
    ASSERT_TRUE(server.Exec(sql, error)) << sql << ": " << error;
  // The server's name as its certificate gives it; the address where it listens.
  std::string tcp = server.TcpConninfo();
  // host is the name checked against the certificate, and hostaddr is where the connection goes.
  // So the made-up name needs no entry in any name service.
  tcp.replace(tcp.find("host=127.0.0.1"), 14, "host=db.office hostaddr=127.0.0.1");
  tcp.replace(tcp.find("dbname=postgres"), 15, "dbname=tls_office");
  const std::string conninfo = tcp + " sslmode=verify-full";
  setenv("PGSSLROOTCERT", (tls + "/ca.crt").c_str(), 1);
  bool on = false;
  // Tries up to 50 times with a tenth of a second between, so about five seconds at most. A
  // connection object has to be released with PQfinish even when the connection failed.
  for (int i = 0; i < 50 && !on; ++i) {  // the reload takes effect shortly
    PGconn* pg = PQconnectdb(conninfo.c_str());
    on = PQstatus(pg) == CONNECTION_OK && PQsslInUse(pg);
    PQfinish(pg);
    if (!on) usleep(100000);
  }
  ASSERT_TRUE(on) << "the test server does not answer over TLS";

  ASSERT_EQ(Run({"init", dir_, "--server", conninfo}), kAdminOk) << err_.str();
  // Each check a program of its own, as on another workstation.
  std::string output;
  EXPECT_EQ(RunProgram("check '" + dir_ + "'", output), kCheckClean) << output;
  // The other authority did not sign the server's certificate, so the same office that passed just
  // now must be refused. The variable is passed on to the program that is started next.
  setenv("PGSSLROOTCERT", (tls + "/other.crt").c_str(), 1);
  EXPECT_EQ(RunProgram("check '" + dir_ + "'", output), kCheckErrors) << output;
  EXPECT_NE(output.find("did not let this user in"), std::string::npos) << output;
  // Removed again because later tests in this process also open connections to a server.
  unsetenv("PGSSLROOTCERT");
}

// sslmode=require encrypts but does not check who answers, so it is not enough for another host. A
// password in the string is refused as well, as the string would be stored in the link files that
// each workstation reads. A group together with a server, or --server without a value, is a wrong
// command line.
TEST_F(TavenadmTest, InitWithAServerRefusesWhatIsUnsafeOrWrong) {
  EXPECT_EQ(Run({"init", dir_, "--server", "host=db.example.org dbname=taven sslmode=require"}), kAdminFailed);
  EXPECT_NE(err_.str().find("verify-full"), std::string::npos) << err_.str();
  EXPECT_EQ(Run({"init", dir_, "--server", "host=/tmp dbname=taven password=x"}), kAdminFailed);
  EXPECT_NE(err_.str().find("password"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(dir_ + "/ADR.DBD"));
  EXPECT_EQ(Run({"init", dir_, "office", "--server", "host=/tmp"}), kAdminUsage);
  EXPECT_EQ(Run({"init", dir_, "--server"}), kAdminUsage);
}

// README's move of an office on record files to a server: backup, init --server a new
// directory, restore the backup there; every record and password comes along.
TEST_F(BackupTest, AnOfficeOnRecordFilesMovesToAServerWithTheTools) {
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  ASSERT_EQ(RunIn({"demo", dir_, "--passwords"}, "secret\nkey\n\n\n\n\n"), kAdminOk) << err_.str();
  const size_t messages = AllMessages().size();
  const std::string backup = root_ + "/backup";
  ASSERT_EQ(Run({"backup", dir_, backup}), kAdminOk) << err_.str();
  // From here on the helpers look at the new directory, so the counts and logins below are those
  // of the office on the server.
  dir_ = root_ + "/onserver";
  ASSERT_EQ(Run({"init", dir_, "--server", OfficeDatabase("moved")}), kAdminOk) << err_.str();
  // init gave the new office an administrator and an office value of its own. The restore has to
  // replace the value together with the records, otherwise the passwords brought along would not
  // match at the login checks below.
  ASSERT_EQ(Run({"restore", backup, dir_}), kAdminOk) << err_.str();
  EXPECT_TRUE(recman::IsLinkFile(dir_ + "/ADR.DBD"));
  EXPECT_EQ(AllMessages().size(), messages);
  EXPECT_EQ(AllUsers(kDirectoryKeyRecordNumber).size(), 6u);
  EXPECT_EQ(Run({"check", dir_}), kCheckClean) << out_.str();
  EXPECT_EQ(LoginMatch(dir_, "ADMIN", "SECRET"), PasswordMatch::Current);
  EXPECT_EQ(LoginMatch(dir_, "BAKER", "KEY"), PasswordMatch::Current);
}

}  // namespace
