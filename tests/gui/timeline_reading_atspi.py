"""The reading loop end to end: the real program with one account on a loopback stand-in for a
Mastodon server. Through AT-SPI, the Posts list's rows read exactly as the rows are built; moving
with the keyboard selects and remembers the position, which comes back after a restart.
Runs inside tests/run_gui.sh."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (check, copy_program, find, press, summary, wait_exit, wait_for,
                           walk)

HERE = os.path.dirname(os.path.abspath(__file__))
STUB = os.path.join(HERE, "..", "e2e", "mastodon_stub.py")

HOME_ROWS = [
    "Amy Example, Good morning & welcome, May 1 2026 10:00, Web, Public",
    "bob, Second line, May 1 2026 09:30, Unlisted",
    "Zoe boosted Amy Example, Boosted words, April 30 2026 08:00, Web, Public",
    "Amy Example, Fourth post, May 1 2026 08:00, Web, Public",
]
MENTION_ROWS = ["Amy Example, @zoe hello you, May 1 2026 07:00, Web, Public"]


def rows_of(pid):
    posts = find(pid, pyatspi.ROLE_LIST, "Posts")
    if posts is None:
        return None, []
    return posts, [n.name for n in walk(posts) if n.getRole() == pyatspi.ROLE_TABLE_CELL]


def wait_rows(pid, expected, what):
    def ready():
        posts, rows = rows_of(pid)
        return posts if rows == expected else None
    try:
        return wait_for(ready, what)
    except AssertionError:
        check(False, "%s: rows read %r" % (what, rows_of(pid)[1]))
        return None


def selected_row(posts):
    try:
        selection = posts.querySelection()
        if selection.nSelectedChildren < 1:
            return None
        return selection.getSelectedChild(0).name
    except Exception:
        return None


def focus_window(pid):
    """Without a window manager nobody gives the X input focus to the program's window."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid),
                            "--name", "^FerrowSocial$"], capture_output=True, text=True, timeout=15)
    window = found.stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=15)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(names), check=True, timeout=15)
    time.sleep(0.2)


def start(program, env):
    app = subprocess.Popen([program], env=env)
    wait_for(lambda: find(app.pid, pyatspi.ROLE_FRAME, "FerrowSocial"), "main window")
    return app


def exit_program(app, what):
    press(wait_for(lambda: find(app.pid, pyatspi.ROLE_MENU_ITEM, "Exit", showing_only=False),
                   "Exit menu item"))
    wait_exit(app, 0, what)


def main(exe):
    work = tempfile.mkdtemp(prefix="ferrow-reading-")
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
        # An older accounts file with the secrets in plain is read as it is.
        with open(os.path.join(settings, "accounts.json"), "w") as accounts:
            json.dump([{"instance": "http://127.0.0.1:%s" % port, "client_id": "id",
                        "client_secret": "secret", "access_token": "token",
                        "display_name": "zoe", "account_id": "1", "platform": "mastodon"}],
                      accounts)

        app = start(program, env)
        posts = wait_rows(app.pid, HOME_ROWS, "Home rows")
        if posts is not None:
            check(selected_row(posts) == HOME_ROWS[0], "first row selected at first")
            focus_window(app.pid)
            posts.queryComponent().grabFocus()
            wait_for(lambda: posts.getState().contains(pyatspi.STATE_FOCUSED), "Posts focused")
            key("Down", "Down")
            check(wait_for(lambda: selected_row(posts) == HOME_ROWS[2], "row 3 selected"),
                  "Down twice selects the third row")
            key("ctrl+2")
            wait_rows(app.pid, MENTION_ROWS, "Mentions rows after Ctrl+2")
            key("ctrl+1")
            posts = wait_rows(app.pid, HOME_ROWS, "Home rows after Ctrl+1")
            check(posts is not None and selected_row(posts) == HOME_ROWS[2],
                  "Home comes back on the remembered row")
            time.sleep(1.0)  # past the delayed save of positions
        exit_program(app, "Exit after reading")
        with open(os.path.join(settings, "settings.json")) as f:
            saved = json.load(f)
        state = saved.get("accounts", {}).get("http://127.0.0.1:%s|1" % port, {})
        check(state.get("timeline_positions", {}).get("Home") == "90",
              "the boosted post's id is the Home position, got %r" % state.get("timeline_positions"))
        accounts_text = open(os.path.join(settings, "accounts.json")).read()
        check("token" not in accounts_text and "secret\"" not in accounts_text,
              "secrets left accounts.json")

        app = start(program, env)
        posts = wait_rows(app.pid, HOME_ROWS, "Home rows after a restart")
        if posts is not None:
            check(wait_for(lambda: selected_row(posts) == HOME_ROWS[2], "restored row", 5),
                  "the position is restored after a restart")
        exit_program(app, "Exit after the restart")

        requests = open(log_file).read().splitlines()
        check(any(r.startswith("GET /api/v1/timelines/home?") and "limit=40" in r
                  for r in requests), "Home read in pages of 40")
        check(any(r.startswith("GET /api/v1/notifications?") and "types" in r for r in requests),
              "Mentions read from the notifications")
    finally:
        reader.kill()
        reader.wait()
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
