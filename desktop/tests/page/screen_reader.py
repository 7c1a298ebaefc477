#!/usr/bin/python3
"""Reads and drives what the shell's window shows through the accessibility bus, as a screen reader would.

    screen_reader.py [--timeout S] APP COMMAND [ARGS...]

APP is the accessible name of the application. Elements are found among the showing ones by their role
(the AT-SPI role name: "push button", "entry", "link", "heading", "menu item", ...; "*" for any) and their
accessible name; a name that starts with "~" matches names that contain the rest. Every command waits up to
--timeout seconds (default 20) for its element and exits 1 when it does not come.

    wait ROLE NAME [STATE]      the element shows (and has that AT-SPI state: "focused", "checked", ...)
    gone ROLE NAME              no showing element matches any more
    text ROLE NAME              prints the element's text (its text interface, else its name)
    text-font ROLE NAME         prints "WIDTH<TAB>TEXT<TAB>FAMILY<TAB>SIZE<TAB>WEIGHT": how many pixels wide the
                                element's text is drawn on screen (from its first to its last visible
                                character; icons and spaces at either end left out), that text, and the font
                                the engine reports for it (its family, size and weight text attributes)
    shot ROLE NAME FILE         saves what the screen shows in the element's box as a PNG file
    text-is ROLE NAME TEXT      the element's text comes to be TEXT (else prints what it is)
    press ROLE NAME             performs the element's press (or click) action
    focus ROLE NAME             gives the element the keyboard focus
    find-text TEXT              some showing element's text or name contains TEXT; prints that text
    items ROLE NAME ITEM        prints one line "NAME<TAB>TEXT" for each showing ITEM-role element inside
                                the element, in order: its name, then the texts inside it joined by spaces
    watch-dialogs LOG           runs until ended: each script dialog the window opens (alert, confirm,
                                prompt) adds one line "KIND<TAB>MESSAGE" to LOG as soon as it shows
    focused                     prints the role and name of the element that has the keyboard focus
    dump [states]               prints the showing tree (role, name, text), to look around

A script dialog is a window of its own, not a child of the main window's tree, but the toolkit announces the
focus its buttons and entry take; the watcher finds the dialog from there.
"""

import argparse
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The per-interface getters are marked deprecated in favour of casts that Python does not have.
warnings.filterwarnings("ignore", category=DeprecationWarning)


def role_name(node):
    try:
        return node.get_role_name()
    except GLib.Error:  # an element that went away, or a process that does not answer
        return ""


def name_of(node):
    try:
        return node.get_name() or ""
    except GLib.Error:
        return ""


def text_of(node):
    try:
        text = node.get_text_iface()
        if text is not None:
            return text.get_text(0, text.get_character_count())
    except GLib.Error:
        pass
    return ""


def text_extent(node):
    """(width in pixels, text, font attributes) of the element's drawn text without icons or spaces at its ends, or None."""
    try:
        text = node.get_text_iface()
        if text is None:
            return None
        whole = text.get_text(0, text.get_character_count())
        # An embedded object (an icon) stands in the text as U+FFFC.
        visible = [i for i, c in enumerate(whole) if not c.isspace() and c != "\ufffc"]
        if not visible:
            return None
        first, last = visible[0], visible[-1] + 1
        rect = text.get_range_extents(first, last, Atspi.CoordType.WINDOW)
        attributes = text.get_default_attributes() or {}
        font = [attributes.get(key, "") for key in ("family-name", "size", "weight")]
        return rect.width, whole[first:last], font
    except GLib.Error:
        return None


def states_of(node):
    try:
        return node.get_state_set()
    except GLib.Error:
        return None


def showing(node):
    states = states_of(node)
    return states is not None and states.contains(Atspi.StateType.SHOWING) and not states.contains(Atspi.StateType.DEFUNCT)


def children(node):
    try:
        count = node.get_child_count()
    except GLib.Error:
        return []
    out = []
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            child = None
        if child is not None:
            out.append(child)
    return out


def applications(app_name):
    return [a for a in children(Atspi.get_desktop(0)) if name_of(a) == app_name]


def walk(node, depth=0):
    """Every element below node (node included), depth first, with its depth. Nothing is pruned for not
    showing: the containers that hold the web view's tree do not say they show although their contents do."""
    yield node, depth
    for child in children(node):
        states = states_of(child)
        if states is None or states.contains(Atspi.StateType.DEFUNCT):
            continue
        yield from walk(child, depth + 1)


def matches(node, role, name):
    if role != "*" and role_name(node) != role:
        return False
    if name.startswith("~"):
        return name[1:] in name_of(node)
    return name_of(node) == name


def find(app_name, role, name, state=None):
    for app in applications(app_name):
        for node, _ in walk(app):
            if matches(node, role, name) and showing(node) and has_state(node, state):
                return node
    return None


def has_state(node, nick):
    if nick is None:
        return True
    states = states_of(node)
    return states is not None and any(s.value_nick == nick for s in states.get_states())


def until(timeout, probe):
    deadline = time.monotonic() + timeout
    while True:
        found = probe()
        if found is not None:
            return found
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.25)


def no_reply(error):
    return "Did not receive a reply" in str(error)


def press(node):
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        print(f"{role_name(node)} \"{name_of(node)}\" has no action", file=sys.stderr)
        return False
    names = [action.get_action_name(i) for i in range(action.get_n_actions())]
    index = next((names.index(n) for n in ("press", "click", "activate", "jump") if n in names), 0)
    try:
        return action.do_action(index)
    except GLib.Error as error:
        # A press that opens a script dialog is answered only once the dialog is: the page's process waits
        # in it. The press was delivered; the dialog is the caller's next business.
        if no_reply(error):
            return True
        raise


def inside_page(node):
    """Whether node lies in the web view's document (the page's own dialogs and alerts do)."""
    for _ in range(40):
        try:
            node = node.get_parent()
        except GLib.Error:
            return False
        if node is None:
            return False
        if role_name(node) in ("document web", "document frame"):
            return True
    return False


def dialog_of(node):
    """The engine's script dialog (an alert or a dialog window) that holds node, or None. The page's own
    dialogs are elements of its document and are not script dialogs."""
    for _ in range(12):
        if role_name(node) in ("alert", "dialog"):
            return None if inside_page(node) else node
        try:
            node = node.get_parent()
        except GLib.Error:
            return None
        if node is None:
            return None
    return None


def describe_dialog(dialog):
    """KIND and MESSAGE of a script dialog: a prompt has an entry, a confirm a Cancel button, an alert only OK."""
    labels, entry, cancel = [], False, False
    for node, _ in walk(dialog):
        role = role_name(node)
        if role == "label":
            labels.append(text_of(node) or name_of(node))
        elif role in ("text", "entry"):
            entry = True
        elif role == "push button" and name_of(node).replace("_", "") == "Cancel":
            cancel = True
    kind = "prompt" if entry else "confirm" if cancel else "alert"
    labels = [" ".join(label.split()) for label in labels if label.strip()]
    return kind, labels[-1] if labels else ""


def watch_dialogs(app_name, log_path):
    # The accessible objects are cached per element, so a dialog seen again (focus moving between its
    # buttons) is the same object.
    seen = []

    def on_focus(event):
        if not event.detail1:
            return
        source = event.source
        try:
            if source.get_application() is None or name_of(source.get_application()) != app_name:
                return
        except GLib.Error:
            return
        dialog = dialog_of(source)
        if dialog is None:
            return
        if any(dialog == known for known in seen):
            return
        seen.append(dialog)
        kind, message = describe_dialog(dialog)
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(f"{kind}\t{message}\n")

    listener = Atspi.EventListener.new(on_focus)
    listener.register("object:state-changed:focused")
    Atspi.event_main()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=20)
    parser.add_argument("app")
    parser.add_argument("command")
    parser.add_argument("args", nargs="*")
    options = parser.parse_args()
    app, command, args = options.app, options.command, options.args

    if command == "dump":
        with_states = bool(args)
        for application in applications(app):
            for node, depth in walk(application):
                if not with_states and depth > 1 and not showing(node):
                    continue
                text = text_of(node)
                line = "  " * depth + f"[{role_name(node)}] {name_of(node)!r}"
                if with_states:
                    states = states_of(node)
                    line += " " + ",".join(sorted(s.value_nick for s in states.get_states())) if states else " ?"
                if text and text != name_of(node):
                    line += f" text={text[:120]!r}"
                print(line)
        return 0

    if command == "focused":
        for application in applications(app):
            for node, _ in walk(application):
                if has_state(node, "focused"):
                    try:
                        attributes = node.get_attributes() or {}
                    except GLib.Error:
                        attributes = {}
                    tag = attributes.get("tag", "")
                    print(f"[{role_name(node)}] {name_of(node)!r}" + (f" <{tag}>" if tag else ""))
        return 0

    if command == "watch-dialogs":
        watch_dialogs(app, args[0])
        return 0

    if command == "text-font":
        role, name = args
        seen = [None]

        def probe():
            node = find(app, role, name)
            seen[0] = text_extent(node) if node is not None else None
            return True if seen[0] is not None and seen[0][0] > 0 else None

        if until(options.timeout, probe) is None:
            print(f"no drawn text of {role} \"{name}\" within {options.timeout:g} s", file=sys.stderr)
            return 1
        width, drawn, font = seen[0]
        print("\t".join([str(width), drawn, *font]))
        return 0

    if command == "shot":
        role, name, path = args
        gi.require_version("Gdk", "3.0")
        from gi.repository import Gdk  # noqa: E402  (only this command needs the display's pixels)

        node = until(options.timeout, lambda: find(app, role, name))
        box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN) if node is not None else None
        if box is None or box.width <= 0 or box.height <= 0:
            print(f"no box of {role} \"{name}\" within {options.timeout:g} s", file=sys.stderr)
            return 1
        pixels = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), box.x, box.y, box.width, box.height)
        if pixels is None:
            print(f"could not read the screen under {role} \"{name}\"", file=sys.stderr)
            return 1
        pixels.savev(path, "png", [], [])
        return 0

    if command in ("wait", "text", "press", "focus"):
        role, name = args[0], args[1]
        state = args[2] if command == "wait" and len(args) > 2 else None
        node = until(options.timeout, lambda: find(app, role, name, state))
        if node is None:
            print(f"no {role} \"{name}\"{' ' + state if state else ''} within {options.timeout:g} s", file=sys.stderr)
            return 1
        if command == "text":
            print(text_of(node) or name_of(node))
        elif command == "press":
            if not press(node):
                print(f"{role} \"{name}\" refused its action", file=sys.stderr)
                return 1
        elif command == "focus":
            component = node.get_component_iface()
            if component is None or not component.grab_focus():
                print(f"{role} \"{name}\" took no focus", file=sys.stderr)
                return 1
        return 0

    if command == "text-is":
        role, name, wanted = args
        seen = [""]

        def probe():
            node = find(app, role, name)
            if node is None:
                return None
            seen[0] = text_of(node) or name_of(node)
            return True if seen[0] == wanted else None

        if until(options.timeout, probe) is None:
            print(f"{role} \"{name}\" holds \"{seen[0]}\", not \"{wanted}\"", file=sys.stderr)
            return 1
        return 0

    if command == "gone":
        role, name = args[0], args[1]
        if until(options.timeout, lambda: None if find(app, role, name) else True) is None:
            print(f"{role} \"{name}\" still shows after {options.timeout:g} s", file=sys.stderr)
            return 1
        return 0

    if command == "items":
        role, name, item_role = args
        node = until(options.timeout, lambda: find(app, role, name))
        if node is None:
            print(f"no {role} \"{name}\" within {options.timeout:g} s", file=sys.stderr)
            return 1
        for item, _ in walk(node):
            if item is node or role_name(item) != item_role or not showing(item):
                continue
            texts = [t for t in (text_of(inner) for inner, _ in walk(item)) if t.strip()]
            print(name_of(item) + "\t" + " ".join(" ".join(t.split()) for t in texts))
        return 0

    if command == "find-text":
        wanted = args[0]

        def probe():
            for application in applications(app):
                for node, _ in walk(application):
                    if not showing(node):
                        continue
                    for text in (text_of(node), name_of(node)):
                        if wanted in text:
                            return text
            return None

        text = until(options.timeout, probe)
        if text is None:
            print(f"no text \"{wanted}\" within {options.timeout:g} s", file=sys.stderr)
            return 1
        print(text)
        return 0

    print(f"unknown command {command}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
