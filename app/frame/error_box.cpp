#include "error_box.h"

#include "language_ids.h"
#include "program_state.h"

// The strings come from a file beside the program; only their "%d" is filled, so a damaged
// library cannot make the formatting read arguments that are not there.
std::string FormatStatusText(const char* format, int16_t status) {
  std::string text;
  for (const char* p = format; *p; ++p) {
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
  if (LoadString(app.languageLibrary, id, buffer, size) <= 0) buffer[0] = '\0';
}

void ShowStoreError(HWND owner, UINT stringId, int16_t status) {
  char format[256];
  LoadLanguageString(stringId, format, sizeof format);
  const std::string text = FormatStatusText(format, status);
  MessageBox(owner, text.c_str(), kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
}

void ShowWarning(HWND owner, UINT stringId, const char* caption) {
  char text[256];
  LoadLanguageString(stringId, text, sizeof text);
  MessageBox(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

void ReportStoreResult(HWND owner, const StoreResult& result, StoreErrorReport report) {
  if (result.ok()) return;
  switch (result.step) {
    case StoreStep::Open: report(owner, IDS_OPEN_ERROR_STORE, result.status); break;
    case StoreStep::Read: report(owner, IDS_READ_ERROR_STORE, result.status); break;
    case StoreStep::Write: report(owner, IDS_WRITE_ERROR_STORE, result.status); break;
    case StoreStep::Delete: report(owner, IDS_DELETE_ERROR_STORE, result.status); break;
  }
}
