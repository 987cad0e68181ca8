// Record files on the server: their tables, keys and counters, then the link to them.
#include <unistd.h>

#include <set>

#include "recman.h"
#include "recman_link.h"
#include "recman_pg_wire.h"
#include "recman_schema.h"
#include "recman_server.h"

// Builds one record file as a schema on the server and then writes the local link file that leads
// to it. The arguments are checked first, so a bad definition, bad name or existing link costs no
// connection. Everything in the schema is created in one transaction, and each step runs only
// while `ok` holds, so the first failure leaves its text in `error` and skips the rest. The link
// can't be part of that transaction: it is written after COMMIT, and the schema is dropped again
// if writing it fails.
int16_t RecmanCreateServerFile(const std::string& linkPath, const std::string& keyDefinitions,
                               const std::string& conninfo, const std::string& name,
                               std::string& error) {
  using namespace recman;
  FileLayout layout;
  if (!ParseKeyDefinitions(keyDefinitions, layout, error)) return B_BAD_KEY_DEFINITION;
  if (linkPath.empty()) {
    error = "empty file name";
    return B_FILE_NOT_FOUND;
  }
  if (!ValidConninfo(conninfo, error) || !ValidServerName(name, error)) return B_CREATE_ERROR;
  if (access(linkPath.c_str(), F_OK) == 0) {
    error = "file exists already; not overwritten";
    return B_FILE_EXISTS;
  }
  std::string schema = SchemaFor(name);
  PGconn* pg = Connect(conninfo, LockWaitMs(), error);
  if (!pg) return B_IO_ERROR;
  // Closes the connection on every return below. The server discards a transaction still open at
  // that point, so the failure paths need no ROLLBACK.
  struct Closer {
    PGconn* pg;
    ~Closer() { PQfinish(pg); }
  } closer{pg};
  // Runs one statement, with the values passed as text parameters. No types are given, so the
  // server takes them from the target columns: "300" becomes the int4 300. The pointers in `v`
  // belong to `values`, which outlives the call.
  auto exec = [&](const std::string& sql, const std::vector<std::string>& values = {}) {
    std::vector<const char*> v;
    for (const std::string& s : values) v.push_back(s.c_str());
    Result r(PQexecParams(pg, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr,
                          nullptr, 0));
    if (r.Ok()) return true;
    // 42P06 means that the schema exists, so CREATE SCHEMA itself is the test for a name already
    // taken. The return after the last insert searches for part of this wording to choose
    // B_FILE_EXISTS; change both together.
    if (SqlState(r.r) == "42P06") error = "a record file named '" + name + "' exists on the server already";
    else error = "cannot create the file on the server: " + ErrorText(pg, r.r);
    return false;
  };
  std::string s = Quoted(schema);
  std::string records = "CREATE TABLE " + s +
                        ".records(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                        " changes bigint NOT NULL, data bytea NOT NULL";
  // One column per key, in layout order. The server compares bytea byte by byte, so the stored key
  // bytes alone decide the order of the indexes below.
  for (const KeyDef& k : layout.keys) records += ", " + KeyColumn(k.number) + " bytea NOT NULL";
  // The text index: every record written has its words (see TextColumnSql).
  if (!layout.texts.empty()) records += ", " + TextColumnSql(0);
  records += ")";
  bool ok = exec("BEGIN") && exec("CREATE SCHEMA " + s) &&
            exec("CREATE TABLE " + s + ".recman_file(name text PRIMARY KEY, value text NOT NULL)") &&
            exec("CREATE TABLE " + s +
                 ".recman_segments(keynumber int4 NOT NULL, segment int4 NOT NULL,"
                 " unique_ boolean NOT NULL, fieldoffset int4 NOT NULL, length int4 NOT NULL,"
                 " type int4 NOT NULL, descending boolean NOT NULL, nocase boolean NOT NULL,"
                 " PRIMARY KEY(keynumber, segment))") &&
            exec("CREATE TABLE " + s +
                 ".recman_autoinc(fieldoffset int4 PRIMARY KEY, length int4 NOT NULL,"
                 " last int8 NOT NULL)") &&
            exec(records);
  for (const KeyDef& k : layout.keys) {
    std::string c = KeyColumn(k.number);
    // (key, id) for every key: get next seeks strictly after a (value, id) pair.
    ok = ok && exec("CREATE INDEX records_" + c + " ON " + s + ".records(" + c + ", id)");
    // The index above can't enforce uniqueness, because equal keys still differ by id: (X, 5) and
    // (X, 6) are two entries. A unique key therefore gets a second index on the key column alone.
    if (k.unique) ok = ok && exec("CREATE UNIQUE INDEX records_" + c + "_unique ON " + s + ".records(" + c + ")");
  }
  if (!layout.texts.empty())
    ok = ok && exec("CREATE INDEX records_words ON " + s + ".records USING gin (words)");
  // Every change tells the workstations' sessions listening on the file, so that a walk
  // reading ahead knows its rows are old.
  ok = ok &&
       exec("CREATE FUNCTION " + s + ".recman_changed() RETURNS trigger LANGUAGE plpgsql AS"
            " $$BEGIN PERFORM pg_catalog.pg_notify(TG_TABLE_SCHEMA, ''); RETURN NULL; END$$") &&
       exec("CREATE TRIGGER recman_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + s +
            ".records FOR EACH STATEMENT EXECUTE FUNCTION " + s + ".recman_changed()");
  std::string insertMeta = "INSERT INTO " + s + ".recman_file(name, value) VALUES ($1, $2)";
  ok = ok && exec(insertMeta, {"format", kFormatName}) &&
       exec(insertMeta, {"version", std::to_string(kFormatVersion)}) &&
       exec(insertMeta, {"fixed", layout.fixed ? "1" : "0"}) &&
       exec(insertMeta, {"minLength", std::to_string(layout.minLength)}) &&
       exec(insertMeta, {"maxLength", std::to_string(layout.maxLength)});
  // `name` is the primary key of this table, so each text field needs a row name of its own; a
  // repeated one would fail the whole creation.
  for (const TextField& t : layout.texts) ok = ok && exec(insertMeta, {TextRowName(t), std::to_string(t.length)});
  if (!layout.texts.empty())
    ok = ok && exec(insertMeta, {kTextBuilt, "0"}) && exec(insertMeta, {kTextHighest, "0"});
  // Offsets that already have a counter. A field may be a segment of several keys, but fieldoffset
  // is the primary key of recman_autoinc: offset 0 in two keys gives two segment rows and one
  // counter row.
  std::set<int> counters;
  for (const KeyDef& k : layout.keys) {
    // Segments are numbered from 0 within their key, so a key of three gets 0, 1 and 2.
    int n = 0;
    for (const Segment& seg : k.segments) {
      ok = ok && exec("INSERT INTO " + s + ".recman_segments VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                      {std::to_string(k.number), std::to_string(n), k.unique ? "true" : "false",
                       std::to_string(seg.offset), std::to_string(seg.length),
                       std::to_string(static_cast<int>(seg.type)), seg.descending ? "true" : "false",
                       seg.nocase ? "true" : "false"});
      ++n;
      if (seg.type == SegmentType::AutoInc && counters.insert(seg.offset).second)
        ok = ok && exec("INSERT INTO " + s + ".recman_autoinc(fieldoffset, length, last) VALUES ($1, $2, 0)",
                        {std::to_string(seg.offset), std::to_string(seg.length)});
    }
  }
  if (!ok) return error.find("exists on the server") != std::string::npos ? B_FILE_EXISTS : B_CREATE_ERROR;
  if (!exec("COMMIT")) return B_CREATE_ERROR;
  // Written only after COMMIT, so that a link never names a schema that was rolled back.
  int16_t st = WriteLink(linkPath, Link{conninfo, name}, error);
  if (st != B_OK) {
    // Without its link nobody can reach the new file: take it away again.
    Result r(PQexec(pg, ("DROP SCHEMA " + s + " CASCADE").c_str()));
    return st;
  }
  error.clear();
  return B_OK;
}

