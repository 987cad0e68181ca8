#include "driver.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "cp1252.h"

namespace platform::display {

namespace {

// Messages whose parameters carry an address: a number from a script would be taken for
// one and read or written through. Those from WM_USER on are their classes' own.
struct PointerMessage {
  const char* className;  // null: of every window
  uint16_t message;
};

constexpr PointerMessage kPointerMessages[] = {
    {nullptr, 0x0001},    {nullptr, 0x000C},    {nullptr, 0x000D},    {nullptr, 0x001A},  // WM_CREATE, WM_SETTEXT, WM_GETTEXT, WM_WININICHANGE
    {nullptr, 0x001B},    {nullptr, 0x0024},    {nullptr, 0x002B},    {nullptr, 0x002C},  // WM_DEVMODECHANGE, WM_GETMINMAXINFO, WM_DRAWITEM, WM_MEASUREITEM
    {nullptr, 0x002D},    {nullptr, 0x0039},    {nullptr, 0x0046},    {nullptr, 0x0047},  // WM_DELETEITEM, WM_COMPAREITEM, WM_WINDOWPOSCHANGING/CHANGED
    {nullptr, 0x0081},    {nullptr, 0x0083},    {nullptr, 0x0110},    {nullptr, 0x0220},  // WM_NCCREATE, WM_NCCALCSIZE, WM_INITDIALOG, WM_MDICREATE
    {nullptr, 0x030C},                                                                     // WM_ASKCBFORMATNAME
    {"Edit", 0x0402},     {"Edit", 0x0403},     {"Edit", 0x0404},     {"Edit", 0x0412},   // EM_GETRECT, EM_SETRECT, EM_SETRECTNP, EM_REPLACESEL
    {"Edit", 0x0414},     {"Edit", 0x041B},                                               // EM_GETLINE, EM_SETTABSTOPS
    {"ListBox", 0x0401},  {"ListBox", 0x0402},  {"ListBox", 0x040A},  {"ListBox", 0x040D}, // LB_ADDSTRING, LB_INSERTSTRING, LB_GETTEXT, LB_SELECTSTRING
    {"ListBox", 0x040E},  {"ListBox", 0x0410},  {"ListBox", 0x0412},  {"ListBox", 0x0413}, // LB_DIR, LB_FINDSTRING, LB_GETSELITEMS, LB_SETTABSTOPS
    {"ListBox", 0x0419},  {"ListBox", 0x0423},                                            // LB_GETITEMRECT, LB_FINDSTRINGEXACT
    {"ComboBox", 0x0403}, {"ComboBox", 0x0405}, {"ComboBox", 0x0408}, {"ComboBox", 0x040A}, // CB_ADDSTRING, CB_DIR, CB_GETLBTEXT, CB_INSERTSTRING
    {"ComboBox", 0x040C}, {"ComboBox", 0x040D}, {"ComboBox", 0x0412}, {"ComboBox", 0x0418}, // CB_FINDSTRING, CB_SELECTSTRING, CB_GETDROPPEDCONTROLRECT, CB_FINDSTRINGEXACT
    {"QZWGTB", 1044},     {"QZWGTB", 1045},     {"QZWGTB", 1047},                          // QZTB_ADDBUTTONS, QZTB_INSERTBUTTON, QZTB_GETBUTTON
};

// The class of `handle` as the window listing names it; empty when it is not there.
std::string ClassOf(const std::string& listing, uint16_t handle) {
  char head[8];
  std::snprintf(head, sizeof head, "0x%04X", unsigned(handle));
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    if (listing.compare(at, 7, std::string(head) + " ") == 0) {
      const size_t name = at + 7;
      return listing.substr(name, listing.find(' ', name) - name);
    }
    at = end + 1;
  }
  return "";
}

bool CarriesPointer(const std::string& className, uint16_t message) {
  for (const PointerMessage& m : kPointerMessages)
    if (m.message == message && (!m.className || strcasecmp(m.className, className.c_str()) == 0))
      return true;
  return false;
}

}  // namespace

Driver::Driver(std::istream& script, std::ostream& out, DriverHost& host)
    : script_(script), out_(out), host_(host) {}

void Driver::Say(const std::string& line) {
  out_ << line << '\n';
  out_.flush();  // a test may be waiting for exactly this line before it sends the next
}

// Window texts and class names are 1252 inside; the driver speaks UTF-8 like its scripts.
void Driver::Event(const std::string& line) { Say("event " + Cp1252ToUtf8(line)); }

void Driver::Acknowledge() {
  if (pendingAck_.empty()) return;
  Say(pendingAck_);
  pendingAck_.clear();
}

void Driver::Finish() {
  if (waiting_) {
    waiting_ = false;
    waitLeft_ = 0;
  }
  Acknowledge();
}

void Driver::StartQuit(const std::string& text) {
  quitting_ = true;
  pendingAck_ = "ok " + text;
  host_.CloseTopLevelWindows();
}

bool Driver::Idle(std::optional<uint32_t> deadline) {
  if (waiting_) {
    if (waitLeft_ > 0) {
      uint32_t step = waitLeft_;
      const uint32_t now = host_.Now();
      if (deadline) {
        // A due timer is the window system's to run; move no further than the next one.
        // Should the window system call in with that timer already due, creep on by 1 ms
        // rather than spin.
        step = *deadline > now ? std::min(step, *deadline - now) : 1;
      }
      host_.Advance(step);
      waitLeft_ -= step;
      return true;
    }
    waiting_ = false;
  }
  Acknowledge();
  if (quitting_) return false;

  std::string line;
  while (std::getline(script_, line)) {
    ScriptCommand command;
    std::string error;
    if (!ParseScriptLine(line, command, error)) {
      Say("error " + command.text + ": " + error);
      continue;
    }
    if (command.kind == CommandKind::None) continue;
    if (RunCommand(command)) return true;
    Acknowledge();
    if (quitting_) return false;
  }
  // The end of the script ends the run the same way `quit` does.
  StartQuit("quit");
  return true;
}

bool Driver::RunCommand(const ScriptCommand& c) {
  const std::string ok = "ok " + c.text;
  auto onScreen = [&]() {
    if (c.x < 0 || c.y < 0 || c.x >= host_.ScreenWidth() || c.y >= host_.ScreenHeight()) {
      pendingAck_ = "error " + c.text + ": outside the screen";
      return false;
    }
    return true;
  };
  switch (c.kind) {
    case CommandKind::None:
      return false;
    case CommandKind::Move:
      if (!onScreen()) return false;
      host_.MouseMove(c.x, c.y);
      break;
    case CommandKind::Click:
    case CommandKind::DoubleClick: {
      if (!onScreen()) return false;
      const int presses = c.kind == CommandKind::Click ? 1 : 2;
      host_.MouseMove(c.x, c.y);
      for (int i = 0; i < presses; ++i) {
        host_.MouseButton(c.x, c.y, c.button, true);
        host_.MouseButton(c.x, c.y, c.button, false);
      }
      break;
    }
    case CommandKind::Down:
    case CommandKind::Up:
      if (!onScreen()) return false;
      host_.MouseMove(c.x, c.y);
      host_.MouseButton(c.x, c.y, c.button, c.kind == CommandKind::Down);
      break;
    case CommandKind::Wheel:
      if (!onScreen()) return false;
      host_.MouseMove(c.x, c.y);
      host_.MouseWheel(c.x, c.y, c.delta);
      break;
    case CommandKind::Key:
      for (uint16_t m : c.chord.modifiers) host_.Key(m, true);
      host_.Key(c.chord.key, true);
      host_.Key(c.chord.key, false);
      for (auto m = c.chord.modifiers.rbegin(); m != c.chord.modifiers.rend(); ++m) {
        host_.Key(*m, false);
      }
      break;
    case CommandKind::Type:
      for (char ch : c.chars) host_.Char(static_cast<uint8_t>(ch));
      break;
    case CommandKind::Wait:
      waiting_ = true;
      waitLeft_ = c.ms;
      pendingAck_ = ok;
      // The first step is taken at the next idle point, where the deadline is known.
      return true;
    case CommandKind::Idle:
      // We are called only when nothing is pending, so the program is idle already.
      pendingAck_ = ok;
      return false;
    case CommandKind::Shot: {
      std::string error;
      pendingAck_ = host_.WriteShot(c.path, error) ? ok : "error " + c.text + ": " + error;
      return false;
    }
    case CommandKind::Windows:
    {
      std::string listing = Cp1252ToUtf8(host_.Windows());
      if (!listing.empty() && listing.back() != '\n') listing.push_back('\n');
      out_ << listing;
    }
      pendingAck_ = ok;
      return false;
    case CommandKind::List:
    case CommandKind::Menu: {
      std::string listing = c.kind == CommandKind::List ? host_.List(c.handle) : host_.Menu(c.handle);
      if (listing.empty()) {
        pendingAck_ = "error " + c.text + ": no such window";
        return false;
      }
      out_ << Cp1252ToUtf8(listing);
      pendingAck_ = ok;
      return false;
    }
    case CommandKind::Send: {
      if (CarriesPointer(ClassOf(host_.Windows(), c.handle), c.message)) {
        pendingAck_ = "error " + c.text + ": message " + std::to_string(c.message) +
                      " carries an address in its parameters, which a script cannot give";
        return false;
      }
      int32_t result = 0;
      if (!host_.Send(c.handle, c.message, c.wParam, c.lParam, result)) {
        pendingAck_ = "error " + c.text + ": no such window";
        return false;
      }
      out_ << "result " << result << "\n";
      pendingAck_ = ok;
      return false;
    }
    case CommandKind::Quit:
      StartQuit(c.text);
      return true;
  }
  pendingAck_ = ok;
  return true;
}

}  // namespace platform::display
