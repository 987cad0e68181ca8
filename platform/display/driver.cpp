#include "driver.h"

#include <algorithm>

#include "cp1252.h"

namespace platform::display {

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
