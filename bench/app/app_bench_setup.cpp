#include "app_bench_setup.h"

#include "bench_store.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

#include "directory.h"
#include "display_link.h"
#include "main_window.h"
#include "message_list.h"
#include "message_record.h"
#include "password.h"
#include "program_state.h"
#include "recman_create.h"
#include "recman_text.h"
#include "record_fields.h"
#include "record_store.h"
#include "user_record.h"

namespace fs = std::filesystem;

// Every BTRCALL made from this executable (the program's record code and the bare walks
// alike) comes here first: the link wraps the symbol, so nothing in the program changes.
extern "C" int16_t __real_BTRCALL(uint16_t operation, void* positionBlock, void* dataBuffer,
                                  uint16_t* dataLength, void* keyBuffer, uint8_t keyLength,
                                  int8_t keyNumber);

// Counts the call before passing it on unchanged. The masks keep the indexes within 0 to 63 and 0
// to 15, so key number -1 is counted in slot 15.
extern "C" int16_t __wrap_BTRCALL(uint16_t operation, void* positionBlock, void* dataBuffer,
                                  uint16_t* dataLength, void* keyBuffer, uint8_t keyLength,
                                  int8_t keyNumber) {
  appbench::CallCounts& c = appbench::Calls();
  ++c.total;
  ++c.byOperation[operation & 63];
  ++c.byOperationKey[operation & 63][static_cast<uint8_t>(keyNumber) & 15];
  const int16_t status =
      __real_BTRCALL(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
  // Not found, end of file and a short buffer are normal answers in a walk through a file. Any
  // other status is kept as a failure, which StartMainWindow checks for.
  if (status != B_OK && status != B_KEY_NOT_FOUND && status != B_END_OF_FILE &&
      status != B_BUFFER_TOO_SHORT) {
    ++c.failed;
    c.lastFailure = status;
  }
  return status;
}

namespace appbench {

namespace {

std::vector<std::string>& TemporaryDirectories() {
  static std::vector<std::string> dirs;
  return dirs;
}

// Runs at exit. The error code overload keeps remove_all from throwing there, and a directory that
// is already gone does no harm.
void RemoveTemporaryDirectories() {
  for (const std::string& d : TemporaryDirectories()) {
    std::error_code ignored;
    fs::remove_all(d, ignored);
  }
}

std::string MakeDirectory(const std::string& base, const std::string& stem) {
  // mkdtemp writes the unique name over the six X's, so the string must be writable and afterwards
  // holds the real path.
  std::string pattern = base + "/" + stem + "-XXXXXX";
  if (!mkdtemp(pattern.data())) Fatal("cannot make a directory under " + base);
  static bool registered = false;
  if (!registered) {
    registered = true;
    TemporaryDirectories();  // made before the handler is registered, so it outlives it
    std::atexit(RemoveTemporaryDirectories);
  }
  TemporaryDirectories().push_back(pattern);
  // Returned with a slash because callers append file names directly; the list for removal holds
  // the path without it.
  return pattern + "/";
}

// Last names of 2 to 5 syllables (some reach the 30-character field), first names from a
// short list, phone numbers of 6 to 13 characters; one user in ten has no private phone.
const char* const kSyllables[] = {"ber", "ger", "mann", "schu", "ster", "mei", "wag", "ner", "hof",
                                  "kel", "bach", "len", "dorf", "ro", "sen", "hau", "fen", "stein"};
const char* const kFirstNames[] = {"Anna", "Bernd", "Claudia", "Dieter", "Eva", "Frank", "Gisela",
                                   "Heinz", "Ingrid", "Jochen", "Karin", "Lothar", "Monika", ""};

std::string LastName(std::mt19937& random) {
  std::string name;
  // 2 plus 0 to 3 gives the 2 to 5 syllables.
  const int syllables = 2 + static_cast<int>(random() % 4);
  for (int i = 0; i < syllables; ++i) name += kSyllables[random() % std::size(kSyllables)];
  if (random() % 20 == 0) name += "-" + name;  // a double name, cut at 30 by the record
  // Done after the doubling, so just the first half gets a capital: "bermei" can become
  // "Bermei-bermei".
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

// A 0 and three digits, a blank, then five to seven digits: 10 to 12 characters, well inside the
// 21 of the field.
std::string Phone(std::mt19937& random) {
  return "0" + std::to_string(200 + random() % 800) + " " + std::to_string(10000 + random() % 9000000);
}

// Index 0 is the administrator and 1 the benchmark's own user; index 2 gives "U0002". The callers
// that draw random users rely on these two places.
std::string UserId(int index) {
  if (index == 0) return "ADMIN";
  if (index == 1) return kBenchUser;
  char id[16];
  std::snprintf(id, sizeof id, "U%04d", index);
  return id;
}

void Insert(PositionBlock& position, void* record, uint16_t length, int8_t keyNumber) {
  KeyBuffer key;
  const int16_t status = RecordCall(B_INSERT, position, record, length, key, keyNumber);
  if (status != B_OK) Fatal("insert failed with status " + std::to_string(status));
}

// Partner among the users, dates over four years, both copy types, every status, texts of
// 40 to 600 characters; ownerOf() is asked after the copy type and status are drawn.
template <class Owner>
MessageRecord RandomMessage(std::mt19937& random, Owner ownerOf, int i) {
  // Takes all its draws from the caller's generator, ownerOf() included. Adding, removing or
  // moving a draw changes every message generated after it.
  MessageRecord record = EmptyMessage();
  const bool outgoing = random() % 2 == 0;
  record.copyType = outgoing ? kCopyOutgoing : kCopyIncoming;
  // Outgoing copies get status 0 or 1, incoming ones 1 or 2.
  record.status = outgoing ? static_cast<uint8_t>(random() % 2) : static_cast<uint8_t>(1 + random() % 2);
  SetFieldText(record.ownerId, ownerOf());
  // Draws from 1 upwards, so the administrator is not a partner.
  SetFieldText(record.partnerId, UserId(1 + static_cast<int>(random() % (kUsers - 1))));
  record.partnerNumber = static_cast<uint32_t>(1 + random() % kRecords);
  // Days stop at 28, which makes every drawn date valid in every month.
  record.sentDate = MakeRecordDate(1 + static_cast<int>(random() % 28), 1 + static_cast<int>(random() % 12),
                                   1993 + static_cast<int>(random() % 4));
  record.sentTime = MakeRecordTime(static_cast<int>(random() % 24), static_cast<int>(random() % 60),
                                   static_cast<int>(random() % 60));
  SetMessageSubject(record, "Meeting about item " + std::to_string(i) + " of the weekly plan");
  std::string text;
  const size_t length = 40 + random() % 560;
  while (text.size() < length) text += "Please bring the figures for the next review.\r\n";
  // The loop above adds whole sentences and overshoots; this cuts the text to the drawn length, 40
  // to 599 characters.
  text.resize(length);
  SetMessageText(record, text);
  return record;
}

void BuildDirectory(const std::string& path) {
  std::string error;
  if (RecmanCreateFile(path, DirectoryKeyDefinitions(), error) != 0) Fatal(error);
  PositionBlock position;
  if (RecordOpen(position, path) != B_OK) Fatal("cannot open " + path);
  OfficeValue office;
  // Keeps everything up to and including the last slash, so "/tmp/x/ADR.DBD" gives "/tmp/x/".
  const std::string directory = path.substr(0, path.rfind('/') + 1);
  // Needed before the loop, because StorePassword takes the office value. A stored password
  // belongs with that value, so the two files are copied together in CopyDataFiles.
  if (LoadOfficeValue(directory, true, office) != B_OK) Fatal("cannot make the office value");
  // The fixed seed starts the same sequence of draws on every run, so results can be compared
  // between runs.
  std::mt19937 random(1994);
  for (int i = 0; i < kUsers; ++i) {
    UserRecord user = EmptyUser();
    const std::string id = UserId(i);
    SetUserId(user, id);
    if (i == 0) SetUserNames(user, "Administrator", "");
    else SetUserNames(user, LastName(random), kFirstNames[random() % std::size(kFirstNames)]);
    const std::string business = Phone(random);
    SetUserPhones(user, business, random() % 10 == 0 ? "" : Phone(random));
    // Just the benchmark's user gets a password; the others keep the zero first byte that means
    // none.
    if (i == 1 && !StorePassword(user.password, office, user.userId, kBenchPassword))
      Fatal("cannot store the password");
    Insert(position, &user, kDirectoryRecordSize, kDirectoryKeyRecordNumber);
  }
  // Closed before the caller copies the file.
  RecordClose(position);
}

// BIG in a copy of the directory: the poll ends the session of a user it does not find.
void AddBigUser(const std::string& path) {
  PositionBlock position;
  if (RecordOpen(position, path) != B_OK) Fatal("cannot open " + path);
  UserRecord user = EmptyUser();
  SetUserId(user, kBigUser);
  SetUserNames(user, "Bigelow", "Bert");
  SetUserPhones(user, "100", "");
  Insert(position, &user, kDirectoryRecordSize, kDirectoryKeyRecordNumber);
  RecordClose(position);
}

// One record in ten is BENCH's; the others belong to the remaining users. Texts of 40 to
// 600 characters, dates over four years, every copy type and status.
void BuildStore(const std::string& path) {
  std::string error;
  if (RecmanCreateFile(path, StoreKeyDefinitions(), error) != 0) Fatal(error);
  PositionBlock position;
  if (RecordOpen(position, path) != B_OK) Fatal("cannot open " + path);
  std::mt19937 random(4711);
  // The distance between two messages of the benchmark's user. With a step of 10 he owns records
  // 0, 10, 20 and so on, spread evenly through the file.
  const int step = kRecords / kUserMessages;
  for (int i = 0; i < kRecords; ++i) {
    // The other owners are drawn from index 2 upwards, which leaves out the administrator and the
    // benchmark's user; the latter's share is thus set by the step alone.
    MessageRecord record = RandomMessage(random, [&] {
      return i % step == 0 ? std::string(kBenchUser) : UserId(2 + static_cast<int>(random() % (kUsers - 2)));
    }, i);
    Insert(position, &record, MessageStoredLength(record), kStoreKeyNumber);
  }
  RecordClose(position);
}

// Whether a store has the program's key 10 (files made before it have not).
bool HasRowKey(const std::string& path) {
  PositionBlock position;
  if (RecordOpen(position, path) != B_OK) return false;
  KeyBuffer key;
  uint16_t length = 0;
  const int16_t status = RecordCall(B_GET_FIRST + B_GET_KEY, position, nullptr, length, key, kStoreKeyRows);
  RecordClose(position);
  return status != B_INVALID_KEY_NUMBER;
}

// BIG's messages straight into the file in one transaction (the record manager's check
// then passes it): 100,000 inserts one by one would take minutes.
void BuildBigStore(const std::string& path, int messages = kBigUserMessages) {
  std::mt19937 random(815);
  bench_store::WriteMessageStoreRaw(path, StoreKeyDefinitions(), messages, [&](int i) {
    MessageRecord record = RandomMessage(random, [] { return std::string(kBigUser); }, i);
    record.messageNumber = static_cast<uint32_t>(i);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(bytes, bytes + MessageStoredLength(record));
  });
}

// The text index of a store made without it, added and built slice by slice through the
// record manager as the program builds it; a build left halfway (the run stopped) goes on.
void EnsureTextIndex(const std::string& path) {
  PositionBlock position;
  if (RecordOpen(position, path) != B_OK) Fatal("cannot open " + path);
  bool present = false;
  uint64_t built = 0, total = 0;
  if (RecmanTextIndexState(position.bytes, present, built, total) != B_OK) Fatal("cannot read the text index of " + path);
  if (present && built >= total) {
    RecordClose(position);
    return;
  }
  std::fprintf(stderr, "taven_app_bench: building the text index of %s...\n", path.c_str());
  if (!present && RecmanAddTextIndex(position.bytes, StoreKeyDefinitions().c_str()) != B_OK)
    Fatal("cannot add the text index to " + path);
  const auto started = std::chrono::steady_clock::now();
  int slices = 0;
  do {
    const int16_t status = RecmanBuildTextIndex(position.bytes, built, total);
    if (status != B_OK) Fatal("the text index's build failed with status " + std::to_string(status));
    ++slices;
  } while (built < total);
  RecordClose(position);
  std::fprintf(stderr, "taven_app_bench: text index built in %d slices, %.1f s\n", slices,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace

CallCounts& Calls() {
  static CallCounts counts;
  return counts;
}

void ResetCalls() { Calls() = CallCounts{}; }

void Fatal(const std::string& what) {
  std::fprintf(stderr, "taven_app_bench: %s\n", what.c_str());
  // exit runs the registered handlers, so temporary directories are removed after a failure too.
  std::exit(1);
}

std::string OutputDirectory() {
  const char* out = std::getenv("TAVEN_OUT");
  // A variable that is set but empty counts as unset, and the directory fixed at build time is
  // used.
  return out && *out ? out : TAVEN_OUT_DIR;
}

std::string NewTemporaryDirectory(const std::string& stem) {
  const char* base = std::getenv("TMPDIR");
  return MakeDirectory(base && *base ? base : "/tmp", stem);
}

// The function runs on the first call and its result is kept, so later callers get the same
// directory without building again.
const std::string& DataDirectory() {
  static const std::string directory = []() -> std::string {
    // TAVEN_APPBENCH_DATA names a directory to keep the data set in between runs (for
    // profiling): used as it is when it holds both files, else filled and kept.
    const char* keep = std::getenv("TAVEN_APPBENCH_DATA");
    std::string kept = keep && *keep ? std::string(keep) : std::string();
    if (!kept.empty() && kept.back() != '/') kept += '/';
    // The office value file must be there as well: without it the kept directory file would have
    // no value to go with its stored password. If one of the three is missing, the whole set is
    // built again.
    if (!kept.empty() && fs::exists(DirectoryPath(kept)) && fs::exists(StorePath(kept)) &&
        fs::exists(kept + kOfficeValueFile))
      return kept;
    // Built on a memory file system, where a commit's flush costs nothing, then copied to
    // disk, where every benchmark runs.
    const std::string scratch = MakeDirectory(fs::exists("/dev/shm") ? "/dev/shm" : "/tmp", "appbench-build");
    std::fprintf(stderr, "taven_app_bench: building %d users and %d messages...\n", kUsers, kRecords);
    BuildDirectory(DirectoryPath(scratch));
    BuildStore(StorePath(scratch));
    std::string disk = kept;
    // A directory made here is removed at exit; one named by the variable is not on that list and
    // stays.
    if (disk.empty()) disk = NewTemporaryDirectory("appbench-data");
    else fs::create_directories(disk);
    CopyDataFiles(scratch, disk);
    std::error_code ignored;
    // Removed now instead of at exit, so the scratch copy does not occupy memory during the
    // benchmarks.
    fs::remove_all(scratch, ignored);
    return disk;
  }();
  return directory;
}

// Existing files are replaced, and a failed copy throws. With `store` false the message store is
// left out, for a caller that writes its own.
void CopyDataFiles(const std::string& from, const std::string& to, bool store) {
  const auto overwrite = fs::copy_options::overwrite_existing;
  fs::copy_file(DirectoryPath(from), DirectoryPath(to), overwrite);
  fs::copy_file(from + kOfficeValueFile, to + kOfficeValueFile, overwrite);
  if (store) fs::copy_file(StorePath(from), StorePath(to), overwrite);
}

const std::string& BigDataDirectory() {
  static const std::string directory = [] {
    const std::string dir = NewTemporaryDirectory("appbench-big");
    std::fprintf(stderr, "taven_app_bench: building %d messages of %s...\n", kBigUserMessages, kBigUser);
    CopyDataFiles(DataDirectory(), dir, false);
    AddBigUser(DirectoryPath(dir));
    BuildBigStore(StorePath(dir));
    EnsureTextIndex(StorePath(dir));
    return dir;
  }();
  return directory;
}

const std::string& MillionDataDirectory() {
  static const std::string directory = [] {
    const std::string dir = std::string(TAVEN_BENCH_CACHE) + "/million/";
    if (fs::exists(StorePath(dir)) && fs::exists(DirectoryPath(dir))) {
      if (HasRowKey(StorePath(dir))) {
        EnsureTextIndex(StorePath(dir));  // kept from before the text index: it gains one
        return dir;
      }
      fs::remove_all(dir);  // kept from before key 10: made again
    }
    fs::create_directories(dir);
    std::fprintf(stderr, "taven_app_bench: building %d messages of %s in %s...\n", kMillionMessages, kBigUser,
                 dir.c_str());
    const std::string building = dir + "building/";
    fs::create_directories(building);
    BuildBigStore(StorePath(building), kMillionMessages);
    CopyDataFiles(DataDirectory(), dir, false);
    AddBigUser(DirectoryPath(dir));
    fs::rename(StorePath(building), StorePath(dir));  // only a whole store is ever kept
    fs::remove_all(building);
    EnsureTextIndex(StorePath(dir));
    return dir;
  }();
  return directory;
}

void StartMainWindow() {
  static bool started = false;
  // Later calls return at once, so each benchmark can ask for the window without knowing whether
  // another has done so.
  if (started) return;
  started = true;
  const std::string& data = DataDirectory();
  if (!platform::InitWindowSystem(1024, 768)) Fatal("no window system");
  const std::string library = OutputDirectory() + "/TAVENLL.ENG";
  app.languageLibrary = LoadLibrary(library.c_str());
  // By Windows convention a LoadLibrary result below 32 is an error code and not a handle.
  if (WORD(app.languageLibrary) < 32) Fatal("cannot load " + library);
  app.programInstance = GetModuleHandle(nullptr);
  // The program's state is filled in before the window is created, so code that runs during
  // creation already finds the data directory and the user.
  std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", data.c_str());
  std::snprintf(app.currentUserId, sizeof app.currentUserId, "%s", kBenchUser);
  app.pollCycle = 60;
  if (!RegisterMainClass(app.programInstance)) Fatal("RegisterMainClass failed");
  if (!CreateMainWindow(app.programInstance, SW_SHOWNORMAL)) Fatal("CreateMainWindow failed");
  // Covers every call since the last reset, including those that built the data in this run.
  if (Calls().failed) Fatal("a record manager call failed: status " + std::to_string(Calls().lastFailure));

  // Make the list exactly kVisibleRows rows high.
  const int rowHeight = static_cast<int>(SendMessage(app.messageList, LB_GETITEMHEIGHT, 0, 0));
  RECT listClient, frame;
  GetClientRect(app.messageList, &listClient);
  GetWindowRect(app.mainWindow, &frame);
  // The missing height, negative when the list is too high. For 20 rows of 16 pixels and a client
  // height of 300 it is 320 - 300 = 20, which is added to the main window.
  const int grow = kVisibleRows * rowHeight - (listClient.bottom - listClient.top);
  MoveWindow(app.mainWindow, 0, 0, 1024, frame.bottom - frame.top + grow, TRUE);
  GetClientRect(app.messageList, &listClient);
  // The list is sized indirectly, through the main window, so the outcome is measured again;
  // another number of rows would change what the benchmarks draw.
  if (listClient.bottom - listClient.top != kVisibleRows * rowHeight)
    Fatal("the list does not show " + std::to_string(kVisibleRows) + " rows");
  // Paints what is pending at once, so that it is not left over for the first measurement.
  UpdateWindow(app.mainWindow);
}

}  // namespace appbench
