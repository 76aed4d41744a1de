"""One post action by its key in the real program: Ctrl+Shift+F on a row of Home sends the
favourite to a loopback stand-in for a Mastodon server, the status bar reads "Post favourited"
and the row the user acted on stays selected. Runs inside tests/run_gui.sh."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import check, copy_program, find, press, summary, wait_exit, wait_for, walk
from timeline_reading_atspi import (HOME_ROWS, focus_window, key, rows_of, selected_row, start,
                                    wait_rows)

HERE = os.path.dirname(os.path.abspath(__file__))
STUB = os.path.join(HERE, "..", "e2e", "mastodon_stub.py")


def main(exe):
    work = tempfile.mkdtemp(prefix="ferrow-actions-")
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8")
    port_file, log_file = os.path.join(work, "port"), os.path.join(work, "requests.log")
    server = subprocess.Popen(["/usr/bin/python3", STUB, port_file, log_file])
    reader_exe = os.path.join(work, "orca")
    shutil.copy("/bin/sleep", reader_exe)
    reader = subprocess.Popen([reader_exe, "300"])
    try:
        port = wait_for(lambda: os.path.isfile(port_file) and open(port_file).read(), "stub server")
        program = copy_program(exe, os.path.join(work, "app"))
        settings = os.path.join(work, "app", "Data", "Settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "accounts.json"), "w") as accounts:
            json.dump([{"instance": "http://127.0.0.1:%s" % port, "client_id": "id",
                        "client_secret": "secret", "access_token": "token",
                        "display_name": "zoe", "account_id": "1", "platform": "mastodon"}],
                      accounts)

        app = start(program, env)
        posts = wait_rows(app.pid, HOME_ROWS, "Home rows")
        if posts is not None:
            focus_window(app.pid)
            posts.queryComponent().grabFocus()
            wait_for(lambda: posts.getState().contains(pyatspi.STATE_FOCUSED), "Posts focused")
            key("Down")
            check(wait_for(lambda: selected_row(posts) == HOME_ROWS[1], "row 2 selected"),
                  "Down selects the second row")
            key("ctrl+shift+f")

            def favourited():
                status = find(app.pid, pyatspi.ROLE_STATUS_BAR)
                return status is not None and status.name == "Post favourited"
            try:
                wait_for(favourited, "Post favourited in the status bar")
            except AssertionError:
                status = find(app.pid, pyatspi.ROLE_STATUS_BAR)
                check(False, "status bar reads %r" % (status.name if status else None))
            requests = open(log_file).read().splitlines()
            check("POST /api/v1/statuses/109/favourite" in requests,
                  "the server saw the favourite of the selected post")
            check(selected_row(posts) == HOME_ROWS[1], "the acted-on row stays selected")
        press(wait_for(lambda: find(app.pid, pyatspi.ROLE_MENU_ITEM, "Exit", showing_only=False),
                       "Exit menu item"))
        wait_exit(app, 0, "Exit after the action")
    finally:
        reader.kill()
        reader.wait()
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
