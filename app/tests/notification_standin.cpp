// A stand-in for the desktop's notification service, for tests on a private session bus:
// owns org.freedesktop.Notifications, prints "ready" once it does, then one line
//   notify APP<TAB>SUMMARY<TAB>BODY
// for every Notify call (texts as received, UTF-8) and answers it with a new id. It ends
// when its standard input closes or the bus goes away.
#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kName[] = "org.freedesktop.Notifications";

void Answer(DBusConnection* bus, DBusMessage* call, dbus_uint32_t& lastId) {
  const char* app = "";
  dbus_uint32_t replaces = 0;
  const char* icon = "";
  const char* summary = "";
  const char* body = "";
  DBusError error;
  dbus_error_init(&error);
  // The arrays and the timeout after the body are not needed for what the tests check.
  if (!dbus_message_get_args(call, &error, DBUS_TYPE_STRING, &app, DBUS_TYPE_UINT32, &replaces,
                             DBUS_TYPE_STRING, &icon, DBUS_TYPE_STRING, &summary,
                             DBUS_TYPE_STRING, &body, DBUS_TYPE_INVALID)) {
    DBusMessage* reply = dbus_message_new_error(call, error.name, error.message);
    dbus_connection_send(bus, reply, nullptr);
    dbus_message_unref(reply);
    dbus_error_free(&error);
    return;
  }
  std::printf("notify %s\t%s\t%s\n", app, summary, body);
  std::fflush(stdout);
  const dbus_uint32_t id = replaces != 0 ? replaces : ++lastId;
  DBusMessage* reply = dbus_message_new_method_return(call);
  dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
  dbus_connection_send(bus, reply, nullptr);
  dbus_message_unref(reply);
}

}  // namespace

int main() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "standin: %s\n", error.message);
    return 1;
  }
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  if (dbus_bus_request_name(bus, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "standin: cannot own %s\n", kName);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  dbus_uint32_t lastId = 0;
  while (dbus_connection_get_is_connected(bus)) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0) {
      char c;
      if (::read(STDIN_FILENO, &c, 1) <= 0) break;
    }
    dbus_connection_read_write(bus, 50);
    while (DBusMessage* m = dbus_connection_pop_message(bus)) {
      if (dbus_message_is_method_call(m, kName, "Notify")) {
        Answer(bus, m, lastId);
      } else if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        DBusMessage* reply =
            dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "the stand-in only notifies");
        dbus_connection_send(bus, reply, nullptr);
        dbus_message_unref(reply);
      }
      dbus_message_unref(m);
    }
  }
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return 0;
}
