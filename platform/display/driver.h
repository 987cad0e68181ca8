// Runs a driver script against a program, one command at a time, at the program's idle
// points. The host is what the driver acts on; the headless display hands it the window
// system, tests hand it a recorder.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "driver_script.h"

namespace platform::display {

class DriverHost {
 public:
  virtual ~DriverHost() = default;
  virtual void MouseMove(int x, int y) = 0;
  virtual void MouseButton(int x, int y, int button, bool down) = 0;
  virtual void MouseWheel(int, int, int) {}
  virtual void Key(uint16_t vk, bool down) = 0;
  virtual void Char(uint8_t ch) = 0;
  virtual uint32_t Now() = 0;
  virtual void Advance(uint32_t ms) = 0;
  virtual bool WriteShot(const std::string& path, std::string& error) = 0;
  virtual std::string Windows() = 0;  // one line per window, each ending in '\n'; 1252
  // The `list` and `menu` listings of a window (1252); empty when it is no such window.
  virtual std::string List(uint16_t) { return ""; }
  virtual std::string Menu(uint16_t) { return ""; }
  // SendMessage with plain numbers; false when the handle names no window.
  virtual bool Send(uint16_t, uint16_t, uint16_t, int32_t, int32_t&) { return false; }
  virtual void CloseTopLevelWindows() = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
};

class Driver {
 public:
  Driver(std::istream& script, std::ostream& out, DriverHost& host);

  // Called each time the program has nothing to do. Acknowledges the command that has just
  // completed, then reads and runs commands until one gives the program work, and returns.
  // `deadline` is when the program's next timer is due (layer clock); a `wait` never moves
  // the clock past it in one call. Answers false once `quit` has been acknowledged and the
  // program is still running: the caller ends the process with exit code 0.
  bool Idle(std::optional<uint32_t> deadline);

  // An event line from the window system (in 1252), printed at once.
  void Event(const std::string& line);

  // The program ended on its own: acknowledge what is still outstanding.
  void Finish();

 private:
  void Acknowledge();
  bool RunCommand(const ScriptCommand& command);  // true: the program has work now
  void Say(const std::string& line);
  void StartQuit(const std::string& text);

  std::istream& script_;
  std::ostream& out_;
  DriverHost& host_;
  std::string pendingAck_;
  uint32_t waitLeft_ = 0;
  bool waiting_ = false;
  bool quitting_ = false;
};

}  // namespace platform::display
