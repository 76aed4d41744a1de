"""Reads the open Spell Check dialog of process <pid> through AT-SPI as a screen reader does:
the misspelled word in its named field and the suggestions in the named list, the first one
selected. Exit code 0 when every check passed."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import pyatspi  # noqa: E402

from atspi_support import check, failures, wait_for, walk, apps_of  # noqa: E402


def dialog_of(pid):
    for app in apps_of(pid):
        for node in walk(app):
            try:
                if node.getRole() == pyatspi.ROLE_DIALOG and node.name == "Spell Check":
                    return node
            except Exception:
                continue
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def named(dialog, role, name):
    for node in walk(dialog):
        try:
            if node.getRole() == role and node.name == name:
                return node
        except Exception:
            continue
    return None


def main(pid):
    dialog = wait_for(lambda: dialog_of(pid), "spell check dialog")
    word = wait_for(lambda: named(dialog, pyatspi.ROLE_TEXT, "Misspelled word"), "word field")
    check(text_of(word) == "helo", "misspelled word, got %r" % text_of(word))
    context = named(dialog, pyatspi.ROLE_TEXT, "Context")
    check(context is not None and "helo there" in text_of(context), "context field")
    replacement = named(dialog, pyatspi.ROLE_TEXT, "Replacement")
    suggestions = wait_for(lambda: named(dialog, pyatspi.ROLE_LIST, "Suggestions")
                           or named(dialog, pyatspi.ROLE_TABLE, "Suggestions")
                           or named(dialog, pyatspi.ROLE_TREE_TABLE, "Suggestions"),
                           "suggestions list")
    items = [n for n in walk(suggestions)
             if n is not suggestions and n.getRole() in (pyatspi.ROLE_LIST_ITEM,
                                                         pyatspi.ROLE_TABLE_CELL)]
    names = [n.name for n in items]
    check("hello" in names, "suggestion hello, got %r" % names)
    selected = [n.name for n in items if n.getState().contains(pyatspi.STATE_SELECTED)]
    check(bool(names) and selected[:1] == names[:1], "first suggestion selected, got %r" % selected)
    check(replacement is not None and bool(names) and text_of(replacement) == names[0],
          "replacement holds the first suggestion")
    buttons = [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    for button in ["Change", "Change All", "Ignore", "Ignore All", "Add", "Finish", "Cancel"]:
        check(button in buttons, "button %r, got %r" % (button, buttons))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1])))
