// Why a call failed, where the record manager knows it: the program names it under its
// error box's own text.
#pragma once

#include <cstdint>
#include <string>

#include "recman_api.h"

enum class RecmanCause {
  Unknown = 0,
  CertificateUntrusted,   // the server's certificate is not from an authority this workstation trusts
  CertificateWrongHost,   // it was made for another host; detail: the host name asked for
  CertificateUnverified,  // it could not be verified otherwise; detail: the server library's words
  ServerGone,             // the server cannot be reached, or the session with it was lost
  PermissionDenied,       // detail: the file
  NoLocks,                // the file system carries no locks between workstations; detail: the directory
  OfficeValueMissing,     // detail: the file
  OfficeValueNotAFile,    // detail: the file
  OfficeValueForeign,     // not the value this office's passwords were made with; detail: the file
  OfficeValueDamaged,     // detail: the file
};

struct RecmanCauseInfo {
  RecmanCause cause = RecmanCause::Unknown;
  std::string detail;
  int16_t status = 0;  // what the failed call answered
};

// The cause of the last call that failed (2, 12, 25, 30, 85, 94), kept until another fails;
// Unknown when that one knew none. Per thread.
RECMAN_API RecmanCauseInfo RecmanLastCause();

// For failures found outside the calls (the file-system check, the program's office
// value): the cause of the failure with `status` about to be shown.
RECMAN_API void RecmanSetCause(RecmanCause cause, const std::string& detail, int16_t status);

namespace recman {

// Inside a call: what the engine found out; it becomes the last cause if the call fails.
void NoteCause(RecmanCause cause, const std::string& detail = "");
// Around each call.
void CauseCallStarts();
void CauseCallAnswers(int16_t status);

}  // namespace recman
