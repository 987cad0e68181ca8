// The tools' row access to server files (copying, checking, describing): a session of
// their own with one consistent transaction, apart from the engine behind BTRCALL.
#include <algorithm>
#include <cstring>
#include <span>

#include "recman.h"
#include "recman_check.h"
#include "recman_link.h"
#include "recman_pg.h"
#include "recman_pg_wire.h"
#include "recman_schema.h"

namespace recman {

namespace {

// Lets the tools read, write, describe and check a server file, each time over a connection of its
// own with one transaction. Session owns both; its Open has to succeed first, because it begins
// the transaction and loads the layout from which the reader and writer build their SQL. The
// reader pages through the records by id, and the writer's inserts last only if Commit is called.
// ServerCheckFile passes the reader's rows to the checkers, which report into `problems`, while
// its status tells only whether the check could run.
struct Session {
  PGconn* pg = nullptr;
  std::string schema;
  FileLayout layout;
  bool committed = false;
  // A failed statement leaves the transaction in an error state, which is not PQTRANS_IDLE, so it
  // is rolled back here too. If connecting failed, `pg` is null and there is nothing to do.
  ~Session() {
    if (pg && !committed && PQstatus(pg) == CONNECTION_OK &&
        PQtransactionStatus(pg) != PQTRANS_IDLE) {
      Result r(PQexec(pg, "ROLLBACK"));
    }
    if (pg) PQfinish(pg);
  }
  // `begin` is the caller's BEGIN statement and so sets the isolation and whether writing is
  // allowed. The layout is read inside that transaction. A failure here needs no cleanup by the
  // caller, since the destructor handles whatever was opened.
  int16_t Open(const Link& link, const char* begin, std::string& error) {
    schema = SchemaFor(link.name);
    pg = Connect(link.conninfo, LockWaitMs(), error);
    if (!pg) return B_IO_ERROR;
    Result r(PQexec(pg, begin));
    if (!r.Ok()) {
      error = ErrorText(pg, r.r);
      return StatusFor(pg, r.r);
    }
    return LoadServerLayout(pg, schema, layout, error);
  }
  int16_t Failed(const Result& r, std::string& error) {
    error = ErrorText(pg, r.r);
    return StatusFor(pg, r.r);
  }
};

// Holds one batch of at most 500 rows. `at` is the next row to hand out, `lastId` is where the
// next query resumes, and `done` says that the last query came back short, so no other is needed.
class ServerReader : public RowReader {
 public:
  Session s;
  std::vector<StoredRow> batch;
  size_t at = 0;
  // Identity ids start at 1, so 0 lies before the first row.
  int64_t lastId = 0;
  bool done = false;

  const FileLayout& Layout() const override { return s.layout; }
  int16_t Next(StoredRow& row, bool& end, std::string& error) override {
    end = false;
    if (at == batch.size()) {
      batch.clear();
      at = 0;
      if (!done) {
        // Resuming after the last id lets each query start directly at its place in the primary
        // key, and gaps left by deleted rows don't matter. A file of 1200 rows takes three
        // queries, of 500, 500 and 200 rows.
        std::string sql = "SELECT id, changes, data";
        for (const KeyDef& k : s.layout.keys) sql += ", " + KeyColumn(k.number);
        sql += " FROM " + Table(s.schema, "records") + " WHERE id > $1 ORDER BY id LIMIT 500";
        Be8 after(lastId);
        Params p;
        p.Add(after.b, 8, kInt8Oid);
        // The final 1 asks for binary results, so the data and key columns arrive as raw bytes
        // with no hex text to decode.
        Result r(PQexecParams(s.pg, sql.c_str(), 1, p.types.data(), p.values.data(),
                              p.lengths.data(), p.formats.data(), 1));
        if (!r.Ok()) return s.Failed(r, error);
        for (int i = 0; i < r.Rows(); ++i) {
          StoredRow row;
          GetInt(r.r, i, 0, row.id);
          GetInt(r.r, i, 1, row.changes);
          // Copies the value, because libpq's pointer is good only as long as the result.
          auto bytes = [&](int c) {
            const uint8_t* v = reinterpret_cast<const uint8_t*>(PQgetvalue(r.r, i, c));
            return std::vector<uint8_t>(v, v + PQgetlength(r.r, i, c));
          };
          row.data = bytes(2);
          // Columns 0 to 2 are id, changes and data, so key k is column 3 + k; this relies on the
          // order of the SELECT above.
          for (size_t k = 0; k < s.layout.keys.size(); ++k) row.keys.push_back(bytes(3 + static_cast<int>(k)));
          lastId = row.id;
          batch.push_back(std::move(row));
        }
        done = r.Rows() < 500;
      }
      // Reached for an empty file, and when the row count is a multiple of 500: after 1000 rows a
      // third query finds nothing. Further calls land here again and keep reporting the end.
      if (batch.empty()) {
        end = true;
        return B_OK;
      }
    }
    row = std::move(batch[at++]);
    return B_OK;
  }
  // Runs in the reader's transaction, so under REPEATABLE READ the counters belong to the same
  // snapshot as the rows.
  int16_t Counters(std::vector<std::pair<uint16_t, uint64_t>>& out, std::string& error) override {
    out.clear();
    Result r(PQexecParams(s.pg,
                          ("SELECT fieldoffset, last FROM " + Table(s.schema, "recman_autoinc") +
                           " ORDER BY fieldoffset").c_str(),
                          0, nullptr, nullptr, nullptr, nullptr, 1));
    if (!r.Ok()) return s.Failed(r, error);
    for (int i = 0; i < r.Rows(); ++i) {
      int64_t offset = 0, last = 0;
      GetInt(r.r, i, 0, offset);
      GetInt(r.r, i, 1, last);
      out.emplace_back(static_cast<uint16_t>(offset), static_cast<uint64_t>(last));
    }
    return B_OK;
  }
};

// Destroying the writer without Commit undoes every Put and SetCounter through Session's
// destructor. ServerDescribeFile also uses this class, in a read-only transaction, for Count
// alone.
class ServerWriter : public RowWriter {
 public:
  Session s;
  bool prepared = false;

  const FileLayout& Layout() const override { return s.layout; }
  // Also counts the rows this writer has put but not yet committed.
  int16_t Count(long long& records, std::string& error) override {
    Result r(PQexec(s.pg, ("SELECT count(*) FROM " + Table(s.schema, "records")).c_str()));
    if (!r.Ok()) return s.Failed(r, error);
    records = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
    return B_OK;
  }
  // The parameters go in as record, keys, then words, and must match the order InsertSql expects.
  // The statement is prepared on the first call, when the parameter types are known, and reused by
  // name. A failed insert, such as a duplicate in a unique key, aborts the transaction, so a
  // caller can't skip that record and go on.
  int16_t Put(const std::vector<uint8_t>& record, std::string& error) override {
    Params p;
    p.Bytes(record.data(), record.size());
    std::vector<uint8_t> keys;
    AddKeys(s.layout, record.data(), record.size(), keys, p);
    const std::string words = RecordWords(s.layout, record.data(), record.size());
    if (!s.layout.texts.empty()) p.Add(words.data(), words.size(), kTextOid);
    if (!prepared) {
      Result r(PQprepare(s.pg, "copy_insert", InsertSql(s.schema, s.layout, false).c_str(),
                         p.Count(), p.types.data()));
      if (!r.Ok()) return s.Failed(r, error);
      prepared = true;
    }
    Result r(PQexecPrepared(s.pg, "copy_insert", p.Count(), p.values.data(), p.lengths.data(),
                            p.formats.data(), 1));
    if (!r.Ok()) return s.Failed(r, error);
    return B_OK;
  }
  int16_t SetCounter(uint16_t offset, uint64_t last, std::string& error) override {
    Be4 o(offset);
    // int8 is signed, so larger numbers are capped: 9223372036854775808 is stored as
    // 9223372036854775807 instead of turning negative.
    Be8 v(static_cast<int64_t>(std::min<uint64_t>(last, INT64_MAX)));
    Params p;
    p.Add(o.b, 4, kInt4Oid);
    p.Add(v.b, 8, kInt8Oid);
    Result r(PQexecParams(s.pg,
                          ("UPDATE " + Table(s.schema, "recman_autoinc") +
                           " SET last = $2 WHERE fieldoffset = $1").c_str(),
                          2, p.types.data(), p.values.data(), p.lengths.data(), p.formats.data(), 1));
    if (!r.Ok()) return s.Failed(r, error);
    // An UPDATE that matches no row still succeeds, so only the row count shows that the file has
    // no counter at this offset.
    if (std::strcmp(PQcmdTuples(r.r), "1") != 0) {
      error = "no auto-increment counter at offset " + std::to_string(offset);
      return B_NOT_A_RECORD_FILE;
    }
    return B_OK;
  }
  int16_t Commit(std::string& error) override {
    Result r(PQexec(s.pg, "COMMIT"));
    if (!r.Ok()) return s.Failed(r, error);
    s.committed = true;
    return B_OK;
  }
};

// The text index's marks of the file `s` holds (nothing for a file without one).
int16_t ServerTextMarks(Session& s, RecmanFileInfo& info, std::string& error) {
  info.textIndex = !s.layout.texts.empty();
  // Zeroed first, so a mark without a row in the table reads as 0.
  info.textBuilt = info.textTotal = 0;
  if (!info.textIndex) return B_OK;
  Result r(PQexec(s.pg, ("SELECT name, value FROM " + Table(s.schema, "recman_file") + " WHERE name IN ('" +
                         kTextBuilt + "', '" + kTextHighest + "')").c_str()));
  if (!r.Ok()) return s.Failed(r, error);
  // The rows come in no fixed order, so the name picks the field. The query asks for two names
  // only; whatever isn't kTextBuilt is kTextHighest.
  for (int i = 0; i < r.Rows(); ++i)
    (std::string(PQgetvalue(r.r, i, 0)) == kTextBuilt ? info.textBuilt : info.textTotal) =
        std::strtoull(PQgetvalue(r.r, i, 1), nullptr, 10);
  return B_OK;
}

// Asks the server whether the words kept for a batch of records are those of their
// records: (id, has words, they agree) for each.
int16_t CompareWords(Session& s, const std::vector<std::pair<int64_t, std::string>>& batch, const TextCheck& check,
                     std::vector<std::string>& problems, std::string& error) {
  if (batch.empty()) return B_OK;
  // Arrays in text form: ids are numbers and words [a-z0-9 ], so quoting them is safe.
  std::string ids = "{", words = "{";
  // Ids 7 and 9 with the words "red car" and none become {7,9} and {"red car",""}. The quotes make
  // an empty text a valid array element.
  for (size_t i = 0; i < batch.size(); ++i) {
    ids += (i ? "," : "") + std::to_string(batch[i].first);
    words += std::string(i ? ",\"" : "\"") + batch[i].second + "\"";
  }
  ids += "}";
  words += "}";
  const char* values[] = {ids.c_str(), words.c_str()};
  // strip drops the word positions, so only the sets of words are compared. IS NOT DISTINCT FROM
  // gives true or false even for a null, so a record without words yields f, f.
  Result r(PQexecParams(s.pg,
                        ("SELECT v.id, r.words IS NOT NULL, r.words IS NOT DISTINCT FROM "
                         "pg_catalog.strip(pg_catalog.to_tsvector('simple'::regconfig, v.w)) FROM "
                         "unnest($1::int8[], $2::text[]) AS v(id, w) JOIN " + Table(s.schema, "records") +
                         " r ON r.id = v.id ORDER BY v.id").c_str(),
                        2, nullptr, values, nullptr, nullptr, 0));
  if (!r.Ok()) return s.Failed(r, error);
  for (int i = 0; i < r.Rows(); ++i)
    check.Record(std::strtoll(PQgetvalue(r.r, i, 0), nullptr, 10), PQgetvalue(r.r, i, 1)[0] == 't',
                 PQgetvalue(r.r, i, 2)[0] == 't', problems);
  return B_OK;
}

}  // namespace

// REPEATABLE READ keeps one snapshot for all of the reader's queries; by default each batch would
// see a newer state. `out` is set only on success.
int16_t OpenServerReader(const Link& link, std::unique_ptr<RowReader>& out, std::string& error) {
  auto r = std::make_unique<ServerReader>();
  int16_t st = r->s.Open(link, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error);
  if (st != B_OK) return st;
  out = std::move(r);
  return B_OK;
}

int16_t OpenServerWriter(const Link& link, std::unique_ptr<RowWriter>& out, std::string& error) {
  auto w = std::make_unique<ServerWriter>();
  int16_t st = w->s.Open(link, "BEGIN", error);
  if (st != B_OK) return st;
  // The whole file to this writer until it commits: a copy is all or nothing, and no
  // workstation sees it half done.
  Result r(PQexec(w->s.pg, ("LOCK TABLE " + Table(w->s.schema, "records") + ", " +
                            Table(w->s.schema, "recman_autoinc") + " IN EXCLUSIVE MODE").c_str()));
  // The lock lasts until the transaction ends. EXCLUSIVE mode holds off other writers but not
  // plain SELECTs, which go on seeing the committed rows.
  if (!r.Ok()) return w->s.Failed(r, error);
  out = std::move(w);
  return B_OK;
}

// Fills `info` step by step, so its content counts only when B_OK is returned.
int16_t ServerDescribeFile(const std::string& linkPath, RecmanFileInfo& info, std::string& error) {
  Link link;
  int16_t st = ReadLink(linkPath, link, error);
  if (st != B_OK) return st;
  ServerWriter probe;  // read only: rolled back at the end
  st = probe.s.Open(link, "BEGIN READ ONLY", error);
  if (st != B_OK) return st;
  long long count = 0;
  if ((st = probe.Count(count, error)) != B_OK) return st;
  info.recordCount = count;
  info.definitions = LayoutToText(probe.s.layout);
  info.fixed = probe.s.layout.fixed;
  info.minLength = probe.s.layout.minLength;
  info.maxLength = probe.s.layout.maxLength;
  info.keyNumbers.clear();
  for (const KeyDef& k : probe.s.layout.keys) info.keyNumbers.push_back(k.number);
  return ServerTextMarks(probe.s, info, error);
}

int16_t ServerCheckFile(const std::string& linkPath, std::vector<std::string>& problems,
                        std::string& error) {
  problems.clear();
  Link link;
  int16_t st = ReadLink(linkPath, link, error);
  if (st != B_OK) return st;
  auto reader = std::make_unique<ServerReader>();
  if ((st = reader->s.Open(link, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error)) != B_OK) return st;
  RecordCheck check(reader->Layout());
  const FileLayout& layout = reader->Layout();
  // Read in the reader's transaction, so the marks and the rows come from the same snapshot.
  RecmanFileInfo marks;
  if ((st = ServerTextMarks(reader->s, marks, error)) != B_OK) return st;
  TextCheck words(marks.textBuilt, marks.textTotal);
  std::vector<std::pair<int64_t, std::string>> batch;
  for (;;) {
    StoredRow row;
    bool end = false;
    if ((st = reader->Next(row, end, error)) != B_OK) return st;
    if (!end) {
      std::vector<std::span<const uint8_t>> keyColumns(row.keys.begin(), row.keys.end());
      check.Record(row.id, row.changes, row.data.data(), row.data.size(), keyColumns, problems);
      if (!layout.texts.empty()) batch.emplace_back(row.id, RecordWords(layout, row.data.data(), row.data.size()));
    }
    // Comparing in groups saves a query per row. The pass that finds the end brings no row but
    // still sends the remainder: 1200 rows are compared as 500, 500 and 200. CompareWords can
    // share the reader's connection because Next has already taken in its whole result.
    if (batch.size() >= 500 || (end && !batch.empty())) {
      if ((st = CompareWords(reader->s, batch, words, problems, error)) != B_OK) return st;
      batch.clear();
    }
    if (end) break;
  }
  std::vector<std::pair<uint16_t, uint64_t>> stored;
  if ((st = reader->Counters(stored, error)) != B_OK) return st;
  // Counters are matched by field offset. One without a stored row is passed on as not found, with
  // 0 as its number.
  for (size_t i = 0; i < check.Counters().size(); ++i) {
    auto it = std::find_if(stored.begin(), stored.end(),
                           [&](const auto& c) { return c.first == check.Counters()[i].offset; });
    check.Counter(i, it != stored.end(), it != stored.end() ? it->second : 0, problems);
  }
  return B_OK;
}

}  // namespace recman
