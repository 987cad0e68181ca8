// The seam between the record manager's core (recman.cpp: the checks of a call, the
// position block, the operation switch, the auto-increment rule) and the engines that keep
// a record file: SQLite (recman_sqlite.cpp) and a PostgreSQL server (recman_pg.cpp). The
// core calls one open file's engine with its calls serialised; an engine knows nothing of
// position blocks or callers' buffers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "recman_keys.h"
#include "recman_position.h"

namespace recman {

// The encoded value of every key of one record, in layout order: what its key columns
// are to hold.
struct EncodedKeys {
  std::vector<uint8_t> storage;
  std::vector<std::span<const uint8_t>> keys;
  void Of(const FileLayout& layout, const std::vector<uint8_t>& record);
};

class FileEngine {
 public:
  virtual ~FileEngine() = default;
  virtual const FileLayout& Layout() const = 0;

  // Before the operation of a checked call: a server session that works (connected again
  // after one was lost). Returns 0 or a status.
  virtual int16_t Ready() = 0;

  // One write of the core. `several`: it runs more than one statement (counters and a
  // record), so it needs a transaction of its own even where a single statement is one.
  // Inside a transaction of the caller a write is a savepoint, so that a failed one takes
  // back only itself.
  virtual int16_t Begin(bool several) = 0;
  virtual int16_t Commit() = 0;
  virtual void Rollback() = 0;

  // The first row of `key` as `seek` says: after (value, id) for Seek::After. 0 with the
  // row (valid until the next call of the engine), `notFound` when there is none, or a
  // status. `keyOnly`: the index entry is enough, so the row may come without its record
  // and other columns (data null, only the column of `key`); the engine may still hand
  // out a whole row it already holds.
  virtual int16_t Seek(const KeyDef& key, recman::Seek seek, const uint8_t* value,
                       size_t length, int64_t afterId, int16_t notFound, bool keyOnly,
                       FoundRow& row) = 0;

  // Record writes. Update and delete act only while the record's change counter is still
  // `changes`, otherwise 80 (changed or deleted since it was read).
  virtual int16_t Insert(const std::vector<uint8_t>& record, const EncodedKeys& keys,
                         int64_t& id) = 0;
  virtual int16_t Update(int64_t id, int64_t changes, const std::vector<uint8_t>& record,
                         const EncodedKeys& keys, int64_t& now) = 0;
  virtual int16_t Delete(int64_t id, int64_t changes) = 0;

  // Auto-increment counters, inside a write's transaction: the next number of a field
  // (5 when its numbers are used up, 30 when its counter is missing), and a number the
  // caller gave, which moves the counter when it is higher.
  virtual int16_t NextNumber(const AutoIncField& field, uint64_t& number) = 0;
  virtual int16_t RaiseCounter(const AutoIncField& field, uint64_t number) = 0;

  // A value that stays the same while nobody commits to the file (operation 70). It may
  // change without a commit, never the other way round.
  virtual int16_t ChangeStamp(uint64_t& stamp) = 0;

  // A transaction of the caller on this file (operations 19, 20, 21).
  virtual int16_t BeginTransaction() = 0;
  virtual int16_t EndTransaction() = 0;
  virtual int16_t AbortTransaction() = 0;

  // The text index (recman_text.h). Its state: `built` and `total` are record ids (the
  // build mark and the highest id when the index was added).
  virtual int16_t TextState(bool& present, uint64_t& built, uint64_t& total) = 0;
  // The records whose key `equal` has the encoded value `value` and whose words hold
  // every one of `words` (folded, each found as the beginning of a word): their ids and
  // stored columns of key `result` (and their records, `withRecords`), in any order.
  // 97 when the file has no text index or it is not built yet.
  struct TextMatch {
    int64_t id = 0;
    std::vector<uint8_t> key;
    std::vector<uint8_t> record;
  };
  virtual int16_t FindText(const std::vector<std::string>& words, const KeyDef& equal,
                           const uint8_t* value, size_t length, const KeyDef& result,
                           bool withRecords, std::vector<TextMatch>& found) = 0;
  // Which of `candidates` (encoded values of key `result`) name a record whose words hold
  // every one of `words`: `matched` gets their places in `candidates`, ascending. 97 as
  // for FindText.
  virtual int16_t MatchText(const std::vector<std::string>& words, const KeyDef& result,
                            const std::vector<std::vector<uint8_t>>& candidates,
                            std::vector<size_t>& matched) = 0;
  // Adds the index of `texts` to a file that has none (59 when it has one); the records
  // in it wait for BuildTextIndex.
  virtual int16_t AddTextIndex(const std::vector<TextField>& texts) = 0;
  // Indexes the next slice of those records in one short write transaction.
  virtual int16_t BuildTextIndex(uint64_t& built, uint64_t& total) = 0;
};

// A write that found the file's definitions changed since they were read (a text index
// added by another workstation) and wrote nothing; outside the caller's transaction the
// core makes it again, after Ready has read them anew. Never handed to a caller.
constexpr int16_t kDefinitionsChanged = -97;

// The slice a build indexes in one transaction: it stops taking rows after this long.
constexpr int kBuildSliceMs = 25;

// Runs `body` on the engine of the open file that `block` names, as BTRCALL runs a call
// (one call at a time, the wait hook's rule, the causes of failures, the server session
// made ready first). 3 when the block names no open file of this process.
int16_t OnOpenFile(void* block, const std::function<int16_t(FileEngine&)>& body);

// Open an existing record file: an SQLite file, or the server file a link names.
int16_t OpenSqliteEngine(const std::string& path, std::unique_ptr<FileEngine>& out);
int16_t OpenServerEngine(const std::string& linkPath, std::unique_ptr<FileEngine>& out);

}  // namespace recman
