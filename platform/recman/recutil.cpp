// recutil: creates, describes, dumps and checks record files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recman.h"
#include "recman_create.h"
#include "recman_link.h"
#include "recman_server.h"
#include "recman_text.h"
#include "recman_tools.h"

namespace {

// Asked for (--help): on standard output, exit 0; after a wrong command line: standard error, 2.
int Usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "usage: recutil create FILE KEYFILE [--server CONNINFO NAME] | copy SRC DST | "
               "stat FILE | dump FILE [KEY] | check FILE | index FILE KEYFILE | --help | --version\n");
  return asked ? 0 : 2;
}

// Prints to standard error and returns 1, so that a command can end with `return Fail(...)`. Exit
// 1 is a command that ran and failed; exit 2 from Usage is a wrong command line.
int Fail(const std::string& what) {
  std::fprintf(stderr, "recutil: %s\n", what.c_str());
  return 1;
}

// Statuses without a wording of their own come out as their number, so a caller that wants to say
// more about one must test for it before calling this, as Index does for B_BAD_KEY_DEFINITION.
std::string StatusText(int16_t st) {
  switch (st) {
    case B_FILE_NOT_FOUND: return "file not found";
    case B_NOT_A_RECORD_FILE: return "not a record file (or a damaged one)";
    case B_IO_ERROR: return "I/O error";
    case B_LOCKED: return "file locked by other workstations";
    case B_FILE_EXISTS: return "file exists already";
    case B_CREATE_ERROR: return "cannot create the file";
    default: return "status " + std::to_string(st);
  }
}

// With a server: the tables there, and FILE becomes a link to them.
int Create(const std::string& file, const std::string& keyFile, const std::string* conninfo,
           const std::string* name) {
  // Binary, so that the definition text reaches the parser byte for byte, line ends included.
  std::ifstream in(keyFile, std::ios::binary);
  if (!in) return Fail("cannot read key definition file " + keyFile);
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  // `conninfo` and `name` come as a pair from main, both set or both null; `name` is dereferenced
  // only where `conninfo` is set.
  int16_t st = conninfo ? RecmanCreateServerFile(file, text.str(), *conninfo, *name, error)
                        : RecmanCreateFile(file, text.str(), error);
  if (st != B_OK) return Fail(file + ": " + error + " (status " + std::to_string(st) + ")");
  if (conninfo) std::printf("created %s on the server, linked from %s\n", name->c_str(), file.c_str());
  else std::printf("created %s\n", file.c_str());
  return 0;
}

int Copy(const std::string& source, const std::string& destination) {
  long long copied = 0;
  std::string error;
  // `copied` is filled in by the call and printed only when the status is B_OK.
  int16_t st = RecmanCopyFile(source, destination, copied, error);
  if (st != B_OK) return Fail(error + " (status " + std::to_string(st) + ")");
  std::printf("copied %lld records from %s to %s\n", copied, source.c_str(), destination.c_str());
  return 0;
}

int Stat(const std::string& file) {
  RecmanFileInfo info;
  std::string error;
  int16_t st = RecmanDescribeFile(file, info, error);
  if (st != B_OK) return Fail(file + ": " + StatusText(st) + (error.empty() ? "" : ": " + error));
  std::printf("file %s\n", file.c_str());
  recman::Link link;
  // The description has succeeded by now, so a link that cannot be read here only leaves this line
  // out and does not fail the command.
  if (recman::IsLinkFile(file) && recman::ReadLink(file, link, error) == B_OK)
    std::printf("on the server: %s (%s)\n", link.name.c_str(), link.conninfo.c_str());
  if (info.fixed) std::printf("records fixed, %u bytes\n", info.minLength);
  else std::printf("records variable, %u to %u bytes\n", info.minLength, info.maxLength);
  std::printf("record count %lld\n", info.recordCount);
  std::printf("keys:\n%s", info.definitions.c_str());
  // The order of the tests matters: the counters mean something only when there is an index. With
  // built 40 of total 100 it is still being built; with 0 of 0 it counts as complete.
  if (!info.textIndex) std::printf("text index: none\n");
  else if (info.textBuilt >= info.textTotal) std::printf("text index: complete\n");
  else
    std::printf("text index: being built, records up to id %llu of %llu indexed\n", info.textBuilt,
                info.textTotal);
  return 0;
}

// The limit of three digits comes before std::stoi, so the conversion can neither throw nor
// overflow. "127" is accepted, "128" is converted and then refused, "1000" and "-1" never reach
// the conversion. The upper bound keeps the value within the int8_t that Dump passes to BTRCALL.
// `key` may have been changed even when the answer is false.
bool ParseKey(const std::string& s, int& key) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  key = std::stoi(s);
  return key <= 127;
}

// Sixteen bytes to a row: offset, hex, text. A record of 20 bytes gives rows 0000 and 0010, the
// second with 4 bytes and 12 blank cells of three spaces, which keep the text column in line. An
// empty record prints no row.
void PrintRecord(const uint8_t* p, size_t n) {
  for (size_t row = 0; row < n; row += 16) {
    std::printf("  %04zx ", row);
    for (size_t i = row; i < row + 16; ++i) {
      if (i < n) std::printf(" %02x", p[i]);
      else std::printf("   ");
    }
    std::printf("  ");
    // The printable range is written out as 0x20 to 0x7E, so the output does not depend on the
    // locale and no control byte reaches the terminal.
    for (size_t i = row; i < row + 16 && i < n; ++i)
      std::putchar(p[i] >= 0x20 && p[i] < 0x7F ? p[i] : '.');
    std::putchar('\n');
  }
}

int Dump(const std::string& file, const std::string* keyArg) {
  RecmanFileInfo info;
  std::string error;
  int16_t st = RecmanDescribeFile(file, info, error);
  if (st != B_OK) return Fail(file + ": " + StatusText(st) + (error.empty() ? "" : ": " + error));
  // Without an argument the dump goes by the first key listed. A file with no keys gets 0 here and
  // is turned away by the search below, since no listed key matches.
  int key = info.keyNumbers.empty() ? 0 : info.keyNumbers.front();
  if (keyArg && !ParseKey(*keyArg, key)) return Fail("bad key number '" + *keyArg + "'");
  bool known = false;
  for (int k : info.keyNumbers) known = known || k == key;
  if (!known) return Fail(file + ": no key " + std::to_string(key));

  char block[kPositionBlockSize] = {};
  char path[kKeyBufferLength + 1] = {};
  // Leaves at least one zero byte after the name within the kKeyBufferLength bytes handed to the
  // open.
  if (file.size() > static_cast<size_t>(kKeyBufferLength) - 1) return Fail("file name too long");
  std::memcpy(path, file.data(), file.size());
  uint16_t length = 0;
  st = BTRCALL(B_OPEN, block, nullptr, &length, path, kKeyBufferLength, 0);
  if (st != B_OK) {
    // The open gives only a status; for a link file its own text may tell more, and for other
    // files this stays empty.
    std::string why = RecmanLinkProblem(file);
    return Fail(file + ": open: " + StatusText(st) + (why.empty() ? "" : ": " + why));
  }
  // 65535 is the largest length a uint16_t can carry, so the buffer holds whatever length a call
  // can report.
  std::vector<uint8_t> data(65535);
  uint8_t keyValue[kKeyBufferLength + 1];
  long long count = 0;
  uint16_t op = B_GET_FIRST;
  int result = 0;
  for (;;) {
    // `length` goes in as the room in the buffer and comes back as the record's size, so it must
    // be set again for each read. Left alone after a record of 101 bytes, it would offer the next
    // one only 101.
    length = static_cast<uint16_t>(data.size());
    // The walk continues from the position kept in `block`; the key buffer is only a place for the
    // call to write to, and starts out clean each time.
    std::memset(keyValue, 0, sizeof keyValue);
    st = BTRCALL(op, block, data.data(), &length, keyValue, kKeyBufferLength,
                 static_cast<int8_t>(key));
    if (st == B_END_OF_FILE) break;
    // Leaves the loop rather than the function, so that the file is still closed below. The
    // records printed so far stand, but the closing count is left out, which marks the dump as
    // incomplete.
    if (st != B_OK) {
      result = Fail(file + ": read: " + StatusText(st));
      break;
    }
    ++count;
    std::printf("record %lld, %u bytes\n", count, length);
    PrintRecord(data.data(), length);
    // The first pass reads with B_GET_FIRST, the later ones with B_GET_NEXT. An empty file ends at
    // the first read and is reported as 0 records.
    op = B_GET_NEXT;
  }
  BTRCALL(B_CLOSE, block, nullptr, &length, nullptr, 0, 0);
  if (result == 0) std::printf("%lld records in key %d order\n", count, key);
  return result;
}

int Check(const std::string& file) {
  std::vector<std::string> problems;
  std::string error;
  int16_t st = RecmanCheckFile(file, problems, error);
  // A status means that the file could not be checked at all; problems found in a file that could
  // be checked are listed on standard output and counted on standard error. Both exit with 1.
  if (st != B_OK) return Fail(file + ": " + StatusText(st) + (error.empty() ? "" : ": " + error));
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  if (!problems.empty()) return Fail(file + ": " + std::to_string(problems.size()) + " problems");
  std::printf("%s: ok\n", file.c_str());
  return 0;
}

// The text index of KEYFILE's `text` lines added to a file made before it (unless it has
// one), then built slice by slice while workstations go on writing.
int Index(const std::string& file, const std::string& keyFile) {
  std::ifstream in(keyFile, std::ios::binary);
  if (!in) return Fail("cannot read key definition file " + keyFile);
  std::ostringstream text;
  text << in.rdbuf();
  uint8_t block[kPositionBlockSize] = {};
  std::vector<char> path(kKeyBufferLength, 0);
  std::memcpy(path.data(), file.data(), std::min<size_t>(file.size(), kKeyBufferLength - 1));
  uint16_t length = 0;
  int16_t st = BTRCALL(B_OPEN, block, nullptr, &length, path.data(), kKeyBufferLength, 0);
  if (st != B_OK) return Fail(file + ": " + StatusText(st));
  // Every return after the open goes through here, so the block is closed whatever the outcome. In
  // done(Fail(...)) the message is printed first, then the file closed.
  auto done = [&](int code) {
    BTRCALL(B_CLOSE, block, nullptr, &length, nullptr, 0, 0);
    return code;
  };
  bool present = false;
  uint64_t built = 0, total = 0;
  if ((st = RecmanTextIndexState(block, present, built, total)) != B_OK) return done(Fail(file + ": " + StatusText(st)));
  if (!present) {
    st = RecmanAddTextIndex(block, text.str().c_str());
    if (st == B_BAD_KEY_DEFINITION)
      return done(Fail(keyFile + ": no text lines, or not the keys of " + file + " (status 27)"));
    if (st != B_OK) return done(Fail(file + ": " + StatusText(st)));
    std::printf("text index added to %s\n", file.c_str());
  }
  // An index that was already there and complete skips the loop. For one just added, `built` and
  // `total` were read before it existed, so `!present` is what gets the loop started.
  for (int tries = 0; built < total || !present; present = true) {
    st = RecmanBuildTextIndex(block, built, total);
    // Counts locked answers in a row: 99 are tried again, the hundredth is reported. A slice that
    // succeeds sets the count back to 0.
    if (st == B_LOCKED && ++tries < 100) continue;  // others' writes come first
    if (st != B_OK) return done(Fail(file + ": " + StatusText(st)));
    tries = 0;
  }
  std::printf("text index of %s complete\n", file.c_str());
  return done(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  // Must come first, because the tests below read a[0].
  if (a.empty()) return Usage();
  if (a.size() == 1 && (a[0] == "--help" || a[0] == "-h")) return Usage(true);
  if (a.size() == 1 && a[0] == "--version") {
    std::printf("recutil (TavenNote) %s\n", TAVENNOTE_VERSION);
    return 0;
  }
  if (a[0] == "create" && a.size() == 3) return Create(a[1], a[2], nullptr, nullptr);
  // The pointers lead into `a`, which outlives the call.
  if (a[0] == "create" && a.size() == 6 && a[3] == "--server") return Create(a[1], a[2], &a[4], &a[5]);
  if (a[0] == "copy" && a.size() == 3) return Copy(a[1], a[2]);
  if (a[0] == "stat" && a.size() == 2) return Stat(a[1]);
  if (a[0] == "dump" && (a.size() == 2 || a.size() == 3)) return Dump(a[1], a.size() == 3 ? &a[2] : nullptr);
  if (a[0] == "check" && a.size() == 2) return Check(a[1]);
  if (a[0] == "index" && a.size() == 3) return Index(a[1], a[2]);
  // Reached by an unknown command and by a known one with the wrong number of arguments alike.
  return Usage();
}
