"""System-wide hotkeys end to end: the real program with one account on a loopback stand-in for
a Mastodon server, while another X client (xmessage) has the input focus. xdotool types the
assigned combinations; the Posts selection moves, the row reached is spoken (the braille status
file mirrors every spoken text) and the focus stays with the other program. With no tray on
the display, the tray toggle is refused and the window stays. Runs inside tests/run_gui.sh."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gui"))
from atspi_support import check, copy_program, find, press, summary, wait_exit, wait_for, walk

STUB = os.path.join(HERE, "..", "e2e", "mastodon_stub.py")

HOME_ROWS = [
    "Amy Example, Good morning & welcome, May 1 2026 10:00, Web, Public",
    "bob, Second line, May 1 2026 09:30, Unlisted",
    "Zoe boosted Amy Example, Boosted words, April 30 2026 08:00, Web, Public",
    "Amy Example, Fourth post, May 1 2026 08:00, Web, Public",
]
MENTION_ROWS = ["Amy Example, @zoe hello you, May 1 2026 07:00, Web, Public"]
SHORTCUTS = {"next_timeline": "Ctrl+Alt+Right", "timeline_down": "Ctrl+Alt+Down",
             "timeline_end": "Ctrl+Alt+End", "toggle_tray": "Ctrl+Alt+T"}
NO_TRAY = "There is no system tray on this desktop, so FerrowSocial stays open."


def rows_of(pid):
    posts = find(pid, pyatspi.ROLE_LIST, "Posts")
    if posts is None:
        return None, []
    return posts, [n.name for n in walk(posts) if n.getRole() == pyatspi.ROLE_TABLE_CELL]


def selected_row(posts):
    try:
        selection = posts.querySelection()
        if selection.nSelectedChildren < 1:
            return None
        return selection.getSelectedChild(0).name
    except Exception:
        return None


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), check=True, capture_output=True, text=True,
                          timeout=15).stdout.strip()


def spoken_last(status_file):
    try:
        return open(status_file, "rb").read().decode("utf-16")
    except (OSError, UnicodeDecodeError):
        return None


def main(exe):
    work = tempfile.mkdtemp(prefix="ferrow-hotkeys-")
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8",
               FERROW_DATA_ROOT=os.path.join(work, "companion"))
    status_file = os.path.join(work, "companion", "BrailleSupport", "FerrowSocialStatus.txt")
    port_file, log_file = os.path.join(work, "port"), os.path.join(work, "requests.log")
    server = subprocess.Popen(["/usr/bin/python3", STUB, port_file, log_file])
    reader_exe = os.path.join(work, "orca")
    shutil.copy("/bin/sleep", reader_exe)
    reader = subprocess.Popen([reader_exe, "300"])
    other = None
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
        with open(os.path.join(settings, "settings.json"), "w") as f:
            json.dump({"global_shortcuts": SHORTCUTS, "minimize_to_tray": False}, f)

        app = subprocess.Popen([program], env=env)
        wait_for(lambda: find(app.pid, pyatspi.ROLE_FRAME, "FerrowSocial"), "main window")
        posts = wait_for(lambda: (lambda p, r: p if r == HOME_ROWS else None)(*rows_of(app.pid)),
                         "Home rows")
        check(selected_row(posts) == HOME_ROWS[0], "first row selected at first")

        other = subprocess.Popen(["xmessage", "another program"])
        # xmessage sets no _NET_WM_PID: it is found by its class.
        window = xdotool("search", "--sync", "--onlyvisible", "--classname", "^xmessage$")
        window = window.split()[0]
        xdotool("windowfocus", "--sync", window)

        xdotool("key", "ctrl+alt+Down")
        check(wait_for(lambda: selected_row(posts) == HOME_ROWS[1], "row 2 selected", 5),
              "the Down hotkey selects the second row")
        check(wait_for(lambda: spoken_last(status_file) == HOME_ROWS[1], "row 2 spoken", 5),
              "the second row is spoken, got %r" % spoken_last(status_file))

        xdotool("key", "ctrl+alt+End")
        check(wait_for(lambda: selected_row(posts) == HOME_ROWS[3], "last row selected", 5),
              "the End hotkey selects the last row")
        check(wait_for(lambda: spoken_last(status_file) == HOME_ROWS[3], "last row spoken", 5),
              "the last row is spoken, got %r" % spoken_last(status_file))
        check(xdotool("getwindowfocus") == window, "the other program keeps the focus")

        xdotool("key", "ctrl+alt+Right")
        check(wait_for(lambda: rows_of(app.pid)[1] == MENTION_ROWS, "Mentions rows", 10),
              "the next-timeline hotkey shows Mentions")

        xdotool("key", "ctrl+alt+t")
        check(wait_for(lambda: spoken_last(status_file) == NO_TRAY, "no tray sentence", 5),
              "without a tray the toggle says why, got %r" % spoken_last(status_file))
        time.sleep(0.3)
        check(find(app.pid, pyatspi.ROLE_FRAME, "FerrowSocial") is not None,
              "the window is still shown")

        press(wait_for(lambda: find(app.pid, pyatspi.ROLE_MENU_ITEM, "Exit", showing_only=False),
                       "Exit menu item"))
        wait_exit(app, 0, "Exit after the hotkeys")
    finally:
        if other is not None:
            other.kill()
            other.wait()
        reader.kill()
        reader.wait()
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
