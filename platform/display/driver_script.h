// The driver's script language: one command a line. Parsing is kept apart from running
// so that the language can be checked without a window system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display {

// A key as the driver presses it: the modifiers go down first (in order), the key goes down
// and up, then the modifiers come up in reverse order.
struct KeyChord {
  std::vector<uint16_t> modifiers;  // VK_SHIFT, VK_CONTROL, VK_MENU
  uint16_t key = 0;                 // a virtual-key code; 0 when the chord is a lone modifier
};

// "F5", "Enter", "Shift+Tab", "Alt+F4", "Ctrl+Shift+X", "a", "7", "Alt". Names are not
// case-sensitive. Answers false with `error` set for an unknown name.
bool ParseKeyName(std::string_view name, KeyChord& chord, std::string& error);

enum class CommandKind {
  None,  // blank line or comment
  Move,
  Click,
  DoubleClick,
  Down,
  Up,
  Key,
  Type,
  Wait,
  Idle,
  Shot,
  Windows,
  List,
  Menu,
  Send,
  Wheel,
  Quit,
};

struct ScriptCommand {
  CommandKind kind = CommandKind::None;
  std::string text;     // the command as acknowledged: the line without surrounding blanks
  int x = 0, y = 0;     // move, click, dblclick, down, up, wheel
  int delta = 0;        // wheel: 120 a notch, positive away from the user
  uint16_t handle = 0;  // list, menu, send: the window
  uint16_t message = 0;  // send
  uint16_t wParam = 0;   // send
  int32_t lParam = 0;    // send
  int button = 0;       // 0 left, 1 right
  KeyChord chord;       // key
  std::string chars;    // type: Windows-1252
  uint32_t ms = 0;      // wait
  std::string path;     // shot
};

// Parses one script line. Blank lines and lines starting with '#' give CommandKind::None.
// On a syntax error answers false; `command.text` still holds the line for the error reply.
bool ParseScriptLine(std::string_view line, ScriptCommand& command, std::string& error);

}  // namespace platform::display
