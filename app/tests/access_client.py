#!/usr/bin/python3
# An AT-SPI client for the accessibility test, as a screen reader sees the program: it reads
# one command a line from standard input and answers on standard output, each command
# ending with "ok COMMAND" or "error COMMAND: REASON". Objects are found by role and name
# anywhere in the application "TavenNote" (the first showing one wins).
#
#   app                          waits until the application is on the desktop with a window
#   tree                         the application's showing windows, one object a line:
#                                  DEPTH ROLE "NAME" STATE,STATE,...
#   do ROLE|NAME|ACTION          performs the named action
#   settext ROLE|NAME|TEXT       replaces the text (EditableText)
#   insert ROLE|NAME|TEXT        inserts at the caret
#   text ROLE|NAME               text "TEXT" caret N
#   select ROLE|NAME|ROW         selects a row through the Selection interface
#   rows ROLE|NAME               row INDEX "NAME" selected|-
#   relations ROLE|NAME          relation TYPE ROLE "NAME", a line a target
#   links ROLE|NAME              the Hypertext's links, a line each:
#                                  link INDEX "TEXT FROM START TO END" at INDEX-AT-START ROLE "NAME"
#   expect EVENT|ROLE|NAME       waits (10 s) for the event from that object (NAME* for a
#                                name that starts so); prints the events up to it:
#                                  event TYPE ROLE "NAME" DETAIL1
#   quiet MS                     the events of the next MS milliseconds, printed
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = [
    "object:state-changed:focused",
    "object:state-changed:checked",
    "object:state-changed:selected",
    "object:state-changed:enabled",
    "object:selection-changed",
    "object:text-changed:insert",
    "object:text-changed:delete",
    "object:text-caret-moved",
    "object:property-change:accessible-name",
    "object:children-changed",
    "object:announcement",
    "document:load-complete",
    "window:create",
    "window:activate",
    "window:deactivate",
    "focus:",
]

seen = []


def describe(obj):
    try:
        return '%s "%s"' % (obj.get_role_name(), obj.get_name() or "")
    except GLib.Error:
        return 'gone ""'


def matches(obj, role, name):
    """NAME ending in * matches names that start with what is before it."""
    try:
        actual = obj.get_name() or ""
        if obj.get_role_name() != role:
            return False
    except GLib.Error:
        return False
    return actual.startswith(name[:-1]) if name.endswith("*") else actual == name


def on_event(event):
    text = event.type
    if event.type.startswith("object:announcement"):
        text += ' "%s"' % (event.any_data or "")
    elif event.type.startswith("object:text-changed"):
        text += ' "%s"' % (event.any_data or "")
    seen.append((event.type, event.source, "event %s %s %d" % (text, describe(event.source), event.detail1)))


listener = Atspi.EventListener.new(on_event)
for kind in EVENTS:
    listener.register(kind)


def pump(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "TavenNote":
            return app
    return None


def has_showing_window(app):
    if app is None:
        return False
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None and showing(window):
            return True
    return False


def showing(obj):
    return obj.get_state_set().contains(Atspi.StateType.SHOWING)


def walk(obj, depth=0):
    yield depth, obj
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find(role, name):
    app = application()
    if app is None:
        raise LookupError("no application")
    for _, obj in walk(app):
        if obj.get_role_name() == role and (obj.get_name() or "") == name and showing(obj):
            return obj
    raise LookupError('no showing %s "%s"' % (role, name))


def states(obj):
    names = [Atspi.StateType(s).value_nick for s in obj.get_state_set().get_states()]
    return ",".join(sorted(n.replace("-", " ") for n in names))


def command(line):
    word, _, rest = line.partition(" ")
    args = rest.split("|")
    if word == "app":
        end = time.monotonic() + 10
        while not has_showing_window(application()):
            if time.monotonic() > end:
                raise LookupError("no application TavenNote with a window on the desktop")
            pump(0.1)
    elif word == "tree":
        app = application()
        for i in range(app.get_child_count()):
            window = app.get_child_at_index(i)
            if window is None or not showing(window):
                continue
            for depth, obj in walk(window):
                print('%d %s "%s" %s' % (depth, obj.get_role_name(), obj.get_name() or "", states(obj)))
    elif word == "do":
        obj = find(args[0], args[1])
        for i in range(Atspi.Action.get_n_actions(obj)):
            if Atspi.Action.get_action_name(obj, i) == args[2]:
                if not Atspi.Action.do_action(obj, i):
                    raise RuntimeError("the action was refused")
                return
        raise LookupError("no action " + args[2])
    elif word == "settext":
        if not Atspi.EditableText.set_text_contents(find(args[0], args[1]), args[2]):
            raise RuntimeError("the text was refused")
    elif word == "insert":
        obj = find(args[0], args[1])
        caret = Atspi.Text.get_caret_offset(obj)
        if not Atspi.EditableText.insert_text(obj, caret, args[2], len(args[2])):
            raise RuntimeError("the text was refused")
    elif word == "text":
        obj = find(args[0], args[1])
        print('text "%s" caret %d' % (Atspi.Text.get_text(obj, 0, -1), Atspi.Text.get_caret_offset(obj)))
    elif word == "select":
        if not Atspi.Selection.select_child(find(args[0], args[1]), int(args[2])):
            raise RuntimeError("the selection was refused")
    elif word == "rows":
        obj = find(args[0], args[1])
        for i in range(obj.get_child_count()):
            row = obj.get_child_at_index(i)
            selected = row.get_state_set().contains(Atspi.StateType.SELECTED)
            print('row %d "%s" %s' % (i, row.get_name(), "selected" if selected else "-"))
    elif word == "relations":
        for relation in find(args[0], args[1]).get_relation_set():
            kind = relation.get_relation_type().value_nick.replace("-", " ")
            for i in range(relation.get_n_targets()):
                print("relation %s %s" % (kind, describe(relation.get_target(i))))
    elif word == "links":
        obj = find(args[0], args[1])
        count = Atspi.Hypertext.get_n_links(obj)
        for i in range(count):
            link = Atspi.Hypertext.get_link(obj, i)
            # libatspi hands back the object already known at that path; its Hyperlink is asked for.
            if not isinstance(link, Atspi.Hyperlink):
                link = link.get_hyperlink()
            start, end = link.get_start_index(), link.get_end_index()
            print('link %d "%s" at %d %s' % (i, Atspi.Text.get_text(obj, start, end),
                                             Atspi.Hypertext.get_link_index(obj, start), describe(link.get_object(0))))
    elif word == "expect":
        end = time.monotonic() + 10
        while True:
            while seen:
                kind, source, text = seen.pop(0)
                print(text)
                if kind.startswith(args[0]) and matches(source, args[1], args[2]):
                    return
            if time.monotonic() > end:
                raise LookupError("no such event")
            pump(0.05)
    elif word == "quiet":
        pump(int(args[0]) / 1000)
        while seen:
            print(seen.pop(0)[2])
    else:
        raise LookupError("unknown command")


def main():
    for raw in sys.stdin:
        line = raw.strip()
        if not line:
            continue
        try:
            command(line)
            print("ok " + line)
        except Exception as error:  # every failure is an answer; the test goes on
            print("error %s: %s" % (line, error))
        sys.stdout.flush()


main()
