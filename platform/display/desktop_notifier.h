// Desktop notifications through the freedesktop notification service on the session bus.
// The calls go out on a thread of their own, so the program's one thread never waits on the
// bus; where no bus or no service answers, a notification is dropped without a word.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct DBusConnection;

namespace platform::display {

class DesktopNotifier {
 public:
  DesktopNotifier() = default;
  ~DesktopNotifier();  // waits for a call under way, at most kCallTimeoutMs
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Queues a notification (UTF-8 texts). A newer one replaces one not yet sent, and on the
  // desktop it replaces the one shown before: new mail comes in bursts.
  void Post(const std::string& summary, const std::string& body);

  static constexpr int kCallTimeoutMs = 2000;

 private:
  struct Note {
    std::string summary;
    std::string body;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Note> pending_;
  bool stop_ = false;
  std::thread thread_;
};

// The session bus address to use: DBUS_SESSION_BUS_ADDRESS, else the user bus socket in
// `runtimeDir` when there is one; empty when there is no session bus. An address that would
// start a bus of its own ("autolaunch:") counts as none.
std::string SessionBusAddress(const char* sessionAddress, const char* runtimeDir);

// A private connection to the bus at `address`, registered on it, that does not end the
// program when the bus goes away; null when it cannot be made.
DBusConnection* OpenPrivateBus(const std::string& address);

// The body text for a service that may read markup: &, < and > stand for themselves.
std::string EscapeNotificationMarkup(const std::string& text);

}  // namespace platform::display
