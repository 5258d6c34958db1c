#!/usr/bin/python3
"""Walks the accessible tree of a running lumidesk the way a screen reader sees it.

Drives the program through its accessible actions: the main window, then Options, the contact
book and the mass-fax list opened from it and closed again, then a send that opens the Fax
sending window. In every window each focusable object must have a name and a role one can
operate; a failing object is printed with window, role and path. Exit status 0 when nothing
failed, 1 otherwise, 2 when a window did not come."""

import sys
import time

import pyatspi
from gi.repository import GLib

DEADLINE_S = 60  # the longest wait for any one window or control; the waits end on their event
POLL_S = 0.05

# Roles a focusable object may have: things one operates. A focusable label, panel or filler
# means a control that says what it looks like, not what it is.
OPERABLE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LINK,
    pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM,
}
# Inside a table or list the rows and cells are the data the user typed; their own texts name
# them, and an empty cell is read as blank.
DATA = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TREE_ITEM,
        pyatspi.ROLE_TABLE_ROW, pyatspi.ROLE_TABLE_COLUMN_HEADER, pyatspi.ROLE_TABLE_ROW_HEADER}

failures = []
announced = []  # status lines read out: the texts their name changes brought


def heard(event):
    try:
        if event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
            announced.append(event.source.name)
    except Exception:  # the source went away meanwhile
        pass


def pump():
    """Delivers the events that have come in."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, find):
    end = time.monotonic() + DEADLINE_S
    while time.monotonic() < end:
        try:
            found = find()
        except Exception:  # the tree changes while it is read; read it again
            found = None
        if found:
            return found
        pump()
        time.sleep(POLL_S)
    report()
    print(f"FAILED: {what} did not come within {DEADLINE_S} s")
    app = application()
    for w in (app if app is not None else []):
        if w is not None:
            texts = [o.name for o, _ in descendants(w) if o.getRole() == pyatspi.ROLE_LABEL]
            print(f"open: {w.getRoleName()} {w.name!r}: {texts}")
    sys.exit(2)


def report():
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(failures)} unnamed or wrongly typed controls")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower() == "lumidesk":
            return app
    return None


def window(title, landmark=None):
    """The visible window with that title; with a landmark, only once that push button is in it,
    so that the window's controls have all been told to the registry."""
    app = application()
    if app is None:
        return None
    for w in app:
        if w is not None and w.name == title and w.getState().contains(pyatspi.STATE_VISIBLE):
            if landmark is None or control(w, pyatspi.ROLE_PUSH_BUTTON, landmark):
                return w
    return None


def ident(obj):
    """The control's id, where the toolkit tells it."""
    try:
        found = obj.get_accessible_id()
    except Exception:
        found = None
    return f" #{found}" if found else ""


def descendants(obj, path=()):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None:
            continue
        here = path + (f"{child.getRoleName()}[{i}]{ident(child)}",)
        yield child, here
        if child.getRole() not in DATA:
            yield from descendants(child, here)


def walk(title, win):
    """Walks again when the tree changed under the walk (an object gone while it was read)."""
    end = time.monotonic() + DEADLINE_S
    while True:
        try:
            return walk_once(title, win)
        except Exception as error:
            if time.monotonic() > end:
                raise
            print(f"{title}: the tree changed while it was walked ({error}); walking again")
            pump()
            time.sleep(POLL_S)


def walk_once(title, win):
    found = []
    seen = 0
    for obj, path in descendants(win):
        states = obj.getState()
        if not (states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_VISIBLE)):
            continue
        role = obj.getRole()
        if role in DATA:
            continue
        seen += 1
        where = f"{title}: {obj.getRoleName()} at {'/'.join(path)}"
        if not obj.name.strip():
            found.append(f"{where} has no name")
        if role not in OPERABLE:
            found.append(f"{where} ({obj.name!r}) is focusable but not a control")
    failures.extend(found)
    print(f"{title}: {seen} focusable objects walked")


def control(win, role, name):
    for obj, _ in descendants(win):
        if obj.getRole() == role and obj.name == name:
            return obj
    return None


def press(win, role, name):
    obj = wait_for(f"{name} in {win.name}", lambda: control(win, role, name))
    action = obj.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "Toggle", "toggle", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def gone(title):
    wait_for(f"{title} closed", lambda: window(title) is None)


def main():
    texts = dict(arg.split("=", 1) for arg in sys.argv[1:])
    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
    main_title = texts["main"]
    win = wait_for(f"window {main_title}", lambda: window(main_title, texts["send"]))
    walk(main_title, win)

    for opener, title, closer in (
        (texts["options"], texts["options_title"], texts["ok"]),
        (texts["contacts"], texts["contacts_title"], texts["close"]),
    ):
        press(win, pyatspi.ROLE_PUSH_BUTTON, opener)
        child = wait_for(f"window {title}", lambda: window(title, closer))
        walk(title, child)
        press(child, pyatspi.ROLE_PUSH_BUTTON, closer)
        gone(title)

    # The mass-fax list opens from its button once "Mass fax" is ticked.
    press(win, pyatspi.ROLE_CHECK_BOX, texts["mass_fax"])
    button = wait_for(
        "mass-fax list button enabled",
        lambda: (lambda b: b if b and b.getState().contains(pyatspi.STATE_ENABLED) else None)(
            control(win, pyatspi.ROLE_PUSH_BUTTON, texts["mass_fax_list"])))
    press(win, pyatspi.ROLE_PUSH_BUTTON, texts["mass_fax_list"])
    title = texts["mass_fax_title"]
    child = wait_for(f"window {title}", lambda: window(title, texts["close"]))
    walk(title, child)
    press(child, pyatspi.ROLE_PUSH_BUTTON, texts["close"])
    gone(title)
    press(win, pyatspi.ROLE_CHECK_BOX, texts["mass_fax"])
    del button

    # A send: the number typed into the first number field. Its window's status line must be read
    # out as it changes.
    field = wait_for("first number field",
                     lambda: control(win, pyatspi.ROLE_TEXT, texts["number_field"]))
    field.queryEditableText().setTextContents(texts["number"])
    press(win, pyatspi.ROLE_PUSH_BUTTON, texts["send"])
    title = texts["sending_title"]
    child = wait_for(f"window {title}", lambda: window(title, texts["ok"]))
    walk(title, child)
    close = wait_for(
        "OK of the finished send",
        lambda: (lambda b: b if b and b.getState().contains(pyatspi.STATE_ENABLED) else None)(
            control(child, pyatspi.ROLE_PUSH_BUTTON, texts["ok"])))
    # The last changes may still be on their way over the bus: wait for them a while.
    end = time.monotonic() + DEADLINE_S
    while not announced and time.monotonic() < end:
        pump()
        time.sleep(POLL_S)
    print(f"{title}: {len(announced)} changes of status lines told")
    if not announced:
        failures.append(f"{title}: no status line was read out during the send")
    close.queryAction().doAction(0)
    gone(title)

    report()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
