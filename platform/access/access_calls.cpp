// The AT-SPI interfaces of the tree's objects: Accessible, Application, Component, Action,
// Text, EditableText, Selection, Hypertext and Hyperlink, with their properties, answered
// from access_tree.h.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "access_dbus.h"
#include "display/cp1252.h"
#include "windows.h"

namespace platform::access {
namespace {

// Answers method calls from the accessibility bus: HandleCall turns the object path into a Node,
// and these interface names pick the handler that fills a reply. Each handler reads its arguments,
// calls Begin on the shared Call, then appends values in the order the interface lays down. A
// handler that returns false has its reply dropped and an error sent instead. Nothing about a
// window is kept between calls; only the desktop's address and the application's number persist,
// and they are unlocked because calls are served on the program's one thread.
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kApplication[] = "org.a11y.atspi.Application";
constexpr char kComponent[] = "org.a11y.atspi.Component";
constexpr char kAction[] = "org.a11y.atspi.Action";
constexpr char kText[] = "org.a11y.atspi.Text";
constexpr char kEditableText[] = "org.a11y.atspi.EditableText";
constexpr char kSelection[] = "org.a11y.atspi.Selection";
constexpr char kHypertext[] = "org.a11y.atspi.Hypertext";
constexpr char kHyperlink[] = "org.a11y.atspi.Hyperlink";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// Where the application's parent lives, used until SetDesktop replaces it. The name and path
// belong together, since AppendDesktopReference sends them as one pair.
std::string desktopName = kRegistry;
std::string desktopPath = "/org/a11y/atspi/accessible/root";
// Written by Properties when "Id" is set and handed back by PutProperty: after a Set of 7, a Get
// of "Id" answers 7.
int applicationId = 0;

// A reply under construction: the call's arguments are read from `in`, answers appended to `out`.
struct Call {
  DBusConnection* c;
  DBusMessage* message;
  Node node;
  // Null until Begin succeeds. HandleCall releases it on both the answered and the refused path,
  // so handlers must not unref it.
  DBusMessage* reply = nullptr;
  DBusMessageIter out{};
  // Must succeed before anything is appended to `out`, and may run only once per call, as a second
  // run would overwrite `reply` and leak the first. Handlers check their arguments first, so a
  // malformed call usually builds no reply at all.
  bool Begin() {
    reply = dbus_message_new_method_return(message);
    if (!reply) return false;
    dbus_message_iter_init_append(reply, &out);
    return true;
  }
  template <class T>
  bool Args(int type, T* value) {
    // With no DBusError passed, a wrong type or a missing argument shows only as false. Strings
    // read this way point into `message`: they are valid while it lives and must not be freed.
    return dbus_message_get_args(message, nullptr, type, value, DBUS_TYPE_INVALID);
  }
  bool Args2(int type1, void* a, int type2, void* b) {
    return dbus_message_get_args(message, nullptr, type1, a, type2, b, DBUS_TYPE_INVALID);
  }
  bool Args3(int t1, void* a, int t2, void* b, int t3, void* d) {
    return dbus_message_get_args(message, nullptr, t1, a, t2, b, t3, d, DBUS_TYPE_INVALID);
  }
};

bool PutBool(DBusMessageIter* it, bool value) {
  // libdbus reads a full dbus_bool_t, 32 bits wide, through the pointer, so passing the address of
  // a one-byte C++ bool would read beyond it.
  const dbus_bool_t b = value;
  return dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
}
bool PutInt(DBusMessageIter* it, int value) {
  const dbus_int32_t i = value;
  return dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &i);
}
bool PutUint(DBusMessageIter* it, uint32_t value) {
  const dbus_uint32_t u = value;
  return dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &u);
}
// D-Bus strings must be valid UTF-8, so text that comes from a window in Windows-1252 has to go
// through AppendString instead. libdbus wants the address of the pointer, hence the local `s`.
bool PutRaw(DBusMessageIter* it, const std::string& utf8) {
  const char* s = utf8.c_str();
  return dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
}

// `put` must append exactly one value of the type `signature` names, since a variant holds a
// single complete value. If `put` fails, the variant is left open, so the caller must give up the
// whole reply.
bool PutVariant(DBusMessageIter* it, const char* signature, const std::function<bool(DBusMessageIter*)>& put) {
  DBusMessageIter v;
  return dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, signature, &v) && put(&v) &&
         dbus_message_iter_close_container(it, &v);
}

// Opening and closing the array without entries still writes its type, so the client sees the
// a{ss} signature it expects rather than a missing value.
bool PutEmptyDict(DBusMessageIter* it) {
  DBusMessageIter dict;
  return dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{ss}", &dict) &&
         dbus_message_iter_close_container(it, &dict);
}

// The 64-bit set travels as an array of two 32-bit words, low word first: state 33 becomes bit 1
// of the second word. Swapping the two would report entirely different states.
bool PutStates(DBusMessageIter* it, StateSet states) {
  DBusMessageIter array;
  return dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "u", &array) &&
         PutUint(&array, uint32_t(states)) && PutUint(&array, uint32_t(states >> 32)) &&
         dbus_message_iter_close_container(it, &array);
}

// The text between two offsets, clamped; end -1 is the end.
std::string Slice(const std::string& text, int start, int end) {
  // Offsets count bytes, which equal characters because the text is Windows-1252. Slice("hello",
  // 1, -1) gives "ello" and Slice("hello", 3, 2) gives an empty string. Both ends are clamped
  // before the comparison, so substr is never handed a start beyond the text.
  const int length = int(text.size());
  if (end < 0 || end > length) end = length;
  if (start < 0) start = 0;
  if (start >= end) return "";
  return text.substr(size_t(start), size_t(end - start));
}

bool IsWordChar(char c) {
  return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '.' || c == ',' || c == ';' ||
           c == ':' || c == '!' || c == '?');
}

// The piece of `text` around `offset` of a kind: 0 character, 1 word, 2 sentence, 3 line,
// 4 paragraph (the Text interface's granularities); a sentence is the line here.
void PieceAt(const std::string& text, int offset, uint32_t granularity, int& start, int& end) {
  // Results are half-open, [start, end), and stay within the text even when the offset does not:
  // it is clamped first, and an offset equal to the length is allowed, as a caret can stand after
  // the last character.
  const int length = int(text.size());
  offset = std::max(0, std::min(offset, length));
  if (granularity == 0) {
    start = offset;
    // At the end of the text there is no character left, so start and end meet and the piece is
    // empty.
    end = std::min(offset + 1, length);
    return;
  }
  if (granularity == 1) {
    // Goes back to the start of the word, then forward past the word and the separators after it,
    // so the piece includes its trailing spaces and punctuation. In "one, two" offset 1 gives 0 to
    // 5, which is "one, ".
    start = offset;
    while (start > 0 && IsWordChar(text[size_t(start - 1)])) --start;
    end = offset;
    while (end < length && IsWordChar(text[size_t(end)])) ++end;
    while (end < length && !IsWordChar(text[size_t(end)])) ++end;
    return;
  }
  // Granularities 2, 3 and 4, and any unknown one, end up here as a line. In "ab\ncd" offset 1
  // gives 0 to 3.
  start = offset;
  while (start > 0 && text[size_t(start - 1)] != '\n') --start;
  end = offset;
  while (end < length && text[size_t(end)] != '\n') ++end;
  // The newline belongs to the line it ends, so the next line starts exactly at `end`;
  // GetTextAfterOffset relies on that to step forward.
  if (end < length) ++end;
}

// Boundary types of the older calls (GetTextAtOffset...): 0 character, 1-2 word,
// 3-4 sentence, 5-6 line.
uint32_t GranularityOfBoundary(uint32_t boundary) {
  if (boundary == 0) return 0;
  if (boundary <= 2) return 1;
  // Any value above 2 falls to the line, unknown ones included, so an odd boundary type still gets
  // an answer instead of an error.
  return 3;
}

// The offsets go out as given while Slice clamps only the text, so callers must pass offsets
// already within the text, as PieceAt returns them.
bool PutPiece(Call& call, const std::string& text, int start, int end) {
  return AppendString(&call.out, Slice(text, start, end)) && PutInt(&call.out, start) &&
         PutInt(&call.out, end);
}

// A RECT holds edges but the bus wants position and size in one struct: edges 10, 20, 110, 50 are
// sent as 10, 20, 100, 30.
bool PutExtents(DBusMessageIter* it, const RECT& r) {
  DBusMessageIter s;
  return dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s) && PutInt(&s, r.left) &&
         PutInt(&s, r.top) && PutInt(&s, r.right - r.left) && PutInt(&s, r.bottom - r.top) &&
         dbus_message_iter_close_container(it, &s);
}

// Properties: appends the value of `name` of `interface` as a variant; false when unknown.
bool PutProperty(Call& call, const std::string& interface, const std::string& name, DBusMessageIter* it) {
  // HandleCall sends property calls here without asking HasInterface, so the branches test the
  // node themselves where it matters, such as HasText or IsHyperlink. `it` may be the reply itself
  // (Get) or a dictionary entry (GetAll), so values must go to `it` and not to call.out.
  const Node& n = call.node;
  if (interface == kAccessible) {
    if (name == "Name") return PutVariant(it, "s", [&](DBusMessageIter* v) { return AppendString(v, NameOf(n)); });
    if (name == "Description") return PutVariant(it, "s", [&](DBusMessageIter* v) { return PutRaw(v, ""); });
    if (name == "Locale") return PutVariant(it, "s", [&](DBusMessageIter* v) { return PutRaw(v, "C"); });
    if (name == "AccessibleId") return PutVariant(it, "s", [&](DBusMessageIter* v) { return PutRaw(v, PathOf(n)); });
    if (name == "HelpText") return PutVariant(it, "s", [&](DBusMessageIter* v) { return PutRaw(v, ""); });
    if (name == "ChildCount")
      return PutVariant(it, "i", [&](DBusMessageIter* v) { return PutInt(v, int(ChildrenOf(n).size())); });
    if (name == "Parent")
      return PutVariant(it, "(so)", [&](DBusMessageIter* v) {
        // The application's parent is an object of another bus client, so its reference needs the
        // desktop's bus name; AppendReference would put this connection's own name there.
        if (n.kind == Node::Kind::App) return AppendDesktopReference(v);
        return AppendReference(call.c, v, ParentOf(n));
      });
  }
  if (interface == kApplication && n.kind == Node::Kind::App) {
    if (name == "ToolkitName") return PutVariant(it, "s", [&](DBusMessageIter* v) { return PutRaw(v, "TavenNote"); });
    if (name == "Version") return PutVariant(it, "s", [&](DBusMessageIter* v) { return PutRaw(v, "1.0"); });
    if (name == "AtspiVersion") return PutVariant(it, "s", [&](DBusMessageIter* v) { return PutRaw(v, "2.1"); });
    if (name == "Id") return PutVariant(it, "i", [&](DBusMessageIter* v) { return PutInt(v, applicationId); });
    if (name == "InterfaceVersion") return PutVariant(it, "u", [&](DBusMessageIter* v) { return PutUint(v, 1); });
  }
  if (interface == kAction && name == "NActions")
    return PutVariant(it, "i", [&](DBusMessageIter* v) { return PutInt(v, int(ActionsOf(n).size())); });
  if (interface == kText && HasText(n)) {
    if (name == "CharacterCount")
      return PutVariant(it, "i", [&](DBusMessageIter* v) { return PutInt(v, int(TextOf(n).size())); });
    if (name == "CaretOffset") return PutVariant(it, "i", [&](DBusMessageIter* v) { return PutInt(v, CaretOf(n)); });
  }
  if (interface == kHyperlink && IsHyperlink(n)) {
    const std::vector<std::pair<int, int>> spans = LinkSpansOf(n.window);
    // The spans are read anew for this call and may no longer hold the item's index. The start and
    // end then answer -1 instead of reading past the vector.
    const bool known = n.item >= 0 && n.item < int(spans.size());
    if (name == "NAnchors")
      return PutVariant(it, "n", [&](DBusMessageIter* v) {
        // The signature "n" is a 16-bit integer, so the value needs a variable of that width;
        // PutInt would append a 32-bit one and not match.
        const dbus_int16_t one = 1;
        return dbus_message_iter_append_basic(v, DBUS_TYPE_INT16, &one);
      });
    if (name == "StartIndex")
      return PutVariant(it, "i", [&](DBusMessageIter* v) { return PutInt(v, known ? spans[size_t(n.item)].first : -1); });
    if (name == "EndIndex")
      return PutVariant(it, "i", [&](DBusMessageIter* v) { return PutInt(v, known ? spans[size_t(n.item)].second : -1); });
  }
  if (interface == kSelection && name == "NSelectedChildren" && IsSelectable(n))
    return PutVariant(it, "i", [&](DBusMessageIter* v) { return PutInt(v, int(SelectedRows(n.window).size())); });
  return false;
}

// Names GetAll goes through, each looked up again in PutProperty. An interface without properties
// here yields an empty list, and GetAll then answers an empty dictionary rather than an error.
std::vector<std::string> PropertyNames(const std::string& interface) {
  if (interface == kAccessible) return {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"};
  if (interface == kApplication) return {"ToolkitName", "Version", "AtspiVersion", "Id"};
  if (interface == kAction) return {"NActions"};
  if (interface == kText) return {"CharacterCount", "CaretOffset"};
  if (interface == kSelection) return {"NSelectedChildren"};
  if (interface == kHyperlink) return {"NAnchors", "StartIndex", "EndIndex"};
  return {};
}

bool Properties(Call& call, const char* member) {
  const char* interface = nullptr;
  const char* name = nullptr;
  if (!std::strcmp(member, "Get")) {
    if (!call.Args2(DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name) || !call.Begin()) return false;
    return PutProperty(call, interface, name, &call.out);
  }
  if (!std::strcmp(member, "GetAll")) {
    if (!call.Args(DBUS_TYPE_STRING, &interface) || !call.Begin()) return false;
    DBusMessageIter dict, entry;
    if (!dbus_message_iter_open_container(&call.out, DBUS_TYPE_ARRAY, "{sv}", &dict)) return false;
    for (const std::string& property : PropertyNames(interface)) {
      if (!dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) ||
          !PutRaw(&entry, property))
        return false;
      if (!PutProperty(call, interface, property, &entry)) {
        dbus_message_iter_abandon_container(&dict, &entry);
        continue;
      }
      if (!dbus_message_iter_close_container(&dict, &entry)) return false;
    }
    return dbus_message_iter_close_container(&call.out, &dict);
  }
  if (!std::strcmp(member, "Set")) {
    // The registry numbers the application; nothing else can be set.
    DBusMessageIter args, value;
    // Walked by hand because the third argument is a variant, which dbus_message_get_args cannot
    // unpack. Each type is checked before its value is read, since dbus_message_iter_get_basic
    // writes whatever type it finds into the pointer it is given.
    if (!dbus_message_iter_init(call.message, &args)) return false;
    const char* setInterface = nullptr;
    const char* setName = nullptr;
    if (dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING) return false;
    dbus_message_iter_get_basic(&args, &setInterface);
    dbus_message_iter_next(&args);
    if (dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING) return false;
    dbus_message_iter_get_basic(&args, &setName);
    dbus_message_iter_next(&args);
    if (std::strcmp(setInterface, kApplication) || std::strcmp(setName, "Id") ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
      return false;
    dbus_message_iter_recurse(&args, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_INT32) return false;
    dbus_int32_t id = 0;
    dbus_message_iter_get_basic(&value, &id);
    applicationId = id;
    // A Set has no return values, so the empty reply is the whole answer.
    return call.Begin();
  }
  return false;
}

bool Accessible(Call& call, const char* m) {
  const Node& n = call.node;
  if (!std::strcmp(m, "GetChildAtIndex")) {
    dbus_int32_t index = 0;
    if (!call.Args(DBUS_TYPE_INT32, &index) || !call.Begin()) return false;
    const std::vector<Node> children = ChildrenOf(n);
    // A bad index is answered with the null reference, not an error: with three children, 0 to 2
    // name a child and 3 gives "no object".
    if (index < 0 || index >= int(children.size())) return AppendReference(call.c, &call.out, NoObject());
    return AppendReference(call.c, &call.out, children[size_t(index)]);
  }
  if (!std::strcmp(m, "GetChildren")) {
    if (!call.Begin()) return false;
    DBusMessageIter array;
    if (!dbus_message_iter_open_container(&call.out, DBUS_TYPE_ARRAY, "(so)", &array)) return false;
    for (const Node& child : ChildrenOf(n))
      if (!AppendReference(call.c, &array, child)) return false;
    return dbus_message_iter_close_container(&call.out, &array);
  }
  // The methods below take no arguments, so one Begin serves them all. An unknown name also gets a
  // reply started here, which HandleCall discards when this returns false.
  if (!call.Begin()) return false;
  if (!std::strcmp(m, "GetIndexInParent")) return PutInt(&call.out, IndexInParent(n));
  if (!std::strcmp(m, "GetRole")) return PutUint(&call.out, RoleOf(n));
  if (!std::strcmp(m, "GetRoleName") || !std::strcmp(m, "GetLocalizedRoleName"))
    return PutRaw(&call.out, RoleNameOf(RoleOf(n)));
  if (!std::strcmp(m, "GetState")) return PutStates(&call.out, StatesOf(n));
  if (!std::strcmp(m, "GetAttributes")) return PutEmptyDict(&call.out);
  if (!std::strcmp(m, "GetApplication")) return AppendReference(call.c, &call.out, Node{});
  if (!std::strcmp(m, "GetRelationSet")) {
    // Three containers nest here: the list, a struct for each relation, and that relation's
    // targets. They must be closed from the inside out, and a parent iterator must not be appended
    // to while its child is open.
    DBusMessageIter array, relation, targets;
    if (!dbus_message_iter_open_container(&call.out, DBUS_TYPE_ARRAY, "(ua(so))", &array)) return false;
    for (const auto& [type, nodes] : RelationsOf(n)) {
      if (!dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &relation) ||
          !PutUint(&relation, type) ||
          !dbus_message_iter_open_container(&relation, DBUS_TYPE_ARRAY, "(so)", &targets))
        return false;
      for (const Node& target : nodes)
        if (!AppendReference(call.c, &targets, target)) return false;
      if (!dbus_message_iter_close_container(&relation, &targets) ||
          !dbus_message_iter_close_container(&array, &relation))
        return false;
    }
    return dbus_message_iter_close_container(&call.out, &array);
  }
  if (!std::strcmp(m, "GetInterfaces")) {
    DBusMessageIter array;
    if (!dbus_message_iter_open_container(&call.out, DBUS_TYPE_ARRAY, "s", &array)) return false;
    for (const std::string& name : InterfacesOf(n))
      if (!PutRaw(&array, name)) return false;
    return dbus_message_iter_close_container(&call.out, &array);
  }
  return false;
}

bool Application(Call& call, const char* m) {
  if (!call.Begin()) return false;
  if (!std::strcmp(m, "GetLocale")) return PutRaw(&call.out, "C");
  if (!std::strcmp(m, "GetApplicationBusAddress")) return PutRaw(&call.out, "");
  return false;
}

bool Component(Call& call, const char* m) {
  const Node& n = call.node;
  const RECT r = ExtentsOf(n);
  if (!std::strcmp(m, "Contains")) {
    dbus_int32_t x = 0, y = 0;
    dbus_uint32_t coords = 0;
    if (!call.Args3(DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &coords) || !call.Begin()) return false;
    // Left and top edges count as inside, right and bottom as outside. A box from 10 to 20
    // contains 10 but not 20, so two boxes that touch never both claim a point.
    return PutBool(&call.out, x >= r.left && x < r.right && y >= r.top && y < r.bottom);
  }
  if (!std::strcmp(m, "GetAccessibleAtPoint")) {
    dbus_int32_t x = 0, y = 0;
    dbus_uint32_t coords = 0;
    if (!call.Args3(DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &coords) || !call.Begin()) return false;
    // Looks at direct children only and takes the first hit, so where children overlap the order
    // of ChildrenOf decides. A client wanting a deeper object asks the returned one again.
    for (const Node& child : ChildrenOf(n)) {
      const RECT c = ExtentsOf(child);
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return AppendReference(call.c, &call.out, child);
    }
    return AppendReference(call.c, &call.out, NoObject());
  }
  if (!call.Begin()) return false;
  if (!std::strcmp(m, "GetExtents")) return PutExtents(&call.out, r);
  // Position and size are each two separate integers in the reply, unlike GetExtents, which wraps
  // its four in a struct.
  if (!std::strcmp(m, "GetPosition")) return PutInt(&call.out, r.left) && PutInt(&call.out, r.top);
  if (!std::strcmp(m, "GetSize")) return PutInt(&call.out, r.right - r.left) && PutInt(&call.out, r.bottom - r.top);
  // Only a window without a parent gets 7; child windows, items and the application get 3. The
  // kind is tested first, so GetParent is called only for window nodes.
  if (!std::strcmp(m, "GetLayer")) return PutUint(&call.out, n.kind == Node::Kind::Window && !GetParent(n.window) ? 7 : 3);
  if (!std::strcmp(m, "GetMDIZOrder")) {
    const dbus_int16_t z = 0;
    return dbus_message_iter_append_basic(&call.out, DBUS_TYPE_INT16, &z);
  }
  if (!std::strcmp(m, "GetAlpha")) {
    const double alpha = 1.0;
    return dbus_message_iter_append_basic(&call.out, DBUS_TYPE_DOUBLE, &alpha);
  }
  if (!std::strcmp(m, "GrabFocus")) return PutBool(&call.out, GrabFocus(n));
  return false;
}

bool Action(Call& call, const char* m) {
  const std::vector<std::string> actions = ActionsOf(call.node);
  if (!std::strcmp(m, "GetActions")) {
    if (!call.Begin()) return false;
    DBusMessageIter array, entry;
    if (!dbus_message_iter_open_container(&call.out, DBUS_TYPE_ARRAY, "(sss)", &array)) return false;
    for (const std::string& a : actions)
      if (!dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry) || !PutRaw(&entry, a) ||
          !PutRaw(&entry, "") || !PutRaw(&entry, "") || !dbus_message_iter_close_container(&array, &entry))
        return false;
    return dbus_message_iter_close_container(&call.out, &array);
  }
  // GetActions is handled above because it takes no argument; every method from here on needs one
  // index, and a call without it is refused.
  dbus_int32_t index = 0;
  if (!call.Args(DBUS_TYPE_INT32, &index) || !call.Begin()) return false;
  // An index outside the list gives an empty name, so GetName still answers instead of failing.
  const std::string name = index >= 0 && index < int(actions.size()) ? actions[size_t(index)] : "";
  if (!std::strcmp(m, "GetName") || !std::strcmp(m, "GetLocalizedName")) return PutRaw(&call.out, name);
  if (!std::strcmp(m, "GetDescription") || !std::strcmp(m, "GetKeyBinding")) return PutRaw(&call.out, "");
  if (!std::strcmp(m, "DoAction")) return PutBool(&call.out, DoAction(call.node, index));
  return false;
}

bool Text(Call& call, const char* m) {
  const Node& n = call.node;
  // Read once per call, so the offsets and the text in one reply describe the same contents.
  const std::string text = TextOf(n);
  dbus_int32_t a = 0, b = 0;
  dbus_uint32_t kind = 0;
  if (!std::strcmp(m, "GetText")) {
    if (!call.Args2(DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b) || !call.Begin()) return false;
    return AppendString(&call.out, Slice(text, a, b));
  }
  if (!std::strcmp(m, "GetStringAtOffset") || !std::strcmp(m, "GetTextAtOffset") ||
      !std::strcmp(m, "GetTextBeforeOffset") || !std::strcmp(m, "GetTextAfterOffset")) {
    if (!call.Args2(DBUS_TYPE_INT32, &a, DBUS_TYPE_UINT32, &kind) || !call.Begin()) return false;
    // The number means different things: GetStringAtOffset sends a granularity, the older three a
    // boundary type that must be translated. A 2 is a sentence in the first case and a word in the
    // second.
    const uint32_t granularity = std::strcmp(m, "GetStringAtOffset") ? GranularityOfBoundary(kind) : kind;
    int start = 0, end = 0;
    PieceAt(text, a, granularity, start, end);
    if (!std::strcmp(m, "GetTextBeforeOffset")) {
      // Nothing precedes the first piece, so the answer is an empty one at 0. Without this check,
      // start - 1 would be clamped back to 0 and the first piece returned as its own predecessor.
      if (start == 0) return PutPiece(call, text, 0, 0);
      PieceAt(text, start - 1, granularity, start, end);
    } else if (!std::strcmp(m, "GetTextAfterOffset")) {
      if (end >= int(text.size())) return PutPiece(call, text, int(text.size()), int(text.size()));
      // `end` is the first character after the current piece: in "ab\ncd" offset 1 gives 0 to 3,
      // and looking up 3 gives 3 to 5.
      PieceAt(text, end, granularity, start, end);
    }
    return PutPiece(call, text, start, end);
  }
  if (!std::strcmp(m, "GetCharacterAtOffset")) {
    if (!call.Args(DBUS_TYPE_INT32, &a) || !call.Begin()) return false;
    if (a < 0 || a >= int(text.size())) return PutInt(&call.out, 0);
    const std::string one = platform::display::Cp1252ToUtf8(text.substr(size_t(a), 1));
    // The code point of the one character.
    uint32_t cp = static_cast<unsigned char>(one[0]);
    if (one.size() == 2) cp = ((cp & 0x1F) << 6) | (one[1] & 0x3F);
    if (one.size() == 3) cp = ((cp & 0x0F) << 12) | ((one[1] & 0x3F) << 6) | (one[2] & 0x3F);
    return PutInt(&call.out, int(cp));
  }
  if (!std::strcmp(m, "SetCaretOffset")) {
    if (!call.Args(DBUS_TYPE_INT32, &a) || !call.Begin()) return false;
    // The caret is moved by setting an empty selection at the offset, so an existing selection is
    // given up with it.
    return PutBool(&call.out, SetTextSelection(n, a, a));
  }
  if (!std::strcmp(m, "GetNSelections")) {
    int start = 0, end = 0;
    return call.Begin() && PutInt(&call.out, TextSelectionOf(n, start, end) ? 1 : 0);
  }
  if (!std::strcmp(m, "GetSelection")) {
    int start = 0, end = 0;
    if (!call.Args(DBUS_TYPE_INT32, &a) || !call.Begin()) return false;
    // There is at most one selection, so only index 0 can name it. Both offsets are reset together
    // in the other cases, so none left by a failed query is sent.
    if (a != 0 || !TextSelectionOf(n, start, end)) start = end = 0;
    return PutInt(&call.out, start) && PutInt(&call.out, end);
  }
  if (!std::strcmp(m, "AddSelection")) {
    if (!call.Args2(DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b) || !call.Begin()) return false;
    return PutBool(&call.out, SetTextSelection(n, a, b));
  }
  if (!std::strcmp(m, "SetSelection")) {
    dbus_int32_t which = 0;
    if (!call.Args3(DBUS_TYPE_INT32, &which, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b) || !call.Begin()) return false;
    // The index is tested first, so a request for any other selection answers false and leaves the
    // current one untouched.
    return PutBool(&call.out, which == 0 && SetTextSelection(n, a, b));
  }
  if (!std::strcmp(m, "RemoveSelection")) {
    if (!call.Args(DBUS_TYPE_INT32, &a) || !call.Begin()) return false;
    // Removing the selection means shrinking it to the caret, which is read first so that it stays
    // where it was.
    const int caret = CaretOf(n);
    return PutBool(&call.out, a == 0 && SetTextSelection(n, caret, caret));
  }
  if (!std::strcmp(m, "GetAttributes") || !std::strcmp(m, "GetAttributeRun")) {
    if (!call.Begin()) return false;
    // The whole text counts as one run without attributes, from 0 to its length, so a client that
    // steps from run to run finishes after one.
    return PutEmptyDict(&call.out) && PutInt(&call.out, 0) && PutInt(&call.out, int(text.size()));
  }
  if (!std::strcmp(m, "GetDefaultAttributes") || !std::strcmp(m, "GetDefaultAttributeSet"))
    return call.Begin() && PutEmptyDict(&call.out);
  if (!std::strcmp(m, "GetCharacterExtents") || !std::strcmp(m, "GetRangeExtents")) {
    if (!call.Begin()) return false;
    const RECT r = ExtentsOf(n);
    return PutInt(&call.out, r.left) && PutInt(&call.out, r.top) && PutInt(&call.out, 0) &&
           PutInt(&call.out, r.bottom - r.top);
  }
  if (!std::strcmp(m, "GetOffsetAtPoint")) return call.Begin() && PutInt(&call.out, -1);
  return false;
}

bool EditableText(Call& call, const char* m) {
  const Node& n = call.node;
  const char* s = nullptr;
  dbus_int32_t a = 0, b = 0;
  if (!std::strcmp(m, "SetTextContents")) {
    if (!call.Args(DBUS_TYPE_STRING, &s) || !call.Begin()) return false;
    std::string text, error;
    // Conversion comes first: text with a character Windows-1252 lacks answers false, and SetText
    // is not called, so the contents stay as they are.
    return PutBool(&call.out, platform::display::Utf8ToCp1252(s, text, error) && SetText(n, text));
  }
  if (!std::strcmp(m, "InsertText")) {
    if (!call.Args3(DBUS_TYPE_INT32, &a, DBUS_TYPE_STRING, &s, DBUS_TYPE_INT32, &b) || !call.Begin()) return false;
    std::string text, error;
    if (!platform::display::Utf8ToCp1252(s, text, error)) return PutBool(&call.out, false);
    // Cut only after conversion, when one byte is one character: "naïve" with length 3 becomes
    // "naï", while three bytes of the UTF-8 form would split the "ï". A negative length, or one
    // beyond the text, inserts all of it.
    if (b >= 0 && b < int(text.size())) text.resize(size_t(b));
    return PutBool(&call.out, InsertText(n, a, text));
  }
  if (!std::strcmp(m, "DeleteText")) {
    if (!call.Args2(DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b) || !call.Begin()) return false;
    return PutBool(&call.out, DeleteText(n, a, b));
  }
  return false;
}

bool Selection(Call& call, const char* m) {
  const Node& n = call.node;
  // Row numbers of the selected rows, and `index` relates to them in two ways. GetSelectedChild
  // takes a position in this list, the other methods a row: with rows 2 and 5 selected, position 1
  // is row 5, while IsChildSelected is true for 5 and false for 1.
  const std::vector<int> selected = SelectedRows(n.window);
  dbus_int32_t index = 0;
  // Answered before the index is read because these two take no argument; false tells the client
  // that the selection was not changed.
  if (!std::strcmp(m, "ClearSelection") || !std::strcmp(m, "SelectAll")) return call.Begin() && PutBool(&call.out, false);
  if (!call.Args(DBUS_TYPE_INT32, &index) || !call.Begin()) return false;
  if (!std::strcmp(m, "GetSelectedChild")) {
    if (index < 0 || index >= int(selected.size())) return AppendReference(call.c, &call.out, NoObject());
    return AppendReference(call.c, &call.out, Node{Node::Kind::Item, n.window, selected[size_t(index)], {}});
  }
  if (!std::strcmp(m, "SelectChild")) return PutBool(&call.out, SelectRow(n.window, index));
  if (!std::strcmp(m, "IsChildSelected"))
    return PutBool(&call.out, std::find(selected.begin(), selected.end(), index) != selected.end());
  if (!std::strcmp(m, "DeselectSelectedChild") || !std::strcmp(m, "DeselectChild")) return PutBool(&call.out, false);
  return false;
}

bool Hypertext(Call& call, const char* m) {
  const Node& n = call.node;
  const std::vector<std::pair<int, int>> spans = LinkSpansOf(n.window);
  dbus_int32_t a = 0;
  if (!std::strcmp(m, "GetNLinks")) return call.Begin() && PutInt(&call.out, int(spans.size()));
  if (!call.Args(DBUS_TYPE_INT32, &a) || !call.Begin()) return false;
  if (!std::strcmp(m, "GetLink")) {
    if (a < 0 || a >= int(spans.size())) return AppendReference(call.c, &call.out, NoObject());
    // A link's item number is its position in the spans, the same number PutProperty uses to look
    // up StartIndex and EndIndex.
    return AppendReference(call.c, &call.out, Node{Node::Kind::Item, n.window, a, {}});
  }
  if (!std::strcmp(m, "GetLinkIndex")) {
    for (size_t i = 0; i < spans.size(); ++i)
      if (a >= spans[i].first && a < spans[i].second) return PutInt(&call.out, int(i));
    return PutInt(&call.out, -1);
  }
  return false;
}

// A link of the help page is its own one anchor; it leads to a topic, which has no address.
bool Hyperlink(Call& call, const char* m) {
  if (!std::strcmp(m, "IsValid")) return call.Begin() && PutBool(&call.out, true);
  dbus_int32_t a = 0;
  if (!call.Args(DBUS_TYPE_INT32, &a) || !call.Begin()) return false;
  // Anchor 0 is the link object itself, which agrees with the NAnchors property of 1; any other
  // index gives the null reference.
  if (!std::strcmp(m, "GetObject")) return AppendReference(call.c, &call.out, a == 0 ? call.node : NoObject());
  if (!std::strcmp(m, "GetURI")) return PutRaw(&call.out, "");
  return false;
}

// Asks the node itself, so a call is refused when this object does not offer the interface, even
// though a handler for it exists.
bool HasInterface(const Node& n, const char* interface) {
  for (const std::string& name : InterfacesOf(n))
    if (name == interface) return true;
  return false;
}

// Returns HANDLED even when no error message could be created, because the call has been dealt
// with; otherwise libdbus would go on and send an error of its own. The connection keeps its own
// reference to a queued message, so ours is dropped at once.
DBusHandlerResult Refuse(DBusConnection* c, DBusMessage* message, const char* error, const char* text) {
  DBusMessage* reply = dbus_message_new_error(message, error, text);
  if (reply) {
    dbus_connection_send(c, reply, nullptr);
    dbus_message_unref(reply);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace

void SetDesktop(const std::string& busName, const std::string& path) {
  desktopName = busName;
  desktopPath = path;
}

std::string ObjectPath(const Node& node) {
  // An item without a window is how "no object" is expressed, and it must become the agreed null
  // path: a client would take any path under the root for a real object.
  if (node.kind == Node::Kind::Item && !node.window) return kNullPath;  // "no object"
  // HandleCall undoes this by cutting off the root and the slash and giving the rest to
  // NodeFromPath, so the two must change together.
  return std::string(kObjectRoot) + "/" + PathOf(node);
}

bool AppendReference(DBusConnection* c, DBusMessageIter* iter, const Node& node) {
  DBusMessageIter s;
  // References carry this connection's unique name so that clients send their next call back here.
  // The name exists only once the connection has registered with the bus, so `c` must be
  // registered by then.
  const char* name = dbus_bus_get_unique_name(c);
  const std::string path = ObjectPath(node);
  const char* p = path.c_str();
  return dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &s) &&
         dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &name) &&
         dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p) &&
         dbus_message_iter_close_container(iter, &s);
}

bool AppendDesktopReference(DBusMessageIter* iter) {
  DBusMessageIter s;
  const char* name = desktopName.c_str();
  const char* p = desktopPath.c_str();
  return dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &s) &&
         dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &name) &&
         dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p) &&
         dbus_message_iter_close_container(iter, &s);
}

bool AppendString(DBusMessageIter* iter, const std::string& text1252) {
  return PutRaw(iter, platform::display::Cp1252ToUtf8(text1252));
}

DBusHandlerResult HandleCall(DBusConnection* c, DBusMessage* message) {
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* path = dbus_message_get_path(message);
  const char* interface = dbus_message_get_interface(message);
  const char* member = dbus_message_get_member(message);
  // Anything not meant for these objects is passed back to libdbus, which tries other handlers and
  // finally answers an unhandled method call with an error itself.
  if (!path || !member) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  if (!std::strcmp(path, kCachePath)) {
    // No cache: a client asks each object, which always answers as the window is now.
    DBusMessage* reply = dbus_message_new_method_return(message);
    if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    DBusMessageIter out, array;
    dbus_message_iter_init_append(reply, &out);
    // Even an empty array must state its full element type, or the client could not match the
    // reply to the signature it expects.
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", &array);
    dbus_message_iter_close_container(&out, &array);
    dbus_connection_send(c, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  const size_t prefix = std::strlen(kObjectRoot);
  // The slash test keeps out paths that merely begin with the same letters as the root. Reading
  // path[prefix] is within bounds because the first `prefix` characters matched, so at worst it is
  // the terminating zero.
  if (std::strncmp(path, kObjectRoot, prefix) || path[prefix] != '/') return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  Call call{c, message, Node{}};
  // A client may still hold the path of a window that has since closed, so failing here is
  // ordinary and gets its own error, distinct from an unknown method.
  if (!NodeFromPath(path + prefix + 1, call.node))
    return Refuse(c, message, DBUS_ERROR_UNKNOWN_OBJECT, "the object is gone");
  // D-Bus lets a caller leave the interface out; such a call is treated as one to Accessible.
  const std::string i = interface ? interface : "";
  bool answered = false;
  // Properties and Accessible come before the HasInterface test, so they are reached for every
  // node; the remaining handlers run only for nodes that list the interface.
  if (i == kProperties) answered = Properties(call, member);
  else if (i == kAccessible || i.empty()) answered = Accessible(call, member);
  else if (!HasInterface(call.node, i.c_str())) answered = false;
  else if (i == kApplication) answered = Application(call, member);
  else if (i == kComponent) answered = Component(call, member);
  else if (i == kAction) answered = Action(call, member);
  else if (i == kText) answered = Text(call, member);
  else if (i == kEditableText) answered = EditableText(call, member);
  else if (i == kSelection) answered = Selection(call, member);
  else if (i == kHypertext) answered = Hypertext(call, member);
  else if (i == kHyperlink) answered = Hyperlink(call, member);
  if (!answered) {
    // The reply may be half filled, with containers still open, so it is thrown away and never
    // sent. Wrong arguments and a failed append end here as well, and the client sees the same
    // error for them.
    if (call.reply) dbus_message_unref(call.reply);
    return Refuse(c, message, DBUS_ERROR_UNKNOWN_METHOD, "no such method here");
  }
  // `reply` cannot be null here, because a handler returns true only after its Begin has
  // succeeded. A new handler must keep to that.
  dbus_connection_send(c, call.reply, nullptr);
  dbus_message_unref(call.reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace platform::access
