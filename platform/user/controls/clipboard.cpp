// The edit controls' clipboard: the system's, where the display has one, so that text moves
// between TavenNote and other programs; the program's own otherwise.
#include "controls.h"

#include "user/display_link.h"

namespace platform::ctl {

void PutClipboard(const std::string& text) {
  ClipboardText() = text;
  if (DisplayBackend* display = GetDisplayBackend()) display->PutClipboardText(text);
}

bool TakeClipboard(std::string& text) {
  DisplayBackend* display = GetDisplayBackend();
  const DisplayBackend::Clipboard held =
      display ? display->GetClipboardText(text) : DisplayBackend::Clipboard::None;
  switch (held) {
    case DisplayBackend::Clipboard::None:
      text = ClipboardText();
      return true;
    case DisplayBackend::Clipboard::Empty:
      text.clear();
      return true;
    case DisplayBackend::Clipboard::Text:
      return true;
    case DisplayBackend::Clipboard::Refused:
      break;
  }
  text.clear();
  return false;
}

}  // namespace platform::ctl
