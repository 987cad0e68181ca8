// The program on the desktop's accessibility bus (AT-SPI over D-Bus): one application whose
// objects are the program's windows (access_tree.h). A thread of its own finds the bus and
// then only watches the connection; every call is answered, and every event sent, on the
// program's one thread, when it waits for input (Serve), so the window system is only ever
// touched from there.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "access_names.h"
#include "user/display_link.h"

typedef struct DBusConnection DBusConnection;

namespace platform::access {

class AccessBus {
 public:
  // Starts looking for the accessibility bus: AT_SPI_BUS_ADDRESS, else the one the session
  // bus names (org.a11y.Bus). Null, at no cost, when there is no session bus at all.
  // `wake` is called from the bus thread when a call waits; it must make the program's
  // wait for input return.
  static std::unique_ptr<AccessBus> Start(void (*wake)());
  ~AccessBus();
  AccessBus(const AccessBus&) = delete;
  AccessBus& operator=(const AccessBus&) = delete;

  // On the program's thread, whenever it waits: answers the calls that came in and tells
  // the bus what changed since the last turn.
  void Serve();
  // Said by a screen reader as soon as it can (new mail), UTF-8-free Windows-1252 text.
  void Announce(const std::string& text);
  bool connected() const { return connection_ != nullptr; }

 private:
  AccessBus() = default;
  void Find();
  void Watch();
  void TakeOver(DBusConnection* connection);
  void Drain();
  void Listener(bool registered, const std::string& busName, const std::string& event);
  friend struct RegistrySignals;

  void (*wake_)() = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  DBusConnection* found_ = nullptr;  // handed from the bus thread to the program's
  bool waiting_ = false;             // the thread saw input and waits for Serve
  bool stop_ = false;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
  DBusConnection* connection_ = nullptr;  // the program's thread's, once taken over
  // Who listens for events (bus name, event), as the registry says: with nobody, no window
  // is compared and no event sent.
  std::set<std::pair<std::string, std::string>> listeners_;
  bool serving_ = false;
};

// Serves the accessibility bus at every idle turn of the display it wraps, and announces
// desktop notifications on it.
class AccessServingBackend : public ForwardingBackend {
 public:
  AccessServingBackend(DisplayBackend& inner, AccessBus& bus) : ForwardingBackend(inner), bus_(bus) {}
  void WaitForEvents(std::optional<DWORD> deadline) override {
    bus_.Serve();
    inner_.WaitForEvents(deadline);
    bus_.Serve();
  }
  void SetDesktopTitle(HWND window, const std::string& title) override {
    SetShownTitle(window, title);
    inner_.SetDesktopTitle(window, title);
  }
  void Notify(const std::string& summary, const std::string& body) override {
    bus_.Announce(body.empty() ? summary : summary + ": " + body);
    inner_.Notify(summary, body);
  }

 private:
  AccessBus& bus_;
};

}  // namespace platform::access
