/*
 * Turns one line of driver script into a ScriptCommand, or into an error text when the line does
 * not fit the language. ParseScriptLine trims the line, takes off the lowercased command name and
 * tries the known names in turn; the matching branch checks the arguments and fills the fields its
 * kind of command uses. Key names go on to ParseKeyName, which cuts a chord at its plus signs and
 * looks the pieces up in two tables. Nothing is kept between calls. The word views point into the
 * caller's line, while what ends up in the result is a copy.
 */
#include "driver_script.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "cp1252.h"

namespace platform::display {
namespace {

// Virtual-key codes, with the platform's values.
constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10,
                   kVkControl = 0x11, kVkMenu = 0x12, kVkEscape = 0x1B, kVkSpace = 0x20,
                   kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
                   kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
                   kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70;

// One spelling of a key. Names must be lowercase, because the lookup compares them with input that
// has already been lowercased.
struct NamedKey {
  const char* name;
  uint16_t vk;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", kVkReturn},   {"return", kVkReturn},  {"escape", kVkEscape},
    {"esc", kVkEscape},     {"tab", kVkTab},        {"delete", kVkDelete},
    {"del", kVkDelete},     {"insert", kVkInsert},  {"ins", kVkInsert},
    {"backspace", kVkBack}, {"up", kVkUp},          {"down", kVkDown},
    {"left", kVkLeft},      {"right", kVkRight},    {"home", kVkHome},
    {"end", kVkEnd},        {"pageup", kVkPrior},   {"pagedown", kVkNext},
    {"space", kVkSpace},
};

// Kept apart from the named keys because a modifier may stand before a plus sign, while other keys
// may only end a chord.
struct NamedModifier {
  const char* name;
  uint16_t vk;
};

constexpr NamedModifier kModifiers[] = {
    {"shift", kVkShift}, {"ctrl", kVkControl}, {"control", kVkControl}, {"alt", kVkMenu},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // above 0x7F are where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits at runs of blanks, so repeated blanks give no empty words. The words are views into `s`
// and must not outlive its text.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Accepts a word only when all of it is a decimal number within the inclusive range. `value` may
// already be overwritten when the answer is false.
bool ParseInt(std::string_view word, long long minimum, long long maximum, long long& value) {
  if (word.empty()) return false;
  const char* first = word.data();
  const char* last = word.data() + word.size();
  auto result = std::from_chars(first, last, value);
  // from_chars stops at the first character it can't use, so "12px" parses as 12 with `ptr` short
  // of `last` and is refused here. A number too large for long long shows up in `ec`.
  return result.ec == std::errc() && result.ptr == last && value >= minimum && value <= maximum;
}

// Looks up a key that is no modifier: first the named keys, then a single letter or digit, then F1
// to F24. Expects lowercase input.
bool BaseKey(const std::string& lower, uint16_t& vk) {
  for (const auto& k : kNamedKeys) {
    if (lower == k.name) {
      vk = k.vk;
      return true;
    }
  }
  if (lower.size() == 1) {
    const char c = lower[0];
    if (c >= 'a' && c <= 'z') {
      vk = static_cast<uint16_t>('A' + (c - 'a'));  // VK_A..VK_Z are the capital letters
      return true;
    }
    if (c >= '0' && c <= '9') {
      vk = static_cast<uint16_t>(c);
      return true;
    }
  }
  // A lone "f" was already taken as the letter above; here at least one character must follow it.
  if (lower.size() >= 2 && lower[0] == 'f') {
    long long n = 0;
    if (ParseInt(std::string_view(lower).substr(1), 1, 24, n)) {
      // Function keys have consecutive codes: "f5" gives 0x70 + 5 - 1 = 0x74.
      vk = static_cast<uint16_t>(kVkF1 + n - 1);
      return true;
    }
  }
  return false;
}

// `type "TEXT"`: the text between the quotes, with \" and \\ for a quote and a backslash
// and \t, \r, \n for TAB, CR and LF, so that blanks around it survive.
bool Unquote(std::string_view quoted, std::string& text) {
  text.clear();
  // Walks only what lies between the outer quotes; the caller has checked that both are there.
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    char ch = quoted[i];
    if (ch == '"') return false;  // an unescaped quote inside
    if (ch == '\\') {
      // A backslash right before the closing quote has nothing left to escape. In the four
      // characters "a\" it sits at index 2, and 2 + 2 >= 4 refuses it.
      if (i + 2 >= quoted.size()) return false;
      switch (quoted[++i]) {
        case '"': ch = '"'; break;
        case '\\': ch = '\\'; break;
        case 't': ch = '\t'; break;
        case 'r': ch = '\r'; break;
        case 'n': ch = '\n'; break;
        default: return false;
      }
    }
    text += ch;
  }
  return true;
}

bool ModifierKey(const std::string& lower, uint16_t& vk) {
  for (const auto& m : kModifiers) {
    if (lower == m.name) {
      vk = m.vk;
      return true;
    }
  }
  return false;
}

}  // namespace

// Splits the name at each plus sign, then sorts the parts into modifiers and the one key pressed
// last. "Ctrl+Shift+X" gives modifiers 0x11, 0x10 and key 0x58. `chord` is written only on
// success.
bool ParseKeyName(std::string_view name, KeyChord& chord, std::string& error) {
  KeyChord result;
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t plus = name.find('+', start);
    parts.push_back(Lower(name.substr(start, plus == std::string_view::npos ? name.npos
                                                                             : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    uint16_t vk = 0;
    // Two plus signs in a row, or one at either end, leave an empty part. The plus character
    // itself therefore can't be named as a key.
    if (part.empty()) {
      error = "unknown key '" + std::string(name) + "'";
      return false;
    }
    if (ModifierKey(part, vk)) {
      // Compares codes, not spellings, so "Ctrl+Control+A" counts as a repeat too.
      for (uint16_t m : result.modifiers) {
        if (m == vk) {
          error = "modifier given twice in '" + std::string(name) + "'";
          return false;
        }
      }
      if (last) {
        // A lone modifier ("Alt" opens the menu bar) or a chord ending in one: press it last.
        result.key = vk;
      } else {
        result.modifiers.push_back(vk);
      }
      continue;
    }
    // An ordinary key is valid only as the last part: "A+B" fails at "a", before the table is
    // consulted.
    if (!last || !BaseKey(part, vk)) {
      error = "unknown key '" + std::string(name) + "'";
      return false;
    }
    result.key = vk;
  }
  chord = std::move(result);
  return true;
}

// The kind is set before the arguments are checked, so after a false answer `command` may be
// partly filled; only its text is meant for use then.
bool ParseScriptLine(std::string_view rawLine, ScriptCommand& command, std::string& error) {
  // Clears what an earlier line left behind, so a reused command carries no old button, handle or
  // chord.
  command = ScriptCommand{};
  std::string_view line = Trim(rawLine);
  command.text = std::string(line);
  if (line.empty() || line.front() == '#') return true;

  size_t nameEnd = 0;
  while (nameEnd < line.size() && !IsBlank(line[nameEnd])) ++nameEnd;
  const std::string name = Lower(line.substr(0, nameEnd));
  std::string_view rest = line.substr(nameEnd);
  // With two blanks after `type`, the second belongs to the text. Blanks at the end of the line
  // are already trimmed and survive only inside quotes.
  if (!rest.empty()) rest.remove_prefix(1);  // the one separator; `type` keeps the rest as is
  const std::vector<std::string_view> args = Words(rest);

  auto wantArgs = [&](size_t minimum, size_t maximum, const char* usage) {
    if (args.size() < minimum || args.size() > maximum) {
      error = std::string("usage: ") + usage;
      return false;
    }
    return true;
  };
  // Reads the first two words as coordinates from -32767 to 32767. Run wantArgs first, since this
  // indexes `args` without checking its size.
  auto point = [&](const char* usage) {
    long long x = 0, y = 0;
    const long long limit = std::numeric_limits<int16_t>::max();
    if (!ParseInt(args[0], -limit, limit, x) || !ParseInt(args[1], -limit, limit, y)) {
      error = std::string("usage: ") + usage;
      return false;
    }
    command.x = static_cast<int>(x);
    command.y = static_cast<int>(y);
    return true;
  };

  if (name == "move") {
    command.kind = CommandKind::Move;
    return wantArgs(2, 2, "move X Y") && point("move X Y");
  }
  struct ButtonCommand {
    const char* name;
    CommandKind kind;
    const char* usage;
  };
  static constexpr ButtonCommand kButtonCommands[] = {
      {"click", CommandKind::Click, "click X Y [right]"},
      {"dblclick", CommandKind::DoubleClick, "dblclick X Y [right]"},
      {"down", CommandKind::Down, "down X Y [right]"},
      {"up", CommandKind::Up, "up X Y [right]"},
  };
  // The four button commands share one syntax and differ only in kind and usage text.
  for (const auto& b : kButtonCommands) {
    if (name != b.name) continue;
    command.kind = b.kind;
    if (!wantArgs(2, 3, b.usage) || !point(b.usage)) return false;
    if (args.size() == 3) {
      const std::string which = Lower(args[2]);
      // "left" is accepted as well and leaves the button at its default of 0.
      if (which == "right") {
        command.button = 1;
      } else if (which != "left") {
        error = std::string("usage: ") + b.usage;
        return false;
      }
    }
    return true;
  }
  if (name == "wheel") {
    command.kind = CommandKind::Wheel;
    const char* usage = "wheel X Y NOTCHES (positive turns away from you)";
    long long notches = 0;
    if (!wantArgs(3, 3, usage) || !point(usage)) return false;
    // Zero notches would turn nothing, so it counts as a syntax error.
    if (!ParseInt(args[2], -100, 100, notches) || notches == 0) {
      error = std::string("usage: ") + usage;
      return false;
    }
    // One notch is 120 units: 2 gives 240, and the limit of 100 gives 12000, which still fits in
    // 16 bits.
    command.delta = static_cast<int>(notches * 120);
    return true;
  }
  if (name == "key") {
    command.kind = CommandKind::Key;
    return wantArgs(1, 1, "key NAME") && ParseKeyName(args[0], command.chord, error);
  }
  if (name == "type") {
    command.kind = CommandKind::Type;
    if (rest.empty()) {
      error = "usage: type TEXT";
      return false;
    }
    // Quotes are special only as a pair around the whole text. A single quote character, or text
    // with a quote at one end only, is typed as it stands.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
      std::string text;
      if (!Unquote(rest, text)) {
        error = "usage: type \"TEXT\" (inside the quotes \\\" \\\\ \\t \\r \\n)";
        return false;
      }
      return Utf8ToCp1252(text, command.chars, error);
    }
    return Utf8ToCp1252(rest, command.chars, error);
  }
  if (name == "wait") {
    command.kind = CommandKind::Wait;
    long long ms = 0;
    if (!wantArgs(1, 1, "wait MS")) return false;
    // The upper limit is that of a signed 32-bit number, 2147483647, although the field is
    // unsigned.
    if (!ParseInt(args[0], 0, std::numeric_limits<int32_t>::max(), ms)) {
      error = "usage: wait MS (a whole number of milliseconds)";
      return false;
    }
    command.ms = static_cast<uint32_t>(ms);
    return true;
  }
  if (name == "idle") {
    command.kind = CommandKind::Idle;
    return wantArgs(0, 0, "idle");
  }
  if (name == "shot") {
    command.kind = CommandKind::Shot;
    if (!wantArgs(1, 1, "shot FILE.png")) return false;
    command.path = std::string(args[0]);
    // Five characters is the shortest valid name: one before the extension, as in "a.png". The
    // extension may be in capitals, and the path can't contain blanks because it must be a single
    // word.
    if (command.path.size() < 5 || Lower(command.path.substr(command.path.size() - 4)) != ".png") {
      error = "usage: shot FILE.png";
      return false;
    }
    return true;
  }
  if (name == "windows") {
    command.kind = CommandKind::Windows;
    return wantArgs(0, 0, "windows");
  }
  if (name == "send") {
    command.kind = CommandKind::Send;
    if (!wantArgs(4, 4, "send HANDLE MESSAGE WPARAM LPARAM")) return false;
    long long values[4];
    for (int i = 0; i < 4; ++i) {
      const std::string_view word = args[i];
      // from_chars doesn't accept a 0x prefix, so it is recognised and skipped by hand. A bare
      // "0x" is read as decimal, stops at the x and is refused.
      const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
      const auto parsed = hex ? std::from_chars(word.data() + 2, word.data() + word.size(), values[i], 16)
                              : std::from_chars(word.data(), word.data() + word.size(), values[i]);
      // The first three numbers must fit in 16 unsigned bits. The last may be written signed or
      // unsigned, from -2147483648 to 4294967295.
      const long long low = i == 3 ? std::numeric_limits<int32_t>::min() : 0;
      const long long high = i == 3 ? std::numeric_limits<uint32_t>::max() : 0xFFFF;
      // The parse result has to be tested first, because a failed parse leaves values[i] unset. A
      // zero handle is refused too.
      if (parsed.ec != std::errc() || parsed.ptr != word.data() + word.size() || values[i] < low ||
          values[i] > high || (i == 0 && values[i] == 0)) {
        error = "usage: send HANDLE MESSAGE WPARAM LPARAM (numbers, decimal or 0x hex)";
        return false;
      }
    }
    command.handle = static_cast<uint16_t>(values[0]);
    command.message = static_cast<uint16_t>(values[1]);
    command.wParam = static_cast<uint16_t>(values[2]);
    // Both spellings of the same 32 bits meet here: -1 and 0xFFFFFFFF each end up as -1.
    command.lParam = static_cast<int32_t>(static_cast<uint32_t>(values[3]));
    return true;
  }
  if (name == "list" || name == "menu") {
    command.kind = name == "list" ? CommandKind::List : CommandKind::Menu;
    const char* usage = name == "list" ? "list HANDLE" : "menu HANDLE";
    if (!wantArgs(1, 1, usage)) return false;
    long long handle = 0;
    const std::string_view word = args[0];
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const auto parsed = hex ? std::from_chars(word.data() + 2, word.data() + word.size(), handle, 16)
                            : std::from_chars(word.data(), word.data() + word.size(), handle);
    // Same number forms as for `send`, but limited to 1 through 0xFFFF; "0x0038" and "56" name the
    // same window.
    if (parsed.ec != std::errc() || parsed.ptr != word.data() + word.size() || handle <= 0 ||
        handle > 0xFFFF) {
      error = std::string("usage: ") + usage + " (a window handle such as 0x0038)";
      return false;
    }
    command.handle = static_cast<uint16_t>(handle);
    return true;
  }
  if (name == "quit") {
    command.kind = CommandKind::Quit;
    return wantArgs(0, 0, "quit");
  }
  error = "unknown command";
  return false;
}

}  // namespace platform::display
