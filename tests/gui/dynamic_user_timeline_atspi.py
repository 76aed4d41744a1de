"""A user timeline opened by its key in the real program: Ctrl+U on Amy's post in Home offers
her in the User Timeline box, Enter opens "User: amy@other.example" as a new row of the
Timelines list, selected, and her posts fill the Posts list. Runs inside tests/run_gui.sh."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import check, copy_program, find, summary, wait_for, walk
from timeline_reading_atspi import (HOME_ROWS, exit_program, focus_window, key, rows_of,
                                    selected_row, start, wait_rows)

HERE = os.path.dirname(os.path.abspath(__file__))
STUB = os.path.join(HERE, "dynamic_stub.py")
AREA = "User: amy@other.example"
AMY_ROWS = [
    "Amy Example, Amy on her own, May 2 2026 10:00, Web, Public",
    "Amy Example, Earlier from Amy, May 2 2026 09:00, Web, Public",
]


def timeline_names(pid):
    timelines = find(pid, pyatspi.ROLE_LIST, "Timelines")
    if timelines is None:
        return None, []
    return timelines, [n.name for n in walk(timelines) if n.getRole() == pyatspi.ROLE_TABLE_CELL]


def main(exe):
    work = tempfile.mkdtemp(prefix="ferrow-dynamic-")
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
            check(selected_row(posts) == HOME_ROWS[0], "Amy's post is selected")
            key("ctrl+u")
            dialog = wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "User Timeline"),
                              "the User Timeline box")
            check(dialog is not None, "Ctrl+U opens the User Timeline box")
            key("Return")
            wait_for(lambda: AREA in timeline_names(app.pid)[1], "the new Timelines row")
            timelines, names = timeline_names(app.pid)
            check(names[-1] == AREA, "the user timeline is the last row: %r" % names)
            check(selected_row(timelines) == AREA, "and it is selected")
            check(wait_rows(app.pid, AMY_ROWS, "Amy's rows") is not None,
                  "her posts fill the Posts list")
            requests = open(log_file).read().splitlines()
            check(any(r.startswith("GET /api/v1/accounts/lookup?acct=amy")
                      for r in requests), "the server was asked for Amy: %r" % requests)
        exit_program(app, "Exit after the user timeline")
    finally:
        reader.kill()
        reader.wait()
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
