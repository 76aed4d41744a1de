"""The lists manager by its key in the real program: Ctrl+Shift+S opens "Lists Manager" over a
loopback stand-in for a Mastodon server, with the "Lists" list focused and its buttons named;
New List opens the editor with its named controls; Escape closes each window. Runs inside
tests/run_gui.sh."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import check, copy_program, find, press, summary, wait_for, walk
from timeline_reading_atspi import HOME_ROWS, exit_program, focus_window, key, start, wait_rows

HERE = os.path.dirname(os.path.abspath(__file__))
STUB = os.path.join(HERE, "..", "e2e", "mastodon_stub.py")


class Session:
    """The program signed in to the stand-in server, with a stand-in screen reader."""

    def __enter__(self):
        self.work = tempfile.mkdtemp(prefix="ferrow-dialogs-")
        env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8")
        port_file, self.log_file = os.path.join(self.work, "port"), os.path.join(self.work, "log")
        self.server = subprocess.Popen(["/usr/bin/python3", STUB, port_file, self.log_file])
        reader_exe = os.path.join(self.work, "orca")
        shutil.copy("/bin/sleep", reader_exe)
        self.reader = subprocess.Popen([reader_exe, "300"])
        port = wait_for(lambda: os.path.isfile(port_file) and open(port_file).read(), "stub")
        program = copy_program(self.exe, os.path.join(self.work, "app"))
        settings = os.path.join(self.work, "app", "Data", "Settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "accounts.json"), "w") as accounts:
            json.dump([{"instance": "http://127.0.0.1:%s" % port, "client_id": "id",
                        "client_secret": "secret", "access_token": "token",
                        "display_name": "zoe", "account_id": "1", "platform": "mastodon"}],
                      accounts)
        self.app = start(program, env)
        self.posts = wait_rows(self.app.pid, HOME_ROWS, "Home rows")
        focus_window(self.app.pid)
        return self

    def __exit__(self, *exc):
        self.reader.kill()
        self.reader.wait()
        self.server.kill()
        self.server.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def dialog(self, title):
        return wait_for(lambda: find(self.app.pid, pyatspi.ROLE_DIALOG, title), title)

    def gone(self, title):
        return wait_for(lambda: find(self.app.pid, pyatspi.ROLE_DIALOG, title) is None,
                        title + " closed")


def named(dialog, role):
    return [n.name for n in walk(dialog) if n.getRole() == role]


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
