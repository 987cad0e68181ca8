// The edit controls' clipboard: the system's, where the display has one, so that text moves
// between TavenNote and other programs; the program's own otherwise.
#include "controls.h"

#include "user/display_link.h"

namespace platform::ctl {

void PutClipboard(const std::string& text) {
  ClipboardText() = text;
  if (DisplayBackend* display = GetDisplayBackend()) display->PutClipboardText(text);
}

void OfferSelection(const std::string& text) {
  if (DisplayBackend* display = GetDisplayBackend()) display->OfferSelectedText(text);
}

bool TakeClipboard(std::string& text, std::string& refused, PasteFrom from) {
  DisplayBackend* display = GetDisplayBackend();
  const bool selection = from == PasteFrom::Selection;
  const DisplayBackend::Clipboard held =
      !display      ? DisplayBackend::Clipboard::None
      : selection   ? display->GetSelectedText(text)
                    : display->GetClipboardText(text);
  switch (held) {
    case DisplayBackend::Clipboard::None:
      // The program's own clipboard stands in for the system's; for no selection.
      text = selection ? std::string() : ClipboardText();
      return true;
    case DisplayBackend::Clipboard::Empty:
      text.clear();
      return true;
    case DisplayBackend::Clipboard::Text:
      return true;
    case DisplayBackend::Clipboard::Refused:
      break;
  }
  refused = text;
  text.clear();
  return false;
}

}  // namespace platform::ctl
