// tavenadm: prepares and inspects a TavenNote program directory's record files.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// Exit codes.
inline constexpr int kAdminOk = 0;
inline constexpr int kAdminFailed = 1;  // the work could not be done
inline constexpr int kAdminUsage = 2;   // the command line was wrong
// check's: all is well, only warnings, errors (or the files could not be read).
inline constexpr int kCheckClean = 0;
inline constexpr int kCheckWarnings = 1;
inline constexpr int kCheckErrors = 2;

// Creates STATUS.DBD and ADR.DBD in `directory` (created when missing) with their keys,
// and the administrator "ADMIN" without a password, and the office's password value.
// Refuses when either file exists. The files appear whole or not at all. With `group`, the
// record files and the directory become writable by that group; program files in the
// directory are made writable by their owner alone. With `server` (a connection string),
// the record files are tables on that PostgreSQL server and the two names links to them.
int AdminInit(const std::string& directory, std::ostream& out, std::ostream& err,
              const std::string& group = "", const std::string& server = "");
// AdminInit, then five users and a dozen messages between them as linked pairs.
int AdminDemo(const std::string& directory, std::ostream& out, std::ostream& err,
              const std::string& group = "", const std::string& server = "");
// Lists the users in last-name order.
int AdminUsers(const std::string& directory, std::ostream& out, std::ostream& err);
// Lists every message by number, or one user's messages in the order of that user's list.
int AdminMessages(const std::string& directory, const std::string& userId, std::ostream& out,
                  std::ostream& err);
// Checks records, pairs, password forms, the office value and the modes of the program
// files; kCheckClean, kCheckWarnings or kCheckErrors.
int AdminCheck(const std::string& directory, std::ostream& out, std::ostream& err);
// Removes the messages whose owner is not in the directory and what stopped runs of init
// left, and mends the office value where no stored password depends on it; says each
// change. A value that passwords depend on is replaced only with `newOfficeValue`, which
// clears those passwords and names their users.
int AdminRepair(const std::string& directory, bool newOfficeValue, std::ostream& out,
                std::ostream& err);
// Gives STATUS.DBD the keys of this version that a file made before lacks (key 10): one
// transaction of the record manager; a file that has them is left as it is.
int AdminUpgrade(const std::string& directory, std::ostream& out, std::ostream& err);
// Clears `userId`'s password, or with `set` stores the one read from `in`.
int AdminPassword(const std::string& directory, const std::string& userId, bool set,
                  std::istream& in, std::ostream& out, std::ostream& err);

// TAVENL.INI's [Options] NetworkLocks=1, read as the program reads it (the first such key
// counts): the record files may be shared on a network file system that carries locks.
bool AdminNetworkLocksAllowed(const std::string& directory);

// Passwords (--set, --passwords) are read from `in`; the first form reads standard input.
int RunTavenadm(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
int RunTavenadm(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                std::ostream& err);

// Record texts are Windows-1252; the terminal speaks UTF-8.
std::string Cp1252ToUtf8(const std::string& text);
// false when `text` is not UTF-8 or holds a character that Windows-1252 lacks.
bool Utf8ToCp1252(const std::string& text, std::string& result);
