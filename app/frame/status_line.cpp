#include "status_line.h"

#include "program_state.h"
#include "qzwgstat.h"

// The help texts go into the middle field only.
static constexpr int16_t kLineField = 1;

void ShowStatusLine(const char* text) {
  if (app.statusBarWindow) QZSTATUSSETTEXT(app.statusBarWindow, kLineField, text);
}
