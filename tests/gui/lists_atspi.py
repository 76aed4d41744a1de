"""The lists manager by its key in the real program: Ctrl+Shift+S opens "Lists Manager" over a
loopback stand-in for a Mastodon server, with the "Lists" list focused and its buttons named;
New List opens the editor with its named controls; Escape closes each window. Runs inside
tests/run_gui.sh."""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# Session and named live in atspi_support; they stay importable from here.
from atspi_support import (Session, check, exit_program, key, named, press,  # noqa: F401
                           summary, wait_for, walk)


def focused(dialog):
    return next((n for n in walk(dialog) if n.getState().contains(pyatspi.STATE_FOCUSED)), None)


def main(exe):
    Session.exe = exe
    with Session() as session:
        key("ctrl+shift+s")
        manager = session.dialog("Lists Manager")
        check(named(manager, pyatspi.ROLE_PUSH_BUTTON) ==
              ["New List", "Edit", "Delete", "Add Account", "Members", "Open Timeline", "Refresh",
               "Close"], "the manager's buttons in order: %r"
              % named(manager, pyatspi.ROLE_PUSH_BUTTON))
        lists = wait_for(lambda: next((n for n in walk(manager) if n.name == "Lists" and
                                       n.getRole() == pyatspi.ROLE_LIST), None), "Lists list")
        wait_for(lambda: lists.getState().contains(pyatspi.STATE_FOCUSED), "Lists focused")
        press(next(n for n in walk(manager) if n.name == "New List"))
        editor = session.dialog("New List")
        name = wait_for(lambda: next((n for n in walk(editor) if n.name == "Name of List" and
                                      n.getRole() == pyatspi.ROLE_TEXT), None), "name field")
        wait_for(lambda: name.getState().contains(pyatspi.STATE_FOCUSED), "name focused")
        check("Hide list members from home timeline" in named(editor, pyatspi.ROLE_CHECK_BOX),
              "the exclusive check box is named")
        check(any(n.name == "Show Replies to" for n in walk(editor)), "the policy choice is named")
        key("Escape")
        session.gone("New List")
        # Cancelling the editor brings the manager back; Escape closes it.
        manager = session.dialog("Lists Manager")
        key("Escape")
        session.gone("Lists Manager")
        exit_program(session.app, "Exit after the lists manager")
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
