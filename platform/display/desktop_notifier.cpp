/*
 * Sends desktop notifications over D-Bus from a worker thread. Post leaves a note in a one-place
 * slot and starts the thread on first use; Run takes the note, connects if there is no connection,
 * sends the call and waits for the reply. The slot and the stop flag are shared under the mutex,
 * while the connection and the last notification's id belong to Run alone. A failure costs the
 * note in hand, and the loop goes on with the next one.
 */
#include "desktop_notifier.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>

namespace platform::display {

// A private connection: the shared one would end the process when the bus goes away.
DBusConnection* OpenPrivateBus(const std::string& address) {
  // The connection may be used off the main thread, so libdbus needs its locks set up first;
  // repeated calls are harmless.
  dbus_threads_init_default();
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
  if (c == nullptr) {
    dbus_error_free(&error);
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  // A bus accepts other messages only after this registration, which gives the connection its
  // unique name.
  if (!dbus_bus_register(c, &error)) {
    dbus_error_free(&error);
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return nullptr;
  }
  return c;
}

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kAppName[] = "TavenNote";

DBusConnection* Connect() {
  const std::string address =
      SessionBusAddress(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
  if (address.empty()) return nullptr;
  return OpenPrivateBus(address);
}

// Takes the pointer by reference and nulls it, which is how Run knows to connect again for the
// next note.
void Disconnect(DBusConnection*& c) {
  if (c == nullptr) return;
  dbus_connection_close(c);
  dbus_connection_unref(c);
  c = nullptr;
}

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
DBusMessage* NotifyCall(const std::string& summary, const std::string& body, uint32_t replaces) {
  DBusMessage* m = dbus_message_new_method_call(kService, kPath, kService, "Notify");
  if (m == nullptr) return nullptr;
  const char* app = kAppName;
  const char* icon = "";
  const char* s = summary.c_str();
  const char* b = body.c_str();
  const dbus_int32_t expire = -1;  // the service's own default
  DBusMessageIter args, actions, hints, entry, variant;
  dbus_message_iter_init_append(m, &args);
  // libdbus takes the address of each value, for a string the address of the char pointer, hence
  // the local variables. The && chain stops at the first failed append.
  bool ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &s) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &b);
  // There are no actions, but the empty array must still be written because the service expects
  // all eight arguments.
  ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
       dbus_message_iter_close_container(&args, &actions);
  // The desktop entry tavenadm writes, so the desktop shows the program's name and icon.
  const char* key = "desktop-entry";
  const char* entryName = "tavennote";
  ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
       dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
       dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
       dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant) &&
       dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &entryName) &&
       dbus_message_iter_close_container(&entry, &variant) &&
       dbus_message_iter_close_container(&hints, &entry) &&
       dbus_message_iter_close_container(&args, &hints);
  ok = ok && dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expire);
  if (!ok) {
    dbus_message_unref(m);
    return nullptr;
  }
  return m;
}

}  // namespace

// A non-empty session address decides alone: with "autolaunch:" the result is empty, and the
// runtime folder is not tried.
std::string SessionBusAddress(const char* sessionAddress, const char* runtimeDir) {
  if (sessionAddress && *sessionAddress) {
    const std::string address(sessionAddress);
    return address.rfind("autolaunch:", 0) == 0 ? "" : address;
  }
  if (!runtimeDir || runtimeDir[0] != '/') return "";
  const std::string socket = std::string(runtimeDir) + "/bus";
  struct stat st {};
  // Requires an existing socket, so a missing or ordinary file named "bus" counts as no session
  // bus.
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
  // The bus address form escapes every byte outside a small safe set as %XX.
  std::string address = "unix:path=";
  static const char kHex[] = "0123456789abcdef";
  // Unsigned, so that a byte from 0x80 up gives table indexes from 0 to 15. A blank, 0x20, becomes
  // "%20".
  for (unsigned char ch : socket) {
    const bool safe = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                      (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == '/' ||
                      ch == '.' || ch == '\\';
    if (safe) {
      address += static_cast<char>(ch);
    } else {
      address += '%';
      address += kHex[ch >> 4];
      address += kHex[ch & 15];
    }
  }
  return address;
}

// Works in one pass, so the & of an inserted entity is not escaped again: "a<b&c" becomes
// "a&lt;b&amp;c".
std::string EscapeNotificationMarkup(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The lock is released before the join, because Run needs the mutex to wake and see `stop_`. If
// nothing was ever posted there is no thread to join.
DesktopNotifier::~DesktopNotifier() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DesktopNotifier::Post(const std::string& summary, const std::string& body) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = Note{summary, body};
    // Started under the lock, so two callers posting at once cannot both start a thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_all();
}

void DesktopNotifier::Run() {
  DBusConnection* bus = nullptr;
  uint32_t shown = 0;  // the service's id of our last notification, replaced by the next
  while (true) {
    Note note;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
      // Checked before the note is taken, so one still waiting at shutdown is dropped.
      if (stop_) break;
      note = std::move(*pending_);
      // Empties the slot, or the wait above would return at once with the same note. The lock ends
      // here, so Post never waits for the bus.
      pending_.reset();
    }
    // Each notification tries again: a desktop may start its service after the program.
    if (bus == nullptr) bus = Connect();
    if (bus == nullptr) continue;
    DBusMessage* call = NotifyCall(note.summary, EscapeNotificationMarkup(note.body), shown);
    if (call == nullptr) continue;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(bus, call, kCallTimeoutMs, &error);
    dbus_message_unref(call);
    if (reply == nullptr) {
      dbus_error_free(&error);
      // A timeout or an error reply leaves the connection in use; only a lost one is dropped, to
      // be opened anew for the next note.
      if (!dbus_connection_get_is_connected(bus)) Disconnect(bus);
      continue;
    }
    dbus_uint32_t id = 0;
    // If the reply holds no id, the earlier one stays.
    if (dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID)) shown = id;
    dbus_error_free(&error);
    dbus_message_unref(reply);
  }
  Disconnect(bus);
}

}  // namespace platform::display
