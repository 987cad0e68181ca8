#include "access_bus.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "access_dbus.h"
#include "display/desktop_notifier.h"

namespace platform::access {
namespace {

constexpr int kCallTimeoutMs = 2000;

void Close(DBusConnection* c) {
  if (!c) return;
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

DBusMessage* CallAndWait(DBusConnection* c, DBusMessage* call) {
  if (!call) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, call, kCallTimeoutMs, &error);
  dbus_message_unref(call);
  dbus_error_free(&error);
  return reply;
}

// The accessibility bus's address as the session bus's org.a11y.Bus gives it; empty without.
std::string AskSessionBus(const std::string& sessionAddress) {
  DBusConnection* session = display::OpenPrivateBus(sessionAddress);
  if (!session) return "";
  std::string address;
  DBusMessage* reply = CallAndWait(
      session, dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
  if (reply) {
    const char* text = nullptr;
    if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
      address = text;
    dbus_message_unref(reply);
  }
  Close(session);
  return address;
}

// Embed on the registry: the desktop lists the application from now on and answers with
// itself, the root's parent.
bool Embed(DBusConnection* c) {
  DBusMessage* call = dbus_message_new_method_call(kRegistry, "/org/a11y/atspi/accessible/root",
                                                   "org.a11y.atspi.Socket", "Embed");
  if (!call) return false;
  DBusMessageIter args, ref;
  const char* name = dbus_bus_get_unique_name(c);
  const std::string root = std::string(kObjectRoot) + "/root";
  const char* path = root.c_str();
  dbus_message_iter_init_append(call, &args);
  if (!dbus_message_iter_open_container(&args, DBUS_TYPE_STRUCT, nullptr, &ref) ||
      !dbus_message_iter_append_basic(&ref, DBUS_TYPE_STRING, &name) ||
      !dbus_message_iter_append_basic(&ref, DBUS_TYPE_OBJECT_PATH, &path) ||
      !dbus_message_iter_close_container(&args, &ref)) {
    dbus_message_unref(call);
    return false;
  }
  DBusMessage* reply = CallAndWait(c, call);
  if (!reply) return false;
  DBusMessageIter it, inner;
  bool ok = false;
  if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
    dbus_message_iter_recurse(&it, &inner);
    const char* desktopName = nullptr;
    const char* desktopPath = nullptr;
    if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_STRING) {
      dbus_message_iter_get_basic(&inner, &desktopName);
      dbus_message_iter_next(&inner);
      if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_OBJECT_PATH) {
        dbus_message_iter_get_basic(&inner, &desktopPath);
        SetDesktop(desktopName, desktopPath);
        ok = true;
      }
    }
  }
  dbus_message_unref(reply);
  return ok;
}

constexpr char kRegistryInterface[] = "org.a11y.atspi.Registry";
constexpr char kRegistryPath[] = "/org/a11y/atspi/registry";

// The events clients listen for now (GetRegisteredEvents: a(ss), bus name and event).
std::set<std::pair<std::string, std::string>> RegisteredEvents(DBusConnection* c) {
  std::set<std::pair<std::string, std::string>> listeners;
  DBusMessage* reply = CallAndWait(
      c, dbus_message_new_method_call(kRegistry, kRegistryPath, kRegistryInterface, "GetRegisteredEvents"));
  if (!reply) return listeners;
  DBusMessageIter it, array, entry;
  if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
    dbus_message_iter_recurse(&it, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
      dbus_message_iter_recurse(&array, &entry);
      const char* name = nullptr;
      const char* event = nullptr;
      if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
        dbus_message_iter_get_basic(&entry, &name);
        dbus_message_iter_next(&entry);
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
          dbus_message_iter_get_basic(&entry, &event);
          listeners.insert({name, event});
        }
      }
      dbus_message_iter_next(&array);
    }
  }
  dbus_message_unref(reply);
  return listeners;
}

DBusHandlerResult OnObjectCall(DBusConnection* c, DBusMessage* message, void*) {
  return HandleCall(c, message);
}

const DBusObjectPathVTable kObjects = {nullptr, OnObjectCall, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// The registry's word that a client listens for an event, or no longer does.
struct RegistrySignals {
  static DBusHandlerResult On(DBusConnection*, DBusMessage* m, void* self) {
    // A client that leaves the bus listens no more; the registry forgets it without a word.
    if (dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
      const char* name = nullptr;
      const char* before = nullptr;
      const char* after = nullptr;
      if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                                &after, DBUS_TYPE_INVALID) &&
          after && !*after)
        static_cast<AccessBus*>(self)->Listener(false, name, "");
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const bool registered = dbus_message_is_signal(m, kRegistryInterface, "EventListenerRegistered");
    if (!registered && !dbus_message_is_signal(m, kRegistryInterface, "EventListenerDeregistered"))
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessageIter it;
    const char* name = nullptr;
    const char* event = nullptr;
    if (dbus_message_iter_init(m, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
      dbus_message_iter_get_basic(&it, &name);
      dbus_message_iter_next(&it);
      if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&it, &event);
    }
    if (name && event) static_cast<AccessBus*>(self)->Listener(registered, name, event);
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
};

std::unique_ptr<AccessBus> AccessBus::Start(void (*wake)()) {
  const char* own = std::getenv("AT_SPI_BUS_ADDRESS");
  const bool session = !platform::display::SessionBusAddress(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                             std::getenv("XDG_RUNTIME_DIR"))
                            .empty();
  if (!(own && *own) && !session) return nullptr;
  std::unique_ptr<AccessBus> bus(new AccessBus());
  bus->wake_ = wake;
  if (::pipe(bus->stopPipe_) != 0) return nullptr;
  dbus_threads_init_default();
  bus->thread_ = std::thread([b = bus.get()] {
    b->Find();
    b->Watch();
  });
  return bus;
}

AccessBus::~AccessBus() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (stopPipe_[1] >= 0) {
    const char byte = 0;
    (void)!::write(stopPipe_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  Close(found_);
  Close(connection_);
  ForgetSeen();
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
}

// On the bus thread: the address, the connection and the registration, each bounded by
// kCallTimeoutMs, so a desktop without an accessibility bus costs one short look.
void AccessBus::Find() {
  std::string address;
  if (const char* own = std::getenv("AT_SPI_BUS_ADDRESS"); own && *own) {
    address = own;
  } else {
    address = AskSessionBus(platform::display::SessionBusAddress(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")));
  }
  if (address.empty()) return;
  DBusConnection* c = display::OpenPrivateBus(address);
  if (!c) return;
  if (!Embed(c)) {
    Close(c);
    return;
  }
  // The registry's signals first, then its list: a listener that comes in between is in one
  // of them.
  const std::string rule = std::string("type='signal',interface='") + kRegistryInterface + "'";
  dbus_bus_add_match(c, rule.c_str(), nullptr);
  dbus_bus_add_match(c, "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged'", nullptr);
  auto listeners = RegisteredEvents(c);
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_ = std::move(listeners);
  found_ = c;
  waiting_ = true;
}

// On the bus thread: waits for input on the connection and wakes the program for it, then
// waits until the program's thread has read it all.
void AccessBus::Watch() {
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!found_ || !dbus_connection_get_unix_fd(found_, &fd)) return;
  }
  wake_();
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || !waiting_; });
      if (stop_) return;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_ = true;
    }
    wake_();
    if (fds[0].revents & POLLHUP) return;
  }
}

void AccessBus::TakeOver(DBusConnection* c) {
  connection_ = c;
  dbus_connection_register_fallback(c, kObjectRoot, &kObjects, this);
  dbus_connection_register_object_path(c, kCachePath, &kObjects, this);
  dbus_connection_add_filter(c, &RegistrySignals::On, this, nullptr);
}

// On the program's thread, while a turn serves the bus. The first listener makes the next
// turn start from what is on the screen now, before any call that follows is answered.
void AccessBus::Listener(bool registered, const std::string& busName, const std::string& event) {
  const bool before = !listeners_.empty();
  if (registered) {
    listeners_.insert({busName, event});
  } else if (event.empty()) {  // the client left
    for (auto it = listeners_.begin(); it != listeners_.end();)
      it = it->first == busName ? listeners_.erase(it) : std::next(it);
  } else {
    listeners_.erase({busName, event});
  }
  if (before == !listeners_.empty()) return;
  ForgetSeen();
  if (!listeners_.empty()) SendChanges(connection_);
}

// Reads what the socket holds and answers every call queued; sending may read too, so this
// goes on until nothing is left.
void AccessBus::Drain() {
  int fd = -1;
  dbus_connection_get_unix_fd(connection_, &fd);
  for (int rounds = 0; rounds < 1000; ++rounds) {
    pollfd p{fd, POLLIN, 0};
    const bool readable = fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    if (readable) dbus_connection_read_write(connection_, 0);
    bool dispatched = false;
    while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) dispatched = true;
    dbus_connection_flush(connection_);
    if (!readable && !dispatched &&
        dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_COMPLETE)
      break;
  }
}

void AccessBus::Serve() {
  if (serving_) return;  // a call that made the program wait must not be answered inside itself
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!waiting_ && !connection_) return;
    if (found_) {
      TakeOver(found_);
      found_ = nullptr;
    }
  }
  if (!connection_) return;
  serving_ = true;
  if (dbus_connection_get_is_connected(connection_)) {
    if (!listeners_.empty()) SendChanges(connection_);
    Drain();
  }
  serving_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = false;
  }
  changed_.notify_all();
}

void AccessBus::Announce(const std::string& text) {
  if (!connection_ || serving_ || listeners_.empty() || !dbus_connection_get_is_connected(connection_)) return;
  serving_ = true;
  SendChanges(connection_);  // the window that raised itself for the mail comes first
  SendAnnouncement(connection_, text);
  dbus_connection_flush(connection_);
  serving_ = false;
}

}  // namespace platform::access
