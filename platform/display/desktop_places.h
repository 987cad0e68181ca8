// Places and sizes of windows kept for the desktop's user from one run to the next, in the
// user's state folder: $XDG_STATE_HOME/tavennote/window-places (XDG_STATE_HOME unset or not
// absolute: ~/.local/state). One line a window: NAME LEFT TOP WIDTH HEIGHT in desktop pixels.
#pragma once

#include <optional>
#include <string>

namespace platform::display {

struct DesktopPlace {
  int left = 0, top = 0, width = 0, height = 0;
};

// `getenv` reads the environment (XDG_STATE_HOME, HOME); empty when neither gives a folder.
std::string PlacesFile(const char* (*getenv)(const char*));
std::optional<DesktopPlace> ReadPlace(const std::string& file, const std::string& name);
// Replaces the line of `name` (the others stay); false when the file cannot be written.
bool WritePlace(const std::string& file, const std::string& name, const DesktopPlace& place);

}  // namespace platform::display
