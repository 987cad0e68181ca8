// Events: at every idle turn the windows are compared with what the last turn saw, and what
// changed goes out as AT-SPI signals (new and closed windows, activation, names, states,
// texts, carets, list selections, the focus last). Comparing at idle needs no hook in the
// window system, and a burst of changes reaches the screen reader as where it ended.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "access_dbus.h"
#include "access_windows.h"
#include "windows.h"

namespace platform::access {
namespace {

// The four interface names the signals below are sent under; Emit takes one of them together with
// a member name.
constexpr char kObjectEvents[] = "org.a11y.atspi.Event.Object";
constexpr char kWindowEvents[] = "org.a11y.atspi.Event.Window";
constexpr char kFocusEvents[] = "org.a11y.atspi.Event.Focus";
constexpr char kDocumentEvents[] = "org.a11y.atspi.Event.Document";

// One window as Look found it on one turn. SendChanges keeps these by handle and compares them
// field by field with the next turn's, so a new kind of change needs a field here, a line in Look
// and a comparison there.
struct Seen {
  std::string name;
  StateSet states = 0;
  bool hasText = false;
  std::string text;
  int caret = 0;
  std::vector<int> rows;  // selected rows of a list
  HWND parent;
};

// What the last turn left behind for the next one to compare with. Until `started` is set there is
// nothing to compare, and `focus` has a meaning only while `hasFocus` is true.
struct Memory {
  bool started = false;
  std::map<WORD, Seen> windows;
  std::vector<HWND> topLevels;
  HWND active;
  Node focus;
  bool hasFocus = false;
};

Memory& Remembered() {
  static Memory memory;
  return memory;
}

enum class Any { Int, Text, Reference };

// One event: (detail, detail1, detail2, any_data, properties), the form every AT-SPI
// client reads.
void Emit(DBusConnection* c, const Node& source, const char* interface, const char* member,
          const std::string& detail, int detail1 = 0, int detail2 = 0, Any any = Any::Int,
          const std::string& text = "", const Node& reference = Node{}) {
  const std::string path = ObjectPath(source);
  DBusMessage* signal = dbus_message_new_signal(path.c_str(), interface, member);
  if (!signal) return;
  DBusMessageIter args, variant, properties;
  dbus_message_iter_init_append(signal, &args);
  const char* d = detail.c_str();
  const dbus_int32_t one = detail1, two = detail2;
  // An append can fail for lack of memory, so `ok` runs through the whole build and an unfinished
  // signal is dropped rather than sent. Appending takes the address of the value, hence the local
  // copies.
  bool ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &d) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &one) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &two);
  const char* signature = any == Any::Text ? "s" : any == Any::Reference ? "(so)" : "i";
  ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, signature, &variant);
  if (ok && any == Any::Text) ok = AppendString(&variant, text);
  if (ok && any == Any::Reference) ok = AppendReference(c, &variant, reference);
  if (ok && any == Any::Int) {
    // A variant cannot be empty, so an event without data carries the number 0.
    const dbus_int32_t zero = 0;
    ok = dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &zero);
  }
  // The properties come last and hold nothing, but the empty array must still be opened and closed
  // for the signature to be complete.
  ok = ok && dbus_message_iter_close_container(&args, &variant) &&
       dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &properties) &&
       dbus_message_iter_close_container(&args, &properties);
  // The connection takes its own reference when it queues the signal, so the unref below is right
  // whether or not it was sent.
  if (ok) dbus_connection_send(c, signal, nullptr);
  dbus_message_unref(signal);
}

Node WindowNode(HWND w) { return Node{Node::Kind::Window, w, -1, {}}; }

// The windows of the tree: every shown top-level window and everything inside it.
void Collect(HWND w, std::vector<HWND>& out) {
  // A window goes in before what is inside it. Hidden children go in too, so a control that is
  // shown or hidden is told as a state change rather than as added or removed.
  out.push_back(w);
  for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) Collect(c, out);
}

Seen Look(HWND w) {
  const Node n = WindowNode(w);
  Seen seen;
  seen.name = NameOf(n);
  seen.states = StatesOf(n);
  seen.hasText = HasText(n);
  if (seen.hasText) {
    seen.text = TextOf(n);
    seen.caret = CaretOf(n);
  }
  if (IsSelectable(n)) seen.rows = SelectedRows(w);
  // For a window that is not a child GetParent can answer with the owner, which is not its parent
  // in the tree.
  if (GetWindowLong(w, GWL_STYLE) & WS_CHILD) seen.parent = GetParent(w);
  return seen;
}

// Where the keyboard is for a screen reader: a list's current row rather than the list.
Node FocusNode() {
  Node menuItem;
  // An open menu takes the arrow keys while GetFocus still names the control under it, so the menu
  // has to be asked first.
  if (HighlightedMenuNode(menuItem)) return menuItem;
  const HWND focus = GetFocus();
  if (!focus) return NoObject();
  const Node list = WindowNode(focus);
  help::ViewerState page;
  if (HelpPageOf(focus, page) && page.focusedLink >= 0) return Node{Node::Kind::Item, focus, page.focusedLink, {}};
  if (IsSelectable(list)) {
    const std::vector<int> rows = SelectedRows(focus);
    // Of several selected rows the first in the list's answer stands for the focus; with none
    // selected the focus is on the list itself.
    if (!rows.empty()) return Node{Node::Kind::Item, focus, rows.front(), {}};
  }
  return list;
}

// Finds the one stretch that differs by skipping the equal start and the equal end. From "cat" to
// "cart" head is 2 and tail 1, so nothing is removed and "r" is inserted at 2. Two separate edits
// in one turn come out as one stretch reaching from the first to the last.
void SendTextChange(DBusConnection* c, const Node& n, const std::string& before, const std::string& after) {
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  // The tail may not reach back into the head. From "aa" to "aaa" head is already 2, so tail stays
  // 0 and one "a" is inserted at 2; without the limits the lengths below would wrap round.
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  const std::string removed = before.substr(head, before.size() - head - tail);
  const std::string added = after.substr(head, after.size() - head - tail);
  if (!removed.empty())
    Emit(c, n, kObjectEvents, "TextChanged", "delete", int(head), int(removed.size()), Any::Text, removed);
  if (!added.empty())
    Emit(c, n, kObjectEvents, "TextChanged", "insert", int(head), int(added.size()), Any::Text, added);
}

// Tells the states in the table that differ, with 1 for gained and 0 for lost. Focus is missing
// from the table because SendFocus reports it.
void SendStateChanges(DBusConnection* c, const Node& n, StateSet before, StateSet after) {
  static const std::pair<int, const char*> kTold[] = {
      {kStateChecked, "checked"}, {kStateEnabled, "enabled"},   {kStateSensitive, "sensitive"},
      {kStateVisible, "visible"}, {kStateShowing, "showing"},   {kStateActive, "active"},
      {kStateModal, "modal"},     {kStateSelected, "selected"},
  };
  for (const auto& [state, name] : kTold)
    if (Has(before, state) != Has(after, state))
      Emit(c, n, kObjectEvents, "StateChanged", name, Has(after, state) ? 1 : 0);
}

// With rows 1 and 3 before and 3 and 4 after, the list sends SelectionChanged, row 1 loses
// "selected", row 4 gains it and row 3 stays silent.
void SendRowChanges(DBusConnection* c, HWND list, const std::vector<int>& before, const std::vector<int>& after) {
  if (before == after) return;
  const Node n = WindowNode(list);
  Emit(c, n, kObjectEvents, "SelectionChanged", "");
  for (int row : before)
    if (std::find(after.begin(), after.end(), row) == after.end())
      Emit(c, Node{Node::Kind::Item, list, row, {}}, kObjectEvents, "StateChanged", "selected", 0);
  for (int row : after)
    if (std::find(before.begin(), before.end(), row) == before.end())
      Emit(c, Node{Node::Kind::Item, list, row, {}}, kObjectEvents, "StateChanged", "selected", 1);
}

void SendFocus(DBusConnection* c, Memory& m) {
  const Node now = FocusNode();
  const bool has = now.window != HWND();
  if (has == m.hasFocus && (!has || now == m.focus)) return;
  // The old holder may have closed since the last turn; a node that is gone gets no event.
  if (m.hasFocus && Exists(m.focus)) Emit(c, m.focus, kObjectEvents, "StateChanged", "focused", 0);
  if (has) {
    // The list or help page says which of its items is current before the item itself reports the
    // focus.
    if (now.kind == Node::Kind::Item)
      Emit(c, WindowNode(now.window), kObjectEvents, "ActiveDescendantChanged", "", 0, 0, Any::Reference, "", now);
    Emit(c, now, kObjectEvents, "StateChanged", "focused", 1);
    Emit(c, now, kFocusEvents, "Focus", "");
  }
  m.focus = now;
  m.hasFocus = has;
}

}  // namespace

// Clears `started` too, so the next SendChanges learns the windows afresh without sending
// anything.
void ForgetSeen() { Remembered() = Memory{}; }

void SendChanges(DBusConnection* c) {
  Memory& m = Remembered();
  RefreshTopLevels();
  const std::vector<HWND>& tops = TopLevels();
  std::vector<HWND> all;
  for (HWND w : tops) Collect(w, all);
  std::map<WORD, Seen> now;
  for (HWND w : all) now[WORD(w)] = Look(w);

  if (m.started) {
    const Node app{};
    // Closed and hidden windows first, then new ones, in the order they came.
    for (size_t i = 0; i < m.topLevels.size(); ++i) {
      // `i` is the place in last turn's list, since the window has none in the new one.
      const HWND w = m.topLevels[i];
      if (std::find(tops.begin(), tops.end(), w) != tops.end()) continue;
      Emit(c, app, kObjectEvents, "ChildrenChanged", "remove", int(i), 0, Any::Reference, "", WindowNode(w));
      Emit(c, WindowNode(w), kWindowEvents, "Destroy", "");
    }
    for (size_t i = 0; i < tops.size(); ++i) {
      const HWND w = tops[i];
      if (std::find(m.topLevels.begin(), m.topLevels.end(), w) != m.topLevels.end()) continue;
      Emit(c, app, kObjectEvents, "ChildrenChanged", "add", int(i), 0, Any::Reference, "", WindowNode(w));
      Emit(c, WindowNode(w), kWindowEvents, "Create", "");
    }
    // Controls gone from a window that is still there.
    for (const auto& [handle, old] : m.windows)
      if (!now.count(handle) && old.parent && now.count(WORD(old.parent)))
        Emit(c, WindowNode(old.parent), kObjectEvents, "ChildrenChanged", "remove", -1, 0, Any::Reference, "",
             WindowNode(HWND(handle)));
    for (const auto& [handle, seen] : now) {
      const HWND w = HWND(handle);
      const Node n = WindowNode(w);
      auto before = m.windows.find(handle);
      if (before == m.windows.end()) {
        // If the parent is new as well, the event for the outermost new window stands for this one
        // too.
        if (seen.parent && m.windows.count(WORD(seen.parent)))
          Emit(c, WindowNode(seen.parent), kObjectEvents, "ChildrenChanged", "add", IndexInParent(n), 0,
               Any::Reference, "", n);
        continue;
      }
      const Seen& old = before->second;
      if (old.name != seen.name)
        Emit(c, n, kObjectEvents, "PropertyChange", "accessible-name", 0, 0, Any::Text, seen.name);
      // The active bit is masked out because the comparison of active windows below reports it;
      // left in, it would be told twice.
      SendStateChanges(c, n, old.states & ~(StateSet(1) << kStateActive),
                       seen.states & ~(StateSet(1) << kStateActive));
      if (seen.hasText && old.text != seen.text) {
        SendTextChange(c, n, old.text, seen.text);
        // A help page shown in the pane: the reader starts it again from the top.
        if (RoleOf(n) == kRoleDocumentFrame) Emit(c, n, kDocumentEvents, "LoadComplete", "");
      }
      if (seen.hasText && old.caret != seen.caret)
        Emit(c, n, kObjectEvents, "TextCaretMoved", "", seen.caret);
      SendRowChanges(c, w, old.rows, seen.rows);
    }
    const HWND active = GetActiveWindow();
    if (active != m.active) {
      if (m.active && IsWindow(m.active)) {
        Emit(c, WindowNode(m.active), kObjectEvents, "StateChanged", "active", 0);
        Emit(c, WindowNode(m.active), kWindowEvents, "Deactivate", "");
      }
      if (active && now.count(WORD(active))) {
        Emit(c, WindowNode(active), kObjectEvents, "StateChanged", "active", 1);
        Emit(c, WindowNode(active), kWindowEvents, "Activate", "");
      }
    }
    m.active = active;
    SendFocus(c, m);
  } else {
    m.active = GetActiveWindow();
    m.focus = FocusNode();
    m.hasFocus = m.focus.window != HWND();
  }
  // The new picture of the windows replaces the old one here, after the comparisons have read
  // both.
  m.started = true;
  m.windows = std::move(now);
  m.topLevels = tops;
}

void SendAnnouncement(DBusConnection* c, const std::string& text) {
  HWND source = GetActiveWindow();
  // Without a shown active window the application itself speaks.
  const Node from = source && IsShownTopLevel(source) ? WindowNode(source) : Node{};
  // detail1: polite, after what is being said now.
  Emit(c, from, kObjectEvents, "Announcement", "", 1, 0, Any::Text, text);
}

}  // namespace platform::access
