#include "recman_cause.h"

#include "recman.h"

namespace {

thread_local RecmanCauseInfo tLast;
thread_local RecmanCauseInfo tCall;  // of the call in progress

// Statuses that say something went wrong, rather than what was found (4, 9) or that
// another workstation was first (5, 80).
bool Failed(int16_t status) {
  switch (status) {
    case B_IO_ERROR:
    case B_FILE_NOT_FOUND:
    case B_CREATE_ERROR:
    case B_NOT_A_RECORD_FILE:
    case B_LOCKED:
    case B_PERMISSION_ERROR: return true;
    default: return false;
  }
}

}  // namespace

RecmanCauseInfo RecmanLastCause() { return tLast; }

void RecmanSetCause(RecmanCause cause, const std::string& detail, int16_t status) {
  tLast = {cause, detail, status};
}

namespace recman {

void NoteCause(RecmanCause cause, const std::string& detail) { tCall = {cause, detail, 0}; }

void CauseCallStarts() {
  // Most calls note nothing: only a cause noted needs clearing.
  if (tCall.cause != RecmanCause::Unknown || !tCall.detail.empty()) tCall = {};
}

void CauseCallAnswers(int16_t status) {
  if (!Failed(status)) return;
  tLast = tCall;
  tLast.status = status;
}

}  // namespace recman
