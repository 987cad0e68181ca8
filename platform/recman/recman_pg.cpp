// The server engine: a record file on PostgreSQL is a schema with the same tables as an
// SQLite record file: records as bytea with one memcmp-comparable bytea column per key
// (bytea compares bytewise, whatever the collation), an index on (key, id) for each key,
// a change counter per record and the auto-increment counters. Reads, deletes and updates
// without counters are one statement; every value is a parameter; identifiers are
// validated names, quoted.
#include "recman_pg.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "recman.h"
#include "recman_engine.h"
#include "recman_pg_wire.h"
#include "recman_schema.h"
#include "recman_wait.h"

namespace recman {

namespace {

// ---------------------------------------------------------------------------------------
// Connections of this process, one per connection string, shared by its open files
// (calls are serialised).

struct Conn {
  std::string conninfo;
  pid_t pid = 0;
  PGconn* pg = nullptr;
  int lockWaitMs = -1;  // the lock_timeout this session runs with
  bool broken = false;  // no answer came in time: the link is taken for dead
  // The user action in which the server was last found out of reach (0: none): the
  // action's further calls do not wait to connect again.
  uint64_t unreachableIn = 0;
  uint64_t session = 0;  // counts the sessions made: rows read in an earlier one prove nothing
  bool forTransactions = false;  // kept for the callers' transactions, not the shared one
  bool taken = false;            // a transaction has it now
  std::set<std::string> listening;     // the files whose change notices this session gets
  std::map<std::string, uint64_t> notices;  // notices received, per file
  std::map<std::string, uint64_t> definitions;  // of them, those telling of new definitions
};

// The payload of the notice a file's sessions get when its definitions change (a text
// index added).
constexpr const char* kDefinitionsNotice = "definitions";

// Commits of this process's own sessions: the one a caller's transaction has does not
// hear its notices in the shared session at once.
uint64_t gCommits = 0;

// Never destroyed: at exit, a forked child must not close its parent's sessions, and the
// parent's end with the process anyway.
std::vector<std::shared_ptr<Conn>>& Conns() {
  static auto* conns = new std::vector<std::shared_ptr<Conn>>;
  return *conns;
}

std::shared_ptr<Conn> NewConn(const std::string& conninfo) {
  auto c = std::make_shared<Conn>();
  c->conninfo = conninfo;
  c->pid = getpid();
  return c;
}

// The shared session for `conninfo` or, `forTransaction`, one of the sessions kept for the
// callers' transactions that none has now. Those stay open after their transaction: the
// next one costs no new connection.
std::shared_ptr<Conn> ConnFor(const std::string& conninfo, bool forTransaction) {
  pid_t pid = getpid();
  auto& conns = Conns();
  // Entries inherited from a parent process are dropped unclosed: closing would end the
  // parent's sessions.
  conns.erase(std::remove_if(conns.begin(), conns.end(),
                             [&](const std::shared_ptr<Conn>& c) {
                               if (c->pid == pid) return false;
                               c->pg = nullptr;
                               return true;
                             }),
              conns.end());
  for (const auto& c : conns)
    if (c->conninfo == conninfo && c->forTransactions == forTransaction && !c->taken) {
      c->taken = forTransaction;
      return c;
    }
  conns.push_back(NewConn(conninfo));
  conns.back()->forTransactions = conns.back()->taken = forTransaction;
  return conns.back();
}

void Drop(Conn& c) {
  if (c.pg) PQfinish(c.pg);
  c.pg = nullptr;
  c.listening.clear();
  c.lockWaitMs = -1;
  c.broken = false;
}

// The answer to what was just sent on `c` (`sent`: the PQsend* call's return), waited for
// at most the network wait: a link that stops answering ends the session.
Result Answer(Conn& c, int sent, int lockWaitMs) {
  bool broken = false;
  Result r(Await(c.pg, sent == 1, lockWaitMs, broken));
  if (broken) {
    c.broken = true;
    c.unreachableIn = CurrentAction();
  }
  return r;
}

Result Exec(Conn& c, const std::string& sql, int lockWaitMs) {
  return Answer(c, PQsendQuery(c.pg, sql.c_str()), lockWaitMs);
}

// Takes in the change notices the server has sent so far, without waiting. False when
// the session is gone: a server that ended it sends its last words, then closes.
bool TakeNotices(Conn& c) {
  if (!c.pg || c.broken) return false;
  for (;;) {
    char byte;
    ssize_t n = recv(PQsocket(c.pg), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // nothing came
    if (n <= 0 || !PQconsumeInput(c.pg) || PQstatus(c.pg) != CONNECTION_OK) return false;
    while (PGnotify* note = PQnotifies(c.pg)) {
      ++c.notices[note->relname];
      if (note->extra && std::strcmp(note->extra, kDefinitionsNotice) == 0) ++c.definitions[note->relname];
      PQfreemem(note);
    }
  }
  return PQstatus(c.pg) == CONNECTION_OK;
}

bool Lost(const Conn& c) { return !c.pg || c.broken || PQstatus(c.pg) != CONNECTION_OK; }

// A session that works, connecting again after one was lost. A session the server ended
// while it was idle (a restart, an administrator) has said so already: that is seen here,
// without a round trip, and the call goes to a new session instead of failing.
int16_t Reach(Conn& c, int lockWaitMs) {
  if (c.pg && (Lost(c) || !TakeNotices(c))) Drop(c);
  if (!c.pg) {
    // A server found out of reach in this user action is not waited for again in it: a
    // connection's wait (up to connect_timeout) once per action, not once per call.
    if (c.unreachableIn != 0 && c.unreachableIn == CurrentAction()) {
      NoteCause(RecmanCause::ServerGone);
      return B_IO_ERROR;
    }
    std::string error;
    c.pg = Connect(c.conninfo, lockWaitMs, error);
    if (!c.pg) {
      std::string detail;
      RecmanCause cause = CauseOfConnectError(error, detail);
      NoteCause(cause, detail);
      c.unreachableIn = CurrentAction();
      return B_IO_ERROR;
    }
    c.unreachableIn = 0;
    ++c.session;
    c.lockWaitMs = lockWaitMs;
  }
  if (c.lockWaitMs != lockWaitMs) {
    Result r = Exec(c, LockWaitSettings(lockWaitMs), lockWaitMs);
    if (!r.Ok()) {
      int16_t st = Lost(c) ? static_cast<int16_t>(B_IO_ERROR) : StatusFor(c.pg, r.r);
      if (st == B_IO_ERROR) Drop(c);
      return st;
    }
    c.lockWaitMs = lockWaitMs;
  }
  return B_OK;
}

// Batches of a walk grow, so that a short one reads little past its end, up to 512 rows or,
// for rows smaller than 2 KiB, as many as fill 1 MiB (at most 8,192): each batch is a round
// trip, and a list of 10,000 small rows then costs 11 of them instead of 25. A walk on a
// key that was walked before starts with as many as the last walk took (and a batch more),
// within the same limit: a list walked again at every poll costs a round trip or two.
constexpr size_t kFirstBatch = 16;
constexpr size_t kLastBatch = 512;
constexpr size_t kBatchBytes = 1 << 20;
constexpr size_t kMostRows = 8192;

class ServerEngine final : public FileEngine {
 public:
  ~ServerEngine() override {
    // A transaction left open by the caller goes with the block that held it.
    if (transaction_ && !Lost(*conn_) && conn_->pid == getpid()) {
      Result r = Exec(*conn_, "ROLLBACK", lockWaitMs_);
    }
    EndPrivateSession();
  }

  int16_t Open(const std::string& path) {
    std::string error;
    int16_t st = ReadLink(path, link_, error);
    if (st != B_OK) return st;
    schema_ = SchemaFor(link_.name);
    lockWaitMs_ = LockWaitMs();
    conn_ = ConnFor(link_.conninfo, false);
    if ((st = Reach(*conn_, lockWaitMs_)) != B_OK) return st;
    // One round trip, and the session hears the file's notices from then on: a walk may
    // read ahead at once. Files made before their writes sent notices are walked a row a
    // round trip.
    {
      Result all = Exec(*conn_, ServerFileSql(schema_, true), lockWaitMs_);
      st = Lost(*conn_) ? static_cast<int16_t>(B_IO_ERROR)
                        : ReadServerFile(conn_->pg, schema_, all.r, layout_, noticed_, error);
    }
    if (st != B_OK) {
      if (Lost(*conn_)) {
        Drop(*conn_);
        NoteCause(RecmanCause::ServerGone);
      }
      return st;
    }
    conn_->listening.insert(schema_);
    writes_ = layout_;
    for (const KeyDef& k : layout_.keys) segments_ += static_cast<int64_t>(k.segments.size());
    definitions_ = conn_->definitions[schema_];
    return B_OK;
  }

  const FileLayout& Layout() const override { return layout_; }

  int16_t Ready() override {
    // A session lost inside the caller's transaction lost the transaction with it: the
    // calls up to its end fail rather than write outside it.
    if (transaction_ && (transactionLost_ || Lost(*conn_))) {
      transactionLost_ = true;
      NoteCause(RecmanCause::ServerGone);
      return B_IO_ERROR;
    }
    // Once a wait of the user's action has begun, the server waits no longer than what is
    // left of its lock wait (the caller's transaction keeps what it began with).
    int16_t st = Reach(*conn_, transaction_ ? lockWaitMs_ : LockWaitLeft(lockWaitMs_));
    if (st != B_OK) return st;
    // Another workstation gave the file a text index: this one keeps it from now on.
    Conn& heard = shared_ ? *shared_ : *conn_;
    if (staleDefinitions_ || heard.definitions[schema_] != definitions_) {
      const uint64_t now = heard.definitions[schema_];
      if ((st = ReloadTexts()) != B_OK) return st;
      definitions_ = now;
      staleDefinitions_ = false;
    }
    return B_OK;
  }

  // Even a write of one statement gets a transaction: with its id, a commit whose answer
  // is lost with the session is asked after (`Outcome`). Inside the caller's transaction
  // a call takes a savepoint only where it may fail with 5 (an update that may give a
  // unique key a value taken): an insert whose key is taken does nothing instead, and an
  // update or delete of a record changed since answers 80 having done nothing.
  int16_t Begin(bool) override {
    begun_ = false;
    raises_.clear();
    if (transaction_) return B_OK;
    if (int16_t st = StartWrite()) return st;
    begun_ = true;
    return B_OK;
  }
  int16_t Commit() override {
    ++gCommits;
    if (!begun_) return B_OK;
    begun_ = false;
    if (transaction_) return Simple("RELEASE SAVEPOINT recman_call");
    return CommitKnown(*conn_, *conn_);
  }
  void Rollback() override {
    bool begun = begun_;
    begun_ = false;
    Conn& c = *conn_;
    if (Lost(c) || PQtransactionStatus(c.pg) == PQTRANS_IDLE) return;
    if (transaction_) {
      if (!begun) return;  // a failed read: the caller's transaction is spoilt, the end says so
      Result r = Exec(c, "ROLLBACK TO SAVEPOINT recman_call; RELEASE SAVEPOINT recman_call", lockWaitMs_);
      return;
    }
    Result r = Exec(c, "ROLLBACK", lockWaitMs_);
  }

  int16_t Seek(const KeyDef& key, recman::Seek seek, const uint8_t* value, size_t length,
               int64_t afterId, int16_t notFound, bool keyOnly, FoundRow& row) override {
    size_t k = static_cast<size_t>(&key - layout_.keys.data());
    if (seek != Seek::After) StartWalk(k);
    // A key-only walk may go on in whole rows read ahead; a walk of records needs them.
    if (seek == Seek::After && (keyOnly || !keyOnly_) && Ahead(k, value, length, afterId)) {
      if (served_ < Rows()) {
        Serve(served_, row);
        return B_OK;
      }
      if (complete_) return notFound;
      batch_ = std::min(batch_ * 2, BatchLimit());
    } else if (seek == Seek::After && k == walkKey_ && lastWalk_[k] > walked_) {
      batch_ = std::clamp(lastWalk_[k] - walked_ + kFirstBatch, kFirstBatch, BatchLimit());
    } else {
      batch_ = kFirstBatch;
    }
    ahead_ = false;
    Params p;
    Be8 after(afterId);
    Be8 limit(static_cast<int64_t>(batch_));
    const char* where = "";
    switch (seek) {
      case Seek::Equal:
        p.Bytes(value, length);
        where = " WHERE K = $1";
        break;
      case Seek::AtOrAfter:
        p.Bytes(value, length);
        where = " WHERE K >= $1";
        break;
      case Seek::First: break;
      case Seek::After:
        // Strictly after (value, id): one index seek on (key, id), then a batch of rows.
        p.Bytes(value, length);
        p.Add(after.b, 8, kInt8Oid);
        p.Add(limit.b, 8, kInt8Oid);
        where = " WHERE (K, id) > ($1, $2)";
        break;
    }
    // Read ahead only with notices to tell of changes, and outside the caller's
    // transaction (its session hears none).
    bool ahead = seek == Seek::After && noticed_ && !transaction_ && Listen();
    if (ahead) {
      notices_ = conn_->notices[schema_];
      session_ = conn_->session;
      commits_ = gCommits;
    }
    last_ = Run(SelectSql(key.number, where, seek == Seek::After ? "$3" : "1", keyOnly), p);
    if (!last_.Ok()) return Fail(last_);
    if (last_.Rows() == 0) return notFound;
    complete_ = static_cast<size_t>(last_.Rows()) < batch_;
    if (seek == Seek::After) MeasureRows();
    ahead_ = ahead;
    key_ = k;
    keyOnly_ = keyOnly;
    return Serve(0, row);
  }

  int16_t Insert(const std::vector<uint8_t>& record, const EncodedKeys& keys, int64_t& id) override {
    Params p;
    p.Bytes(record.data(), record.size());
    for (const auto& k : keys.keys) p.Bytes(k.data(), k.size());
    std::vector<uint8_t> added;
    AddAddedKeys(record, added, p);
    // The words go with the record, in the same statement: no round trip more. The
    // counters' parameters come last (they number themselves).
    const std::string words = RecordWords(layout_, record.data(), record.size());
    if (!layout_.texts.empty()) p.Add(words.data(), words.size(), kTextOid);
    std::vector<Be8> counters;
    const std::string raises = Raises(p, counters);
    Result r = Run(raises + InsertSql(schema_, writes_, false) + " ON CONFLICT DO NOTHING RETURNING id", p);
    if (!r.Ok()) return FailWrite(r);
    if (r.Rows() == 0) return B_DUPLICATE_KEY;  // a unique key's value is taken: nothing written
    readUnwritten_ = false;
    if (r.Rows() != 1 || !GetInt(r.r, 0, 0, id)) return B_IO_ERROR;
    return B_OK;
  }

  int16_t Update(int64_t id, int64_t changes, const std::vector<uint8_t>& record,
                 const EncodedKeys& keys, int64_t& now) override {
    Be8 idValue(id), changesValue(changes);
    Params p;
    p.Bytes(record.data(), record.size());
    for (const auto& k : keys.keys) p.Bytes(k.data(), k.size());
    std::vector<uint8_t> added;
    AddAddedKeys(record, added, p);
    int n = p.Count();
    p.Add(idValue.b, 8, kInt8Oid);
    p.Add(changesValue.b, 8, kInt8Oid);
    std::string set;
    int i = 2;
    for (const KeyDef& k : writes_.keys) set += ", " + KeyColumn(k.number) + " = $" + std::to_string(i++);
    // The same words again leave the index alone: the row's indexed values are unchanged.
    const std::string words = RecordWords(layout_, record.data(), record.size());
    if (!layout_.texts.empty()) {
      p.Add(words.data(), words.size(), kTextOid);
      set += ", words = " + WordsValueSql(p.Count());
    }
    std::vector<Be8> counters;
    const std::string raises = Raises(p, counters);
    if (transaction_ && MayTakeUniqueValue(id, keys)) {
      if (int16_t st = Simple("SAVEPOINT recman_call")) return st;
      begun_ = true;
    }
    Result r = Run(raises +
                   "UPDATE " + Table(schema_, "records") + " SET changes = changes + 1, data = $1" + set +
                       " WHERE id = $" + std::to_string(n + 1) + " AND changes = $" + std::to_string(n + 2) +
                       " RETURNING changes",
                   p);
    if (!r.Ok()) return FailWrite(r);
    readUnwritten_ = false;
    // Gone or changed since this block read it: someone else got there first.
    if (r.Rows() != 1 || !GetInt(r.r, 0, 0, now)) return B_CONFLICT;
    return B_OK;
  }

  int16_t Delete(int64_t id, int64_t changes) override {
    Be8 idValue(id), changesValue(changes);
    Params p;
    p.Add(idValue.b, 8, kInt8Oid);
    p.Add(changesValue.b, 8, kInt8Oid);
    Result r = Run("DELETE FROM " + Table(schema_, "records") + " WHERE id = $1 AND changes = $2", p);
    if (!r.Ok()) return Fail(r);
    return std::strcmp(PQcmdTuples(r.r), "1") == 0 ? static_cast<int16_t>(B_OK)
                                                    : static_cast<int16_t>(B_CONFLICT);
  }

  // The counter row is locked until the transaction ends, and a number is taken before
  // any record is written, so writers do not deadlock on it (only a number given above the
  // counter moves it with a record: a deadlock then is found by the server, 85). Inside the
  // caller's transaction, once it holds this file's counter, the numbers after it are
  // counted here and the counter moves with the insert that uses each, in one statement.
  int16_t NextNumber(const AutoIncField& a, uint64_t& number) override {
    if (auto held = locked_.find(a.offset); transaction_ && held != locked_.end()) {
      if (held->second >= MaxFor(a.length)) return B_DUPLICATE_KEY;  // numbers used up
      number = ++held->second;
      raises_.emplace_back(a.offset, number);
      return B_OK;
    }
    Result r = OnCounter(a, static_cast<int64_t>(MaxFor(a.length)),
                         " SET last = last + 1 WHERE fieldoffset = $1 AND last < $2 RETURNING last");
    if (!r.Ok()) return Fail(r);
    int64_t next = 0;
    if (r.Rows() == 1 && GetInt(r.r, 0, 0, next)) {
      number = static_cast<uint64_t>(next);
      if (transaction_) locked_[a.offset] = number;
      return B_OK;
    }
    // Numbers used up, or the counter is missing from a damaged file.
    Be4 offset(a.offset);
    Params e;
    e.Add(offset.b, 4, kInt4Oid);
    Result x = Run("SELECT 1 FROM " + Table(schema_, "recman_autoinc") + " WHERE fieldoffset = $1", e);
    if (!x.Ok()) return Fail(x);
    return x.Rows() ? static_cast<int16_t>(B_DUPLICATE_KEY) : static_cast<int16_t>(B_NOT_A_RECORD_FILE);
  }

  // A number given moves the counter in the statement that writes the record: most
  // numbers given are below it already, and then nothing is written for it.
  int16_t RaiseCounter(const AutoIncField& a, uint64_t number) override {
    raises_.emplace_back(a.offset, number);
    if (auto held = locked_.find(a.offset); transaction_ && held != locked_.end())
      held->second = std::max(held->second, number);
    return B_OK;
  }

  int16_t BeginTransaction() override {
    if (transaction_) return B_TRANSACTION_ACTIVE;
    // The session is shared by this process's files on the same server: the transaction
    // gets one of its own, so that the others' calls stay outside it (kept from an earlier
    // transaction where there is one).
    shared_ = conn_;
    conn_ = ConnFor(link_.conninfo, true);
    const bool kept = conn_->pg != nullptr;
    int16_t st = Reach(*conn_, lockWaitMs_);
    if (st == B_OK) st = StartWrite();
    // A kept session may have died while idle; nothing was in it yet, so a new one is tried.
    if (st == B_IO_ERROR && kept && !conn_->pg && (st = Reach(*conn_, lockWaitMs_)) == B_OK) st = StartWrite();
    if (st != B_OK) {
      EndPrivateSession();
      return st;
    }
    transaction_ = true;
    transactionLost_ = false;
    return B_OK;
  }

  int16_t EndTransaction() override {
    if (!transaction_) return B_NO_TRANSACTION;
    int16_t st = B_IO_ERROR;
    ++gCommits;
    if (!transactionLost_ && !Lost(*conn_)) st = CommitKnown(*conn_, *shared_);
    FinishTransaction();
    return st;
  }

  int16_t AbortTransaction() override {
    if (!transaction_) return B_NO_TRANSACTION;
    if (!Lost(*conn_) && PQtransactionStatus(conn_->pg) != PQTRANS_IDLE) {
      Result r = Exec(*conn_, "ROLLBACK", lockWaitMs_);
    }
    FinishTransaction();
    return B_OK;
  }

  int16_t TextState(bool& present, uint64_t& built, uint64_t& total) override {
    present = !layout_.texts.empty();
    if (!present) return B_OK;
    Result r = Run(MarksSql(false), Params{});
    if (!r.Ok()) return Fail(r);
    return ReadMarks(r, built, total);
  }

  // One statement: a first row (id -1) when the index is not complete, else the matches.
  int16_t FindText(const std::vector<std::string>& words, const KeyDef& equal, const uint8_t* value,
                   size_t length, const KeyDef& result, bool withRecords, std::vector<TextMatch>& found) override {
    found.clear();
    if (layout_.texts.empty()) return B_TEXT_INDEX_INCOMPLETE;
    // Built from folded words alone ([a-z0-9]), and still a parameter.
    std::string query;
    for (const std::string& w : words) query += (query.empty() ? "" : " & ") + w + ":*";
    Params p;
    p.Bytes(value, length);
    p.Add(query.data(), query.size(), kTextOid);
    const std::string file = Table(schema_, "recman_file");
    const std::string marks = std::string("WITH marks AS (SELECT (SELECT value::int8 FROM ") + file +
                              " WHERE name = '" + kTextBuilt + "') AS built, (SELECT value::int8 FROM " + file +
                              " WHERE name = '" + kTextHighest + "') AS highest) ";
    Result r = Run(marks + "SELECT -1::int8, NULL::bytea, NULL::bytea FROM marks WHERE built < highest"
                           " UNION ALL SELECT r.id, r." + KeyColumn(result.number) + ", " +
                       (withRecords ? "r.data" : "NULL::bytea") + " FROM " + Table(schema_, "records") +
                       " r, marks WHERE marks.built >= marks.highest AND r." + KeyColumn(equal.number) +
                       " = $1 AND r.words @@ pg_catalog.to_tsquery('simple'::regconfig, $2::text)",
                   p);
    if (!r.Ok()) return Fail(r);
    for (int i = 0; i < r.Rows(); ++i) {
      TextMatch m;
      if (!GetInt(r.r, i, 0, m.id)) return B_IO_ERROR;
      if (m.id < 0) {
        found.clear();
        return B_TEXT_INDEX_INCOMPLETE;
      }
      auto bytes = [&](int c) {
        const uint8_t* v = reinterpret_cast<const uint8_t*>(PQgetvalue(r.r, i, c));
        return std::vector<uint8_t>(v, v + PQgetlength(r.r, i, c));
      };
      m.key = bytes(1);
      if (withRecords) m.record = bytes(2);
      found.push_back(std::move(m));
    }
    return B_OK;
  }

  // One statement as FindText's, for the candidates alone: a bytea array, in binary.
  int16_t MatchText(const std::vector<std::string>& words, const KeyDef& result,
                    const std::vector<std::vector<uint8_t>>& candidates, std::vector<size_t>& matched) override {
    matched.clear();
    if (layout_.texts.empty()) return B_TEXT_INDEX_INCOMPLETE;
    std::string query;
    for (const std::string& w : words) query += (query.empty() ? "" : " & ") + w + ":*";
    std::string array;
    const auto put = [&](uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) array.push_back(static_cast<char>(v >> shift & 0xFF));
    };
    // Dimensions 1, no nulls, bytea elements, the count, lower bound 1; then each value.
    for (uint32_t v : {1u, 0u, kByteaOid, static_cast<uint32_t>(candidates.size()), 1u}) put(v);
    for (const std::vector<uint8_t>& c : candidates) {
      put(static_cast<uint32_t>(c.size()));
      array.append(reinterpret_cast<const char*>(c.data()), c.size());
    }
    Params p;
    p.Add(array.data(), array.size(), kByteaArrayOid);
    p.Add(query.data(), query.size(), kTextOid);
    const std::string file = Table(schema_, "recman_file");
    const std::string column = KeyColumn(result.number);
    const std::string marks = std::string("WITH marks AS (SELECT (SELECT value::int8 FROM ") + file +
                              " WHERE name = '" + kTextBuilt + "') AS built, (SELECT value::int8 FROM " + file +
                              " WHERE name = '" + kTextHighest + "') AS highest) ";
    Result r = Run(marks + "SELECT -1::int8, NULL::bytea FROM marks WHERE built < highest"
                           " UNION ALL SELECT r.id, r." + column + " FROM " + Table(schema_, "records") +
                       " r, marks WHERE marks.built >= marks.highest AND r." + column +
                       " = ANY($1) AND r.words @@ pg_catalog.to_tsquery('simple'::regconfig, $2::text)",
                   p);
    if (!r.Ok()) return Fail(r);
    std::vector<bool> seen(candidates.size(), false);
    for (int i = 0; i < r.Rows(); ++i) {
      int64_t id = 0;
      if (!GetInt(r.r, i, 0, id)) return B_IO_ERROR;
      if (id < 0) {
        matched.clear();
        return B_TEXT_INDEX_INCOMPLETE;
      }
      const uint8_t* v = reinterpret_cast<const uint8_t*>(PQgetvalue(r.r, i, 1));
      const std::vector<uint8_t> value(v, v + PQgetlength(r.r, i, 1));
      for (size_t k = 0; k < candidates.size(); ++k)
        if (candidates[k] == value) seen[k] = true;
    }
    for (size_t k = 0; k < candidates.size(); ++k)
      if (seen[k]) matched.push_back(k);
    return B_OK;
  }

  // One transaction: the column, its constraint and index (the table locked meanwhile, so
  // the highest id is final), the definitions, and a notice to the file's other sessions.
  int16_t AddTextIndex(const std::vector<TextField>& texts) override {
    if (transaction_) return B_TRANSACTION_ACTIVE;
    if (!layout_.texts.empty()) return B_FILE_EXISTS;
    if (int16_t st = StartWrite()) return st;
    const std::string records = Table(schema_, "records");
    Result r = Exec(*conn_, "ALTER TABLE " + records + " ADD COLUMN words tsvector", lockWaitMs_);
    if (!r.Ok()) {
      int16_t st = SqlState(r.r) == "42701" ? static_cast<int16_t>(B_FILE_EXISTS) : StatusFor(conn_->pg, r.r);
      Rollback();
      if (Lost(*conn_)) Drop(*conn_);
      return st;
    }
    begun_ = true;
    Result high = Exec(*conn_, "SELECT coalesce(max(id), 0) FROM " + records, lockWaitMs_);
    if (!high.Ok()) return Fail(high);
    const std::string highest = PQgetvalue(high.r, 0, 0);
    bool ok = true;
    for (char c : highest) ok = ok && c >= '0' && c <= '9';
    if (!ok || highest.empty()) {
      Rollback();
      return B_IO_ERROR;
    }
    Result made = Exec(*conn_,
                       "ALTER TABLE " + records + " ADD " + TextConstraintSql(std::stoll(highest)) +
                           " NOT VALID; CREATE INDEX records_words ON " + records + " USING gin (words)",
                       lockWaitMs_);
    if (!made.Ok()) return Fail(made);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const TextField& t : texts) rows.emplace_back(TextRowName(t), std::to_string(t.length));
    rows.emplace_back(kTextBuilt, "0");
    rows.emplace_back(kTextHighest, highest);
    for (const auto& [name, value] : rows) {
      Params p;
      p.Add(name.data(), name.size(), kTextOid);
      p.Add(value.data(), value.size(), kTextOid);
      Result in = Run("INSERT INTO " + Table(schema_, "recman_file") + "(name, value) VALUES ($1, $2)", p);
      if (!in.Ok()) return Fail(in);
    }
    Params n;
    n.Add(schema_.data(), schema_.size(), kTextOid);
    n.Add(kDefinitionsNotice, std::strlen(kDefinitionsNotice), kTextOid);
    Result told = Run("SELECT pg_catalog.pg_notify($1, $2)", n);
    if (!told.Ok()) return Fail(told);
    begun_ = false;
    ++gCommits;
    int16_t st = CommitKnown(*conn_, *conn_);
    if (st == B_OK) layout_.texts = writes_.texts = texts;
    return st;
  }

  // The records from the build mark on (locked while they are indexed, so a workstation's
  // write of one waits for the slice, or the slice for it), their words in one statement,
  // and the mark moved. The slice grows or shrinks to take 10 to 40 ms.
  int16_t BuildTextIndex(uint64_t& built, uint64_t& total) override {
    if (transaction_) return B_TRANSACTION_ACTIVE;
    if (layout_.texts.empty()) return B_TEXT_INDEX_INCOMPLETE;
    auto started = std::chrono::steady_clock::now();
    if (int16_t st = StartWrite()) return st;
    begun_ = true;
    Result m = Run(MarksSql(true), Params{});
    if (!m.Ok()) return Fail(m);
    int16_t st = ReadMarks(m, built, total);
    if (st != B_OK || built >= total) {
      Rollback();
      return st;
    }
    Be8 from(static_cast<int64_t>(built)), to(static_cast<int64_t>(total)), limit(static_cast<int64_t>(slice_));
    Params p;
    p.Add(from.b, 8, kInt8Oid);
    p.Add(to.b, 8, kInt8Oid);
    p.Add(limit.b, 8, kInt8Oid);
    Result rows = Run("SELECT id, data FROM " + Table(schema_, "records") +
                          " WHERE id > $1 AND id <= $2 ORDER BY id LIMIT $3 FOR UPDATE",
                      p);
    if (!rows.Ok()) return Fail(rows);
    // Arrays in text form: ids are numbers and words [a-z0-9 ], so quoting them is safe.
    std::string ids = "{", words = "{";
    int64_t last = static_cast<int64_t>(built);
    for (int i = 0; i < rows.Rows(); ++i) {
      GetInt(rows.r, i, 0, last);
      const uint8_t* data = reinterpret_cast<const uint8_t*>(PQgetvalue(rows.r, i, 1));
      const std::string w = RecordWords(layout_, data, static_cast<size_t>(PQgetlength(rows.r, i, 1)));
      ids += (i ? "," : "") + std::to_string(last);
      words += std::string(i ? ",\"" : "\"") + w + "\"";
    }
    ids += "}";
    words += "}";
    const uint64_t through = static_cast<size_t>(rows.Rows()) < slice_ ? total : static_cast<uint64_t>(last);
    if (rows.Rows() > 0) {
      const char* values[] = {ids.c_str(), words.c_str()};
      Result set = Answer(*conn_,
                          PQsendQueryParams(conn_->pg,
                                            ("UPDATE " + Table(schema_, "records") + " AS r SET words = " +
                                             "pg_catalog.strip(pg_catalog.to_tsvector('simple'::regconfig, v.w))"
                                             " FROM unnest($1::int8[], $2::text[]) AS v(id, w)"
                                             " WHERE r.id = v.id").c_str(),
                                            2, nullptr, values, nullptr, nullptr, 0),
                          lockWaitMs_);
      if (!set.Ok()) return Fail(set);
    }
    const std::string mark = std::to_string(through);
    Params b;
    b.Add(mark.data(), mark.size(), kTextOid);
    Result moved = Run("UPDATE " + Table(schema_, "recman_file") + " SET value = $1 WHERE name = '" + kTextBuilt + "'", b);
    if (!moved.Ok()) return Fail(moved);
    begun_ = false;
    ++gCommits;
    if ((st = CommitKnown(*conn_, *conn_)) != B_OK) return st;
    built = through;
    auto took = std::chrono::steady_clock::now() - started;
    if (took < std::chrono::milliseconds(kBuildSliceMs / 4)) slice_ = std::min<size_t>(slice_ * 2, 20000);
    else if (took > std::chrono::milliseconds(kBuildSliceMs)) slice_ = std::max<size_t>(slice_ / 2, 50);
    return B_OK;
  }

 private:
  // The build marks; `lock`: held until the transaction ends (one build slice at a time).
  std::string MarksSql(bool lock) const {
    return "SELECT name, value FROM " + Table(schema_, "recman_file") + " WHERE name IN ('" + kTextBuilt + "', '" +
           kTextHighest + "')" + (lock ? " FOR UPDATE" : "");
  }
  int16_t ReadMarks(const Result& r, uint64_t& built, uint64_t& total) const {
    built = total = 0;
    int found = 0;
    for (int i = 0; i < r.Rows(); ++i) {
      const std::string name = PQgetvalue(r.r, i, 0), value = PQgetvalue(r.r, i, 1);
      char* end = nullptr;
      unsigned long long v = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || !end || *end) return B_NOT_A_RECORD_FILE;
      (name == kTextBuilt ? built : total) = v;
      ++found;
    }
    return found == 2 ? static_cast<int16_t>(B_OK) : static_cast<int16_t>(B_NOT_A_RECORD_FILE);
  }

  // The file's text definitions read again (one statement).
  int16_t ReloadTexts() {
    FileLayout fresh;
    bool noticed = false;
    std::string error;
    Result all = Exec(*conn_, ServerFileSql(schema_, false), lockWaitMs_);
    if (Lost(*conn_)) return Fail(all);
    int16_t st = ReadServerFile(conn_->pg, schema_, all.r, fresh, noticed, error);
    if (st == B_OK) layout_.texts = writes_.texts = fresh.texts;
    return st;
  }

  // A write refused for want of words: another workstation added a text index that this
  // one has not heard of yet. Nothing was written; the next call reads the definitions.
  int16_t FailWrite(const Result& r) {
    if (SqlState(r.r) == "23514") {
      staleDefinitions_ = true;
      Fail(r);
      return transaction_ ? static_cast<int16_t>(B_LOCKED) : kDefinitionsChanged;
    }
    return Fail(r);
  }

  void FinishTransaction() {
    locked_.clear();
    transaction_ = false;
    transactionLost_ = false;
    begun_ = false;
    EndPrivateSession();
  }
  void EndPrivateSession() {
    if (!shared_) return;
    // Kept only clean: a session still inside a transaction (or gone) is not handed on.
    Conn& c = *conn_;
    if (c.pid == getpid() && (Lost(c) || PQtransactionStatus(c.pg) != PQTRANS_IDLE)) Drop(c);
    c.taken = false;
    conn_ = shared_;
    shared_.reset();
  }

  size_t Rows() const { return static_cast<size_t>(last_.Rows()); }

  // A seek that is not get next starts a walk on key `k`: the one before has ended.
  void StartWalk(size_t k) {
    if (lastWalk_.size() != layout_.keys.size()) lastWalk_.assign(layout_.keys.size(), 0);
    if (walkKey_ < lastWalk_.size()) lastWalk_[walkKey_] = walked_;
    walkKey_ = k;
    walked_ = 0;
  }

  // Hands out row `i` of the last seek (valid until the next one) and counts it served.
  int16_t Serve(size_t i, FoundRow& row) {
    int n = static_cast<int>(i);
    served_ = i + 1;
    ++walked_;
    readUnwritten_ = true;
    auto bytes = [&](int c) {
      return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(PQgetvalue(last_.r, n, c)),
                                      static_cast<size_t>(PQgetlength(last_.r, n, c)));
    };
    if (keyOnly_) {
      if (!GetInt(last_.r, n, 0, row.id)) return B_IO_ERROR;
      row.changes = 0;
      row.data = nullptr;
      row.length = 0;
      row.keys.assign(layout_.keys.size(), {});
      row.keys[key_] = bytes(1);
      return B_OK;
    }
    if (!GetInt(last_.r, n, 0, row.id) || !GetInt(last_.r, n, 1, row.changes)) return B_IO_ERROR;
    std::span<const uint8_t> record = bytes(2);
    row.data = record.data();
    row.length = record.size();
    row.keys.resize(layout_.keys.size());
    for (size_t c = 0; c < row.keys.size(); ++c) row.keys[c] = bytes(3 + static_cast<int>(c));
    return B_OK;
  }

  // Whether get next may go on with the rows read ahead: the walk is where they left it,
  // in the same session, and no notice of a change to the file (nor a commit of this
  // process) came since they were read.
  bool Ahead(size_t k, const uint8_t* value, size_t length, int64_t afterId) {
    if (!ahead_ || key_ != k || served_ == 0 || transaction_) return false;
    int n = static_cast<int>(served_ - 1);
    int64_t id = 0;
    int c = keyOnly_ ? 1 : 3 + static_cast<int>(k);
    if (!GetInt(last_.r, n, 0, id) || id != afterId ||
        static_cast<size_t>(PQgetlength(last_.r, n, c)) != length ||
        (length && std::memcmp(PQgetvalue(last_.r, n, c), value, length) != 0))
      return false;
    Conn& conn = *conn_;
    return conn.session == session_ && commits_ == gCommits && TakeNotices(conn) &&
           conn.notices[schema_] == notices_;
  }

  // The bytes a row of the last batch took, on average: the next batch's size follows.
  void MeasureRows() {
    const int rows = last_.Rows();
    const int columns = PQnfields(last_.r);
    size_t bytes = 0;
    for (int i = 0; i < rows; ++i)
      for (int c = 0; c < columns; ++c) bytes += static_cast<size_t>(PQgetlength(last_.r, i, c));
    rowBytes_ = rows > 0 ? std::max<size_t>(1, bytes / static_cast<size_t>(rows)) : 0;
  }
  size_t BatchLimit() const {
    if (rowBytes_ == 0) return kLastBatch;
    return std::clamp(kBatchBytes / rowBytes_, kLastBatch, kMostRows);
  }

  // Without notices (a file made before them, or inside the caller's transaction) every
  // stamp is new; the first one also starts listening.
  int16_t ChangeStamp(uint64_t& stamp) override {
    Conn& c = *conn_;
    const bool heard = noticed_ && !transaction_ && Listen();
    const uint64_t notices = c.notices[schema_];
    if (!heard || c.session != stampSession_ || gCommits != stampCommits_ || notices != stampNotices_) {
      ++stamp_;
      stampSession_ = c.session;
      stampCommits_ = gCommits;
      stampNotices_ = notices;
    }
    stamp = stamp_;
    return B_OK;
  }

  // This session hears the file's change notices (from the statement after this one on).
  bool Listen() {
    Conn& c = *conn_;
    if (c.listening.count(schema_)) return TakeNotices(c);
    Result r = Exec(c, "LISTEN " + Quoted(schema_), lockWaitMs_);
    if (!r.Ok()) return false;
    c.listening.insert(schema_);
    return TakeNotices(c);
  }

  // `keyOnly`: the id and the key's column, which its index (column, id) holds.
  std::string SelectSql(int key, const char* where, const char* limit, bool keyOnly) const {
    std::string c = KeyColumn(key);
    std::string w = where;
    for (size_t at; (at = w.find("K")) != std::string::npos;) w.replace(at, 1, c);
    // A whole row brings the stored key columns too: the position is taken from the entry
    // walked, and a record that disagrees with them is damage.
    std::string columns = "id, " + c;
    if (!keyOnly) {
      columns = "id, changes, data";
      for (const KeyDef& k : layout_.keys) columns += ", " + KeyColumn(k.number);
    }
    return "SELECT " + columns + " FROM " + Table(schema_, "records") + w + " ORDER BY " + c +
           ", id LIMIT " + limit;
  }

  // The counters the next write moves, as statements before it (WITH), their values
  // appended to `p` (held in `values`). A counter moves only upwards.
  std::string Raises(Params& p, std::vector<Be8>& values) {
    std::string with;
    values.reserve(raises_.size() * 2);
    for (const auto& [offset, number] : raises_) {
      values.emplace_back(static_cast<int64_t>(offset));
      p.Add(values.back().b, 8, kInt8Oid);
      const std::string o = "$" + std::to_string(p.Count());
      values.emplace_back(static_cast<int64_t>(std::min<uint64_t>(number, INT64_MAX)));
      p.Add(values.back().b, 8, kInt8Oid);
      const std::string v = "$" + std::to_string(p.Count());
      with += std::string(with.empty() ? "WITH " : ", ") + "raise" + std::to_string(values.size() / 2) +
              " AS (UPDATE " + Table(schema_, "recman_autoinc") + " SET last = " + v + " WHERE fieldoffset = " +
              o + " AND last < " + v + ")";
    }
    raises_.clear();
    return with.empty() ? with : with + " ";
  }

  // Whether an update of record `id` to `keys` may give a unique key a value another record
  // has: unless the record was the last one read whole and keeps its unique keys' values.
  bool MayTakeUniqueValue(int64_t id, const EncodedKeys& keys) const {
    if (!readUnwritten_ || keyOnly_ || served_ == 0 || served_ > Rows()) return true;
    const int n = static_cast<int>(served_ - 1);
    int64_t read = 0;
    if (!GetInt(last_.r, n, 0, read) || read != id) return true;
    for (size_t c = 0; c < layout_.keys.size(); ++c) {
      if (!layout_.keys[c].unique) continue;
      const int column = 3 + static_cast<int>(c);
      const auto& now = keys.keys[c];
      if (static_cast<size_t>(PQgetlength(last_.r, n, column)) != now.size() ||
          (now.size() && std::memcmp(PQgetvalue(last_.r, n, column), now.data(), now.size()) != 0))
        return true;
    }
    return false;
  }

  // An update of the counter of `a`: $1 is its offset, $2 `value`.
  Result OnCounter(const AutoIncField& a, int64_t value, const char* set) {
    Be4 offset(a.offset);
    Be8 v(value);
    Params q;
    q.Add(offset.b, 4, kInt4Oid);
    q.Add(v.b, 8, kInt8Oid);
    return Run("UPDATE " + Table(schema_, "recman_autoinc") + set, q);
  }

  // Runs a statement of this file. Unnamed: the server parses it with its values in the
  // same round trip, where a prepared statement costs a round trip of its own in every
  // session (the parse is far cheaper than a round trip over a network).
  Result Run(const std::string& sql, const Params& p) {
    Conn& c = *conn_;
    return Answer(c, PQsendQueryParams(c.pg, sql.c_str(), p.Count(), p.types.data(), p.values.data(), p.lengths.data(),
                                       p.formats.data(), 1), lockWaitMs_);
  }

  // Ends whatever a failed statement left open (inside the caller's transaction, the
  // core's rollback to the savepoint does); a lost session is dropped.
  int16_t Fail(const Result& r) {
    Conn& c = *conn_;
    int16_t st = StatusFor(c.pg, r.r);
    if (!transaction_ && !Lost(c) && PQtransactionStatus(c.pg) != PQTRANS_IDLE) {
      Result rb = Exec(c, "ROLLBACK", lockWaitMs_);
      begun_ = false;
    }
    if (Lost(c)) {
      if (transaction_) transactionLost_ = true;
      Drop(c);
      NoteCause(RecmanCause::ServerGone);
    }
    return st;
  }

  // Opens the transaction of a write (or of the caller) and notes its id and session. The
  // same round trip counts the file's key segments and text fields: a key added since the
  // file was opened here (RecmanAddKey) is filled by this process's writes too, though its
  // calls know only the keys they opened with, and a text index added is kept by them.
  int16_t StartWrite() {
    Result r = Exec(*conn_,
                    "BEGIN; SELECT txid_current()::text, pg_backend_pid()::text, (SELECT count(*) FROM " +
                        Table(schema_, "recman_segments") + ")::text, (SELECT count(*) FROM " +
                        Table(schema_, "recman_file") + " WHERE name LIKE 'text %')::text",
                    lockWaitMs_);
    if (!r.Ok()) return Fail(r);
    if (r.Rows() != 1) return B_IO_ERROR;
    xid_ = PQgetvalue(r.r, 0, 0);
    backend_ = PQgetvalue(r.r, 0, 1);
    int64_t segments = std::strtoll(PQgetvalue(r.r, 0, 2), nullptr, 10);
    int64_t texts = std::strtoll(PQgetvalue(r.r, 0, 3), nullptr, 10);
    if (segments == segments_ && texts == static_cast<int64_t>(layout_.texts.size())) return B_OK;
    FileLayout current;
    std::vector<KeyDef> added;
    std::string error;
    int16_t st = LoadServerLayout(conn_->pg, schema_, current, error);
    if (st == B_OK && !KeysAdded(layout_, current, added)) st = B_NOT_A_RECORD_FILE;
    if (st != B_OK) {
      if (!Lost(*conn_)) Result rb = Exec(*conn_, "ROLLBACK", lockWaitMs_);
      return st;
    }
    layout_.texts = current.texts;
    writes_ = layout_;
    writes_.keys.insert(writes_.keys.end(), added.begin(), added.end());
    segments_ = segments;
    return B_OK;
  }

  // The columns of the keys in writes_ beyond the layout's, encoded from the record.
  void AddAddedKeys(const std::vector<uint8_t>& record, std::vector<uint8_t>& storage, Params& p) {
    size_t extra = writes_.keys.size() - layout_.keys.size();
    storage.assign(extra * kMaxEncodedKey, 0);
    for (size_t i = 0; i < extra; ++i) {
      uint8_t* out = storage.data() + i * kMaxEncodedKey;
      p.Bytes(out, RecordKey(writes_.keys[layout_.keys.size() + i], record.data(), record.size(), out));
    }
  }

  // Commits the transaction open on `session`. When the session is lost on the way, the
  // commit may or may not have happened: `asker` then asks the server, so that the answer
  // says what is stored. A commit that fails on a live session took nothing.
  int16_t CommitKnown(Conn& session, Conn& asker) {
    Result r = Exec(session, "COMMIT", lockWaitMs_);
    // A transaction spoilt by a failed statement is rolled back by COMMIT, with success.
    if (r.Ok()) return std::strcmp(PQcmdStatus(r.r), "COMMIT") == 0 ? B_OK : B_IO_ERROR;
    if (!Lost(session)) {
      int16_t st = StatusFor(session.pg, r.r);
      if (PQtransactionStatus(session.pg) != PQTRANS_IDLE) Result rb = Exec(session, "ROLLBACK", lockWaitMs_);
      return st;
    }
    Drop(session);
    return Outcome(asker);
  }

  // What became of transaction xid_, asked in a new session: 0 when it committed, 2 when
  // it did not or the server cannot be asked in time. One still in progress belongs to a
  // session that outlived its link on the server: it is ended, so that it cannot commit
  // later, and asked after again.
  int16_t Outcome(Conn& c) {
    using Clock = WaitClock;
    auto until = Clock::now() + std::chrono::milliseconds(NetworkWaitMs(lockWaitMs_));
    for (;;) {
      c.unreachableIn = 0;  // what became of a commit is worth a wait for the server
      if (Reach(c, lockWaitMs_) == B_OK) {
        const char* values[] = {xid_.c_str(), backend_.c_str()};
        Result r = Answer(c, PQsendQueryParams(c.pg, "SELECT txid_status($1::bigint)", 1, nullptr, values,
                                                nullptr, nullptr, 0), lockWaitMs_);
        if (r.Ok() && r.Rows() == 1) {
          std::string state = PQgetisnull(r.r, 0, 0) ? "" : PQgetvalue(r.r, 0, 0);
          if (state == "committed") return B_OK;
          if (state != "in progress") return B_IO_ERROR;  // aborted, or too old to tell
          Result end = Answer(c, PQsendQueryParams(c.pg,
                                                   "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                                   " WHERE backend_xid::text = $1 AND pid = $2::int",
                                                   2, nullptr, values, nullptr, nullptr, 0), lockWaitMs_);
        } else if (Lost(c)) {
          Drop(c);
        }
      }
      if (Clock::now() >= until) {
        NoteCause(RecmanCause::ServerGone);
        return B_IO_ERROR;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  int16_t Simple(const char* sql) {
    Result r = Exec(*conn_, sql, lockWaitMs_);
    return r.Ok() ? static_cast<int16_t>(B_OK) : Fail(r);
  }

  std::shared_ptr<Conn> conn_;
  std::shared_ptr<Conn> shared_;  // the shared session, while a transaction has its own
  uint64_t definitions_ = 0;        // definition notices taken in
  bool staleDefinitions_ = false;   // a write found the file's definitions changed
  size_t slice_ = 250;              // records a build slice takes
  Link link_;
  std::string schema_;
  FileLayout layout_;
  FileLayout writes_;      // the keys writes fill: the layout's, then those added since
  int64_t segments_ = 0;   // the file's key segments when writes_ was made
  int lockWaitMs_ = 10000;
  Result last_;  // holds the rows of the last seek
  // Rows read ahead of a walk (in last_): served while the file sends no change notice.
  bool noticed_ = false;  // the file's writes send them
  bool ahead_ = false;
  size_t key_ = 0;
  bool keyOnly_ = false;  // last_ holds ids and the key's column alone
  size_t served_ = 0;
  bool readUnwritten_ = false;  // nothing written since the row last served was read
  bool complete_ = false;
  size_t batch_ = kFirstBatch;
  size_t walkKey_ = SIZE_MAX;        // the key of the walk going on
  size_t walked_ = 0;                // rows it has handed out
  std::vector<size_t> lastWalk_;     // per key, the rows the last walk on it handed out
  size_t rowBytes_ = 0;  // of the last batch, on average
  uint64_t notices_ = 0;
  uint64_t session_ = 0;
  uint64_t commits_ = 0;
  bool begun_ = false;
  std::string xid_;      // of the write or transaction open, and its session's process
  std::string backend_;
  bool transaction_ = false;
  bool transactionLost_ = false;
  std::map<uint16_t, uint64_t> locked_;  // counters this transaction holds, and their values
  std::vector<std::pair<uint16_t, uint64_t>> raises_;  // counter moves for the next write
  // ChangeStamp's value and what it was taken with.
  uint64_t stamp_ = 0;
  uint64_t stampSession_ = 0;
  uint64_t stampCommits_ = 0;
  uint64_t stampNotices_ = 0;
};

}  // namespace

int16_t OpenServerEngine(const std::string& linkPath, std::unique_ptr<FileEngine>& out) {
  auto e = std::make_unique<ServerEngine>();
  int16_t st = e->Open(linkPath);
  if (st != B_OK) return st;
  out = std::move(e);
  return B_OK;
}

}  // namespace recman
