// Copying every record between two record files, SQLite or server, in insertion order.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "recman.h"
#include "recman_create.h"
#include "recman_pg.h"
#include "recman_schema.h"
#include "recman_server.h"

using namespace recman;

namespace {

// Finalizing a null statement does nothing, so this also holds when the prepare failed. A copy
// would finalize the same statement twice, so it is kept as a local or behind a unique_ptr.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

// SQLite side: one transaction for the reader (a snapshot) and one for the writer.
class SqliteSide : public RowReader, public RowWriter {
 public:
  // The statements go first: sqlite3_close refuses a connection that still has unfinalized ones,
  // and the members would otherwise be destroyed only after this body. Whatever was not committed
  // is rolled back; after Commit the connection is in autocommit mode again and the rollback is
  // skipped.
  ~SqliteSide() override {
    rows_.reset();
    insert_.reset();
    words_.reset();
    if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  int16_t Open(const std::string& path, bool write, std::string& error) {
    int16_t st = OpenDatabase(path, &db_, error);
    if (st != B_OK) return st;
    if ((st = LoadLayout(db_, layout_, error)) != B_OK) return st;
    // BEGIN IMMEDIATE takes the write lock here, so a busy destination fails before any record is
    // copied. A plain BEGIN takes its snapshot at the first SELECT after it, and the rows and
    // counters read from then on belong to that one state.
    if (sqlite3_exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
      return Failed(error);
    return B_OK;
  }
  const FileLayout& Layout() const override { return layout_; }

  // The first call prepares the SELECT and each call steps it by one row. At the end `row` is left
  // as it was. The caller must stop there, since another step would start the SELECT again from
  // the first record.
  int16_t Next(StoredRow& row, bool& end, std::string& error) override {
    end = false;
    if (!rows_) {
      rows_ = std::make_unique<Stmt>();
      std::string sql = "SELECT id, changes, data";
      for (const KeyDef& k : layout_.keys) sql += ", " + KeyColumn(k.number);
      sql += " FROM records ORDER BY id";
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &rows_->s, nullptr) != SQLITE_OK) return Failed(error);
    }
    int rc = sqlite3_step(rows_->s);
    if (rc == SQLITE_DONE) {
      end = true;
      return B_OK;
    }
    if (rc != SQLITE_ROW) return Failed(error);
    row.id = sqlite3_column_int64(rows_->s, 0);
    row.changes = sqlite3_column_int64(rows_->s, 1);
    // The bytes are copied because SQLite's pointer holds only until the next step. It gives a
    // null pointer for an empty blob, which becomes an empty vector.
    auto bytes = [&](int c) {
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(rows_->s, c));
      int n = sqlite3_column_bytes(rows_->s, c);
      return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
    };
    row.data = bytes(2);
    row.keys.clear();
    // Columns 0 to 2 are id, changes and data, so the key columns start at 3, in the order in
    // which the SELECT listed them.
    for (size_t k = 0; k < layout_.keys.size(); ++k) row.keys.push_back(bytes(3 + static_cast<int>(k)));
    return B_OK;
  }
  int16_t Counters(std::vector<std::pair<uint16_t, uint64_t>>& out, std::string& error) override {
    out.clear();
    Stmt q;
    if (sqlite3_prepare_v2(db_, "SELECT offset, last FROM recman_autoinc ORDER BY offset", -1, &q.s,
                           nullptr) != SQLITE_OK)
      return Failed(error);
    int rc;
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW)
      out.emplace_back(static_cast<uint16_t>(sqlite3_column_int(q.s, 0)),
                       static_cast<uint64_t>(sqlite3_column_int64(q.s, 1)));
    // The loop also ends on an error; only SQLITE_DONE means that the list is complete.
    return rc == SQLITE_DONE ? static_cast<int16_t>(B_OK) : Failed(error);
  }

  int16_t Count(long long& records, std::string& error) override {
    Stmt q;
    if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM records", -1, &q.s, nullptr) != SQLITE_OK ||
        sqlite3_step(q.s) != SQLITE_ROW)
      return Failed(error);
    records = sqlite3_column_int64(q.s, 0);
    return B_OK;
  }
  // Takes the record's bytes alone: the key columns are worked out again from them, the change
  // counter starts at 0, and the INSERT names no id, so the source's id is not carried over. The
  // statements are prepared once and reused for every record.
  int16_t Put(const std::vector<uint8_t>& record, std::string& error) override {
    if (!insert_) {
      insert_ = std::make_unique<Stmt>();
      std::string columns, values;
      // Parameter 1 is the record, so keys start at 2: a file with two keys gets VALUES (0, ?1,
      // ?2, ?3).
      int n = 2;
      for (const KeyDef& k : layout_.keys) {
        columns += ", " + KeyColumn(k.number);
        values += ", ?" + std::to_string(n++);
      }
      std::string sql = "INSERT INTO records(changes, data" + columns + ") VALUES (0, ?1" + values + ")";
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_->s, nullptr) != SQLITE_OK) return Failed(error);
    }
    sqlite3_stmt* s = insert_->s;
    sqlite3_bind_blob(s, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    // One slot of kMaxEncodedKey bytes per key. SQLITE_STATIC makes SQLite keep the pointers
    // without copying, so this buffer must neither move nor go away before the step below.
    std::vector<uint8_t> storage(layout_.keys.size() * kMaxEncodedKey);
    uint8_t raw[256];
    for (size_t i = 0; i < layout_.keys.size(); ++i) {
      ExtractKey(layout_.keys[i], record.data(), record.size(), raw);
      uint8_t* out = storage.data() + i * kMaxEncodedKey;
      size_t n = EncodeKey(layout_.keys[i], raw, out);
      sqlite3_bind_blob(s, static_cast<int>(i) + 2, out, static_cast<int>(n), SQLITE_STATIC);
    }
    int rc = sqlite3_step(s);
    // Reset even after a failure, so that the statement is ready for new bindings; the step's own
    // result is kept in rc for the status.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return Failed(error, rc);
    if (layout_.texts.empty()) return B_OK;
    // The words as the engine keeps them, so the copy's index is complete at once.
    if (!words_) {
      words_ = std::make_unique<Stmt>();
      if (sqlite3_prepare_v2(db_, (std::string("INSERT INTO ") + kWordsTable + "(rowid, words) VALUES (?1, ?2)").c_str(),
                             -1, &words_->s, nullptr) != SQLITE_OK)
        return Failed(error);
    }
    const std::string words = RecordWords(layout_, record.data(), record.size());
    // The words are filed under the rowid of the record just inserted. It has to be read before
    // another insert on this connection can change it.
    sqlite3_bind_int64(words_->s, 1, sqlite3_last_insert_rowid(db_));
    sqlite3_bind_text(words_->s, 2, words.data(), static_cast<int>(words.size()), SQLITE_STATIC);
    rc = sqlite3_step(words_->s);
    sqlite3_reset(words_->s);
    return rc == SQLITE_DONE ? static_cast<int16_t>(B_OK) : Failed(error, rc);
  }
  int16_t SetCounter(uint16_t offset, uint64_t last, std::string& error) override {
    Stmt q;
    if (sqlite3_prepare_v2(db_, "UPDATE recman_autoinc SET last = ?2 WHERE offset = ?1", -1, &q.s,
                           nullptr) != SQLITE_OK)
      return Failed(error);
    sqlite3_bind_int(q.s, 1, offset);
    // SQLite's integers are signed, so a value above INT64_MAX would come out negative; it is
    // stored as INT64_MAX instead.
    sqlite3_bind_int64(q.s, 2, static_cast<sqlite3_int64>(std::min<uint64_t>(last, INT64_MAX)));
    if (sqlite3_step(q.s) != SQLITE_DONE) return Failed(error);
    // An UPDATE that matches no row still succeeds, so only the count of changed rows shows that
    // the counter exists.
    if (sqlite3_changes(db_) != 1) {
      error = "no auto-increment counter at offset " + std::to_string(offset);
      return B_NOT_A_RECORD_FILE;
    }
    return B_OK;
  }
  int16_t Commit(std::string& error) override {
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? static_cast<int16_t>(B_OK)
                                                                               : Failed(error);
  }

 private:
  // SQLite's result codes are never negative, so -1 can stand for "ask the connection for its last
  // code".
  int16_t Failed(std::string& error, int rc = -1) {
    error = sqlite3_errmsg(db_);
    return StatusFor(rc < 0 ? sqlite3_errcode(db_) : rc);
  }
  sqlite3* db_ = nullptr;
  FileLayout layout_;
  std::unique_ptr<Stmt> rows_, insert_, words_;
};

// `out` is set on the SQLite path only once the file is fully open; on failure the half-opened
// side closes its own connection.
int16_t OpenReader(const std::string& path, std::unique_ptr<RowReader>& out, std::string& error) {
  if (IsLinkFile(path)) {
    Link link;
    int16_t st = ReadLink(path, link, error);
    if (st != B_OK) return st;
    return OpenServerReader(link, out, error);
  }
  auto s = std::make_unique<SqliteSide>();
  int16_t st = s->Open(path, false, error);
  if (st != B_OK) return st;
  out = std::move(s);
  return B_OK;
}

int16_t OpenWriter(const std::string& path, std::unique_ptr<RowWriter>& out, std::string& error) {
  if (IsLinkFile(path)) {
    Link link;
    int16_t st = ReadLink(path, link, error);
    if (st != B_OK) return st;
    return OpenServerWriter(link, out, error);
  }
  auto s = std::make_unique<SqliteSide>();
  int16_t st = s->Open(path, true, error);
  if (st != B_OK) return st;
  out = std::move(s);
  return B_OK;
}

}  // namespace

// The reader is opened first because a new destination is made from its layout. Then come the
// checks of the destination, the records, the counters, the commit and, for a new file, the
// publishing. `copied` counts records as they are put, so it can be above zero after a failure; it
// tells what the destination holds only when the answer is B_OK.
int16_t RecmanCopyFile(const std::string& source, const std::string& destination,
                       long long& copied, std::string& error) {
  copied = 0;
  std::unique_ptr<RowReader> reader;
  int16_t st = OpenReader(source, reader, error);
  if (st != B_OK) {
    error = source + ": " + error;
    return st;
  }
  // A new destination is filled under a temporary name and put in place at the end, so a
  // copy killed midway leaves the destination absent, never empty or half full.
  NewFile made;
  std::string target = destination;
  struct stat info {};
  bool created = stat(destination.c_str(), &info) != 0;
  if (created) {
    st = made.Make(destination, 0664, error);
    if (st == B_OK) st = WriteRecordFile(made, reader->Layout(), error);
    if (st != B_OK) {
      error = destination + ": " + error;
      return st;
    }
    // The writer works on the temporary file, while the messages go on naming the destination the
    // caller asked for.
    target = made.TemporaryPath();
  }
  // Callers build `why` as a new string before the call, so it can contain the old text of `error`
  // that is overwritten here.
  auto fail = [&](int16_t status, const std::string& why) {
    error = why;
    return status;
  };
  std::unique_ptr<RowWriter> writer;
  if ((st = OpenWriter(target, writer, error)) != B_OK) return fail(st, destination + ": " + error);
  // Asked after the writer has opened the path and before the first record goes in, so a replaced
  // temporary file receives no records.
  if (created && !made.OpenedElsewhere())
    return fail(B_CREATE_ERROR, destination + ": the temporary file " + target + " was replaced");
  // An existing destination brings its own layout, and SqliteSide encodes the keys by that one, so
  // both must read the same as text.
  if (LayoutToText(writer->Layout()) != LayoutToText(reader->Layout()))
    return fail(B_BAD_KEY_DEFINITION, destination + ": its keys differ from those of " + source);
  // Counted inside the writer's transaction: in SQLite the write lock is already held, so nobody
  // can add a record between this count and the commit.
  long long present = 0;
  if ((st = writer->Count(present, error)) != B_OK) return fail(st, destination + ": " + error);
  if (present != 0)
    return fail(B_FILE_EXISTS, destination + ": holds " + std::to_string(present) +
                                   " records already; copies go into an empty file");
  for (;;) {
    StoredRow row;
    bool end = false;
    if ((st = reader->Next(row, end, error)) != B_OK) return fail(st, source + ": " + error);
    if (end) break;
    const FileLayout& l = reader->Layout();
    // SqliteSide's Put does not check lengths, so it is done here. One bad record ends the whole
    // copy; none is skipped.
    if (row.data.size() < l.minLength || row.data.size() > l.maxLength)
      return fail(B_NOT_A_RECORD_FILE, source + ": record id " + std::to_string(row.id) +
                                           " has a length outside the file's limits");
    if ((st = writer->Put(row.data, error)) != B_OK)
      return fail(st, destination + ": record id " + std::to_string(row.id) + ": " + error);
    ++copied;
  }
  // The counters come from the source, not from the records copied: if the source's counter stands
  // at 120 and the highest number still in a record is 100, the copy gets 120.
  std::vector<std::pair<uint16_t, uint64_t>> counters;
  if ((st = reader->Counters(counters, error)) != B_OK) return fail(st, source + ": " + error);
  for (const auto& [offset, last] : counters)
    if ((st = writer->SetCounter(offset, last, error)) != B_OK) return fail(st, destination + ": " + error);
  if ((st = writer->Commit(error)) != B_OK) return fail(st, destination + ": " + error);
  // The writer is closed before the file is put in place, because SQLite names its journal files
  // after the path it opened and must be done with that name first.
  writer.reset();
  if (created && (st = made.Publish(error)) != B_OK) return fail(st, destination + ": " + error);
  error.clear();
  return B_OK;
}
