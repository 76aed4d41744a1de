"""The Nicknames Manager and the Filters Manager in the real program, opened from the command
palette and read through AT-SPI: their controls' names, the suggested name of a boost row's
author, and the Home rows changing as soon as each window closes. Runs inside tests/run_gui.sh."""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (HOME_ROWS, check, exit_program, find, focus_window, key, signed_in,
                           start, summary, type_text, wait_for, wait_rows, walk)


def names(node, role):
    return [n.name for n in walk(node) if n.getRole() == role]


def open_command(pid, label, title):
    key("ctrl+shift+c")
    wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "Commands"), "Commands dialog")
    type_text(label)
    key("Return")
    return wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, title), title)


def focused(node):
    return node is not None and node.getState().contains(pyatspi.STATE_FOCUSED)


def wait_focus(node, what):
    try:
        wait_for(lambda: focused(node), what, 10)
    except AssertionError:
        check(False, what)


def check_nicknames(pid):
    dialog = open_command(pid, "Nicknames Manager", "Nicknames Manager")
    nicknames = find(pid, pyatspi.ROLE_LIST, "Nicknames")
    check(nicknames is not None, "a list named Nicknames")
    check(names(dialog, pyatspi.ROLE_PUSH_BUTTON) == ["New", "Edit", "Delete", "Close"],
          "manager buttons, got %r" % names(dialog, pyatspi.ROLE_PUSH_BUTTON))
    wait_focus(nicknames, "the list has the focus when the window opens")
    key("alt+n")
    edit = wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "New Nickname"), "New Nickname")
    fields = [n for n in walk(edit) if n.getRole() == pyatspi.ROLE_TEXT]
    check([f.name for f in fields] == ["Name or username", "Say instead"],
          "edit fields, got %r" % [f.name for f in fields])
    if fields:
        text = fields[0].queryText().getText(0, -1)
        check(text == "Amy Example", "the boosted post's author is suggested, got %r" % text)
        wait_focus(fields[0], "the first field has the focus")
    key("alt+s")
    if len(fields) > 1:
        wait_focus(fields[1], "Alt+S moves to Say instead")
    type_text("Countess")
    key("Return")
    wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "New Nickname") is None, "edit closed")
    rows = wait_for(lambda: [n.name for n in walk(nicknames) if n.getRole() == pyatspi.ROLE_TABLE_CELL]
                    or None, "nickname row")
    check(rows == ["Amy Example becomes Countess"], "nickname rows, got %r" % rows)
    key("Escape")
    renamed = [row.replace("Amy Example", "Countess") for row in HOME_ROWS]
    wait_rows(pid, renamed, "Home rows with the nickname")
    return renamed


def check_filters(pid, rows_before):
    dialog = open_command(pid, "Filters Manager", "Filters Manager")
    check(names(dialog, pyatspi.ROLE_PAGE_TAB) == ["FerrowSocial", "Server"],
          "notebook pages, got %r" % names(dialog, pyatspi.ROLE_PAGE_TAB))
    local = find(pid, pyatspi.ROLE_LIST, "FerrowSocial filters")
    check(local is not None, "a list named FerrowSocial filters")
    check(find(pid, pyatspi.ROLE_LIST, "Server keyword filters", showing_only=False) is not None,
          "a list named Server keyword filters")
    wait_focus(local, "the local list has the focus when the window opens")
    key("alt+n")
    edit = wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "New FerrowSocial Filter"),
                    "New FerrowSocial Filter")
    fields = [n for n in walk(edit) if n.getRole() == pyatspi.ROLE_TEXT]
    check([f.name for f in fields] == ["Filter name", "Contains text"],
          "filter fields, got %r" % [f.name for f in fields])
    if fields:
        wait_focus(fields[0], "the name field has the focus")
    boxes = names(edit, pyatspi.ROLE_CHECK_BOX)
    check(boxes[:3] == ["Enabled", "Original posts", "Replies to others"] and len(boxes) == 11,
          "filter check boxes, got %r" % boxes)
    type_text("Boosts")
    key("alt+b")
    key("alt+o")  # Return would toggle the focused check box again
    wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "New FerrowSocial Filter") is None,
             "filter edit closed")
    rows = wait_for(lambda: [n.name for n in walk(local) if n.getRole() == pyatspi.ROLE_TABLE_CELL]
                    or None, "filter row")
    check(rows == ["Boosts, enabled"], "filter rows, got %r" % rows)
    key("Escape")
    wait_rows(pid, [row for row in rows_before if "boosted" not in row], "Home rows without boosts")


def main(exe):
    with signed_in(exe, "ferrow-managers-") as run:
        app = start(run.program, run.env)
        posts = wait_rows(app.pid, HOME_ROWS, "Home rows")
        if posts is not None:
            focus_window(app.pid)
            posts.queryComponent().grabFocus()
            wait_for(lambda: focused(posts), "Posts focused")
            key("Down", "Down")  # the boost row
            renamed = check_nicknames(app.pid)
            check_filters(app.pid, renamed)
        exit_program(app, "Exit after the managers")
    return summary()

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
