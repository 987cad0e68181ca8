// What the accessibility bus's calls and events share: object references, texts in UTF-8,
// and the two entry points the connection hands messages and idle turns to.
#pragma once

#include <dbus/dbus.h>

#include <string>

#include "access_tree.h"

namespace platform::access {

inline constexpr char kObjectRoot[] = "/org/a11y/atspi/accessible";
inline constexpr char kCachePath[] = "/org/a11y/atspi/cache";
inline constexpr char kRegistry[] = "org.a11y.atspi.Registry";
inline constexpr char kNullPath[] = "/org/a11y/atspi/null";

std::string ObjectPath(const Node& node);
// The desktop the registry embedded the application in: the parent of the root.
void SetDesktop(const std::string& busName, const std::string& path);
// Appends (so): this connection's name and the object's path.
bool AppendReference(DBusConnection* c, DBusMessageIter* iter, const Node& node);
bool AppendDesktopReference(DBusMessageIter* iter);
bool AppendString(DBusMessageIter* iter, const std::string& text1252);  // as UTF-8

// Answers one method call on an object of the tree (access_calls.cpp).
DBusHandlerResult HandleCall(DBusConnection* c, DBusMessage* message);

// Events (access_events.cpp): what changed since the last turn, as AT-SPI signals. The first
// turn only learns what is there.
void SendChanges(DBusConnection* c);
void SendAnnouncement(DBusConnection* c, const std::string& text1252);
void ForgetSeen();

}  // namespace platform::access
