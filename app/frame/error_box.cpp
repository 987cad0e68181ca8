/*
 * Turns a status or store result into a message box whose text comes from the language library.
 * ReportStoreResult picks the text for the failed step and hands it to a report function, by
 * default ShowStoreError, which fills in the status and adds the cause if there is one.
 * Placeholders are replaced by hand and the strings never serve as printf formats.
 */
#include "error_box.h"

#include "language_ids.h"
#include "program_state.h"
#include "recman_cause.h"
#include "recman_wait.h"

// The strings come from a file beside the program; only their "%d" is filled, so a damaged
// library cannot make the formatting read arguments that are not there.
std::string FormatStatusText(const char* format, int16_t status) {
  std::string text;
  for (const char* p = format; *p; ++p) {
    // With status 9, "Error %d" becomes "Error 9", while other sequences such as "%s" are copied
    // unchanged. A "%" at the very end is compared with the terminating null and copied too.
    if (p[0] == '%' && p[1] == 'd') {
      text += std::to_string(status);
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

void LoadLanguageString(UINT id, char* buffer, int size) {
  // A missing string leaves an empty buffer, so callers can use it without a check of their own.
  if (LoadString(app.languageLibrary, id, buffer, size) <= 0) buffer[0] = '\0';
}

std::string StoreErrorCause(int16_t status) {
  const RecmanCauseInfo why = RecmanLastCause();
  // A status the program worked out itself, or another call's, has no cause to show.
  if (why.status != status) return "";
  UINT id = 0;
  switch (why.cause) {
    case RecmanCause::Unknown: return "";
    case RecmanCause::CertificateUntrusted: id = IDS_CAUSE_CERTIFICATE_AUTHORITY; break;
    case RecmanCause::CertificateWrongHost: id = IDS_CAUSE_CERTIFICATE_HOST; break;
    case RecmanCause::CertificateUnverified: id = IDS_CAUSE_CERTIFICATE; break;
    case RecmanCause::ServerGone: id = IDS_CAUSE_SERVER_GONE; break;
    case RecmanCause::PermissionDenied: id = IDS_CAUSE_PERMISSION; break;
    case RecmanCause::NoLocks: id = IDS_CAUSE_NO_LOCKS; break;
    case RecmanCause::OfficeValueMissing: id = IDS_CAUSE_OFFICE_VALUE_MISSING; break;
    case RecmanCause::OfficeValueNotAFile: id = IDS_CAUSE_OFFICE_VALUE_NOT_A_FILE; break;
    case RecmanCause::OfficeValueForeign: id = IDS_CAUSE_OFFICE_VALUE_FOREIGN; break;
    case RecmanCause::OfficeValueDamaged: id = IDS_CAUSE_OFFICE_VALUE_DAMAGED; break;
  }
  char format[256];
  LoadLanguageString(id, format, sizeof format);
  // Only the "%s" is filled, with the detail as it stands.
  std::string text = format;
  const size_t at = text.find("%s");
  // Replaced once and not scanned again, so a "%s" inside the detail stays as it is.
  if (at != std::string::npos) text.replace(at, 2, why.detail);
  return text;
}

void ShowStoreError(HWND owner, UINT stringId, int16_t status) {
  char format[256];
  LoadLanguageString(stringId, format, sizeof format);
  std::string text = FormatStatusText(format, status);
  // Added after the status was filled in, so a "%d" in a file or host name is not replaced.
  const std::string cause = StoreErrorCause(status);
  if (!cause.empty()) text += "\n" + cause;
  MessageBox(owner, text.c_str(), kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
  // MessageBox returns only when the user has closed it, so this runs after the failure was read.
  RecmanStartAction();
}

void ShowWarning(HWND owner, UINT stringId, const char* caption) {
  char text[256];
  LoadLanguageString(stringId, text, sizeof text);
  MessageBox(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

void ReportStoreResult(HWND owner, const StoreResult& result, StoreErrorReport report) {
  if (result.ok()) return;
  // There is no default case: a step added to StoreStep needs its own text here, or its failure
  // goes unshown.
  switch (result.step) {
    case StoreStep::Open: report(owner, IDS_OPEN_ERROR_STORE, result.status); break;
    case StoreStep::Read: report(owner, IDS_READ_ERROR_STORE, result.status); break;
    case StoreStep::Write: report(owner, IDS_WRITE_ERROR_STORE, result.status); break;
    case StoreStep::Delete: report(owner, IDS_DELETE_ERROR_STORE, result.status); break;
  }
}
