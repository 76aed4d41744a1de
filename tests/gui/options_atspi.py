"""The Options dialog in the real program, read through AT-SPI: Ctrl+comma opens it, its seven
pages and their controls carry their names, and a change confirmed with OK is in settings.json.
Runs inside tests/run_gui.sh."""

import json
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from atspi_support import (check, copy_program, exit_program, find, focus_window, key, press,
                           stand_in_reader, summary, wait_for, walk, work_folder)

PAGES = ["General", "Reading", "Timelines", "Columns", "Speech", "Sounds", "Shortcut keys"]

# Page -> (role, name) of controls that must be there by name.
CONTROLS = {
    "General": [(pyatspi.ROLE_TEXT, "Data location"), (pyatspi.ROLE_PUSH_BUTTON, "Browse"),
                (pyatspi.ROLE_PUSH_BUTTON, "Restore to Location Default"),
                (pyatspi.ROLE_CHECK_BOX, "Show newest posts at bottom"),
                (pyatspi.ROLE_CHECK_BOX, "Condense multiple leading mentions"),
                (pyatspi.ROLE_CHECK_BOX, "Minimize to system tray"),
                (pyatspi.ROLE_CHECK_BOX, "Provide confirmation dialogs"),
                (pyatspi.ROLE_CHECK_BOX, "Use Control+Enter to send posts instead of Enter"),
                (pyatspi.ROLE_COMBO_BOX, "Posts to load"),
                (pyatspi.ROLE_PUSH_BUTTON, "Manage Accounts")],
    "Reading": [(pyatspi.ROLE_COMBO_BOX, "Content warnings"),
                (pyatspi.ROLE_CHECK_BOX, "Sync home timeline position with Mastodon")],
    "Timelines": [(pyatspi.ROLE_LIST, "Timelines"), (pyatspi.ROLE_PUSH_BUTTON, "Move Up"),
                  (pyatspi.ROLE_PUSH_BUTTON, "Restore to Defaults")],
    "Columns": [(pyatspi.ROLE_LIST, "Post fields spoken and Brailled"),
                (pyatspi.ROLE_PUSH_BUTTON, "Remove")],
    "Speech": [(pyatspi.ROLE_CHECK_BOX, "Home"), (pyatspi.ROLE_CHECK_BOX, "Messages")],
    "Sounds": [(pyatspi.ROLE_CHECK_BOX, "Play startup sound"),
               (pyatspi.ROLE_COMBO_BOX, "Sound pack"), (pyatspi.ROLE_SLIDER, "Sound volume"),
               (pyatspi.ROLE_LIST, "Available sounds"),
               (pyatspi.ROLE_PUSH_BUTTON, "Soundpacks Manager"),
               (pyatspi.ROLE_CHECK_BOX, "Home sounds")],
    "Shortcut keys": [(pyatspi.ROLE_TEXT, "Next timeline"),
                      (pyatspi.ROLE_TEXT, "Minimize or restore from system tray"),
                      (pyatspi.ROLE_PUSH_BUTTON, "Unassign all Keystrokes")],
}


def in_page(tab, role, name):
    return next((n for n in walk(tab) if n.getRole() == role and n.name == name), None)


def read_pages(dialog):
    tabs = [n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PAGE_TAB]
    check([t.name for t in tabs] == PAGES, "pages, got %r" % [t.name for t in tabs])
    for tab in tabs:
        for role, name in CONTROLS.get(tab.name, []):
            check(in_page(tab, role, name) is not None, "%s page: %r" % (tab.name, name))
    general = next((t for t in tabs if t.name == "General"), None)
    field = general and in_page(general, pyatspi.ROLE_TEXT, "Data location")
    check(field is not None and field.description == "Data location", "Data location tooltip")
    if field is not None:
        try:
            wait_for(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), "focus", 5)
        except AssertionError:
            check(False, "the Data location field has the focus")
    buttons = [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    check(buttons[-2:] == ["OK", "Cancel"], "OK and Cancel last, got %r" % buttons[-2:])
    return general


def main(exe):
    with work_folder("ferrow-options-") as work, \
            stand_in_reader(os.path.join(work, "bin"), 120):
        env = dict(os.environ)
        program = copy_program(exe, os.path.join(work, "app"))
        app = subprocess.Popen([program], env=env)
        # The empty data folder opens the add-account dialog first.
        add = wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Add Account"), "Add Account")
        press(next(n for n in walk(add) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                   and n.name == "Cancel"))
        wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Add Account") is None, "closed")
        focus_window(app.pid)
        key("ctrl+comma")
        dialog = wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Options"), "Options dialog")
        general = read_pages(dialog)
        tray = general and in_page(general, pyatspi.ROLE_CHECK_BOX, "Minimize to system tray")
        check(tray is not None and not tray.getState().contains(pyatspi.STATE_CHECKED),
              "tray box starts unticked")
        if tray is not None:
            press(tray)
            wait_for(lambda: tray.getState().contains(pyatspi.STATE_CHECKED), "tray ticked", 5)
        press(next(n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                   and n.name == "OK"))
        wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Options") is None, "Options closed")
        status = wait_for(lambda: (lambda s: s if s and s.name == "Options saved." else None)(
            find(app.pid, pyatspi.ROLE_STATUS_BAR)), "Options saved. in the status bar")
        check(status is not None, "status says Options saved.")
        settings = os.path.join(work, "app", "Data", "Settings", "settings.json")

        def saved():
            try:
                with open(settings) as f:
                    return json.load(f).get("minimize_to_tray") is True
            except (OSError, ValueError):
                return False
        wait_for(saved, "minimize_to_tray saved")
        exit_program(app, "Exit")
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
