"""Reads the open command palette of process <pid> through AT-SPI and checks its controls'
names, roles and focus. Exit code 0 when every check passed."""

import sys
import time

import pyatspi

from atspi_support import check, failures, find, wait_for, walk


def main(pid):
    dialog = wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "Commands"), "Commands dialog")
    labels = [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_LABEL]
    check(labels == ["Command", "Matching commands"], "palette labels, got %r" % labels)
    field = next((n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_TEXT), None)
    check(field is not None and field.name == "Command",
          "query field named Command, got %r" % (field and field.name))
    check(field is not None and field.description == "Command", "query field tooltip")
    matches = next((n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_LIST), None)
    check(matches is not None and matches.name == "Matching commands",
          "list named Matching commands, got %r" % (matches and matches.name))
    check(matches is not None and matches.description == "Matching commands", "list tooltip")
    rows = [n.name for n in walk(matches) if n.getRole() == pyatspi.ROLE_TABLE_CELL] if matches else []
    check(rows[:2] == ["New Post, Ctrl+N", "Reply, Ctrl+R"], "palette rows, got %r" % rows[:2])
    buttons = [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    check(buttons == ["OK", "Cancel"], "palette buttons, got %r" % buttons)
    if field is not None:
        try:
            wait_for(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), "focus", 5)
        except AssertionError:
            check(False, "the query field has the focus")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1])))
