"""Reads the open compose dialog of process <pid> through AT-SPI and checks that its controls
carry their captions as names (and the fields their tooltips as descriptions), as a screen
reader reads them. Exit code 0 when every check passed."""

import sys

import pyatspi

from atspi_support import check, failures, wait_for, walk, apps_of


def dialog_of(pid):
    for app in apps_of(pid):
        for node in walk(app):
            try:
                if node.getRole() == pyatspi.ROLE_DIALOG and node.name.startswith("New Post - "):
                    return node
            except Exception:
                continue
    return None


def main(pid):
    dialog = wait_for(lambda: dialog_of(pid), "compose dialog")
    check(dialog.name == "New Post - 0 of 500 characters", "title, got %r" % dialog.name)
    named = {}
    for node in walk(dialog):
        try:
            named.setdefault(node.getRole(), []).append((node.name, node.description))
        except Exception:
            continue
    names = lambda role: [name for name, _ in named.get(role, [])]
    for field in ["Post text", "Warning text", "Option text", "Media file", "Alternative text"]:
        check(field in names(pyatspi.ROLE_TEXT), "text field %r, got %r"
              % (field, names(pyatspi.ROLE_TEXT)))
    for box in ["Content warning", "Thread Mode", "Schedule post", "Poll",
                "Allow multiple selections", "Hide vote counts until poll closes"]:
        check(box in names(pyatspi.ROLE_CHECK_BOX), "check box %r, got %r"
              % (box, names(pyatspi.ROLE_CHECK_BOX)))
    combos = names(pyatspi.ROLE_COMBO_BOX)
    for combo in ["Post visibility", "Schedule date", "Schedule hour", "Schedule minute",
                  "AM or PM", "Poll duration"]:
        check(combo in combos, "combo box %r, got %r" % (combo, combos))
    check("Poll options" in names(pyatspi.ROLE_LIST), "list Poll options, got %r"
          % names(pyatspi.ROLE_LIST))
    described = dict(named.get(pyatspi.ROLE_TEXT, []))
    check(described.get("Post text") == "Post text", "text field tooltip, got %r"
          % described.get("Post text"))
    buttons = names(pyatspi.ROLE_PUSH_BUTTON)
    for button in ["Add Option", "Remove Option", "Browse", "Spell Check", "OK", "Cancel"]:
        check(button in buttons, "button %r, got %r" % (button, buttons))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1])))
