"""Start-up and accessibility checks of the real program, read through AT-SPI as a screen
reader reads them. Runs inside tests/run_gui.sh (Xvfb, own D-Bus session, temporary HOME).

One run covers: the refusal without a screen reader (exit 1), the start on an empty data folder
with a stand-in screen reader, the names and roles of the main window and of the add-account
dialog that opens by itself, the refusal of a second
copy, Exit (exit 0, settings written), and the Accounts list shown with two accounts. The
palette's tree is read by palette_atspi.py from the GUI test that opens it by keyboard."""

import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from atspi_support import (answer_alert, check, copy_program, exit_program, find, mastodon_account,
                           press, settings_folder, stand_in_reader, status_text, summary,
                           texts_below, wait_exit, wait_for, walk, work_folder, write_accounts)


def names_and_roles(pid):
    window = wait_for(lambda: find(pid, pyatspi.ROLE_FRAME, "FerrowSocial"), "main window")
    for name in ("Timelines", "Posts"):
        check(find(pid, pyatspi.ROLE_LIST, name) is not None, "list %r is named and a list" % name)
    check(find(pid, pyatspi.ROLE_LIST, "Accounts") is None,
          "Accounts list hidden with fewer than two accounts")
    for label in ("Refresh", "New Post", "Reply", "View", "Links"):
        check(find(pid, pyatspi.ROLE_PUSH_BUTTON, label) is not None, "button %r" % label)
    check(find(pid, pyatspi.ROLE_LABEL, "FerrowSocial") is not None, "heading text")
    timelines = find(pid, pyatspi.ROLE_LIST, "Timelines")
    rows = [n.name for n in walk(timelines) if n.getRole() == pyatspi.ROLE_TABLE_CELL]
    check(rows[:5] == ["Home", "Mentions", "Notifications", "Messages", "Sent"],
          "Timelines rows, got %r" % rows)
    bar = next(n for n in walk(window) if n.getRole() == pyatspi.ROLE_MENU_BAR)
    menus = [bar.getChildAtIndex(i).name for i in range(bar.childCount)]
    check(menus == ["File", "Post", "Navigate", "Timelines", "Tools"],
          "menu bar, got %r" % menus)
    status = wait_for(lambda: find(pid, pyatspi.ROLE_STATUS_BAR), "status bar")
    check(status.name == "No Mastodon account configured.", "status bar, got %r" % status.name)


def add_account_dialog(pid):
    """On an empty data folder the add-account dialog opens by itself, Mastodon first."""
    dialog = wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "Add Account"), "Add Account dialog")
    check("Choose Mastodon or Bluesky, then enter the account details." in texts_below(dialog),
          "add-account text, got %r" % texts_below(dialog))

    def named(role, name):
        return next((n for n in walk(dialog) if n.getRole() == role and n.name == name
                     and n.getState().contains(pyatspi.STATE_SHOWING)), None)

    account_type = named(pyatspi.ROLE_COMBO_BOX, "Account type")
    check(account_type is not None, "Account type choice named")
    instance = named(pyatspi.ROLE_TEXT, "Mastodon instance")
    check(instance is not None and
          instance.queryText().getText(0, -1) == "https://mastodon.social",
          "Mastodon instance field named and prefilled")
    check(named(pyatspi.ROLE_TEXT, "Bluesky handle") is None and
          named(pyatspi.ROLE_PASSWORD_TEXT, "Bluesky app password") is None,
          "Bluesky fields hidden for Mastodon")
    cancel = named(pyatspi.ROLE_PUSH_BUTTON, "Cancel")
    check(named(pyatspi.ROLE_PUSH_BUTTON, "OK") is not None and cancel is not None,
          "OK and Cancel buttons")
    press(cancel)
    wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "Add Account") is None, "dialog closed")


def main(exe):
    with work_folder("ferrow-main-window-") as work:
        env = dict(os.environ)
        # Without a screen reader the program refuses and ends with 1.
        program = copy_program(exe, os.path.join(work, "refused"))
        refused = subprocess.Popen([program], env=env)
        answer_alert(refused.pid, "Orca screen reader is running")
        wait_exit(refused, 1, "refusal")
        check(not os.path.exists(os.path.join(work, "refused", "Data")), "refusal touches no data")

        with stand_in_reader(os.path.join(work, "bin"), 120):
            program = copy_program(exe, os.path.join(work, "app"))
            app = subprocess.Popen([program], env=env)
            names_and_roles(app.pid)
            add_account_dialog(app.pid)
            data = os.path.join(work, "app", "Data")
            check(os.path.isdir(os.path.join(data, "Settings")) and
                  os.path.isdir(os.path.join(data, "Cache")), "data folder created")

            second = subprocess.Popen([program], env=env)
            answer_alert(second.pid, "FerrowSocial is already running.")
            wait_exit(second, 0, "second copy")

            exit_program(app, "Exit")
            check(os.path.isfile(os.path.join(data, "Settings", "settings.json")),
                  "settings saved on close")

            # Two accounts: the Accounts label and list appear, and Home starts loading at once.
            # Their servers are closed loopback ports, so the load fails fast and never leaves
            # the machine.
            program = copy_program(exe, os.path.join(work, "two"))
            write_accounts(settings_folder(program), entries=[
                mastodon_account("http://127.0.0.%d:1" % (n + 1), name=host, token="t" + host,
                                 secret="s") for n, host in enumerate(("first", "second"))])
            app = subprocess.Popen([program], env=env)
            wait_for(lambda: find(app.pid, pyatspi.ROLE_FRAME, "FerrowSocial"), "main window")
            accounts_list = wait_for(lambda: find(app.pid, pyatspi.ROLE_LIST, "Accounts"),
                                     "Accounts list shown")
            rows = [n.name for n in walk(accounts_list) if n.getRole() == pyatspi.ROLE_TABLE_CELL]
            check(rows == ["first on 127.0.0.1:1", "second on 127.0.0.2:1"],
                  "account rows, got %r" % rows)
            check(find(app.pid, pyatspi.ROLE_LABEL, "Accounts") is not None, "Accounts label")
            def home_failed():
                status = find(app.pid, pyatspi.ROLE_STATUS_BAR)
                # The core timelines' preload fails the same way half a second later and may
                # already have replaced Home's failure on a busy machine.
                return status is not None and status.name.startswith("Could not load ")
            try:
                wait_for(home_failed, "the failed Home load in the status bar")
            except AssertionError:
                print("status bar reads %r" % status_text(app.pid))
                raise
            exit_program(app, "Exit with accounts")
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
