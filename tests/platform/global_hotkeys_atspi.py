"""System-wide hotkeys end to end: the real program with one account on a loopback stand-in for
a Mastodon server, while another X client (xmessage) has the input focus. xdotool types the
assigned combinations; the Posts selection moves, the row reached is spoken (the braille status
file mirrors every spoken text) and the focus stays with the other program. With no tray on
the display, the tray toggle is refused and the window stays. Runs inside tests/run_gui.sh."""

import json
import os
import subprocess
import sys
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gui"))
from atspi_support import (HOME_ROWS, MENTION_ROWS, check, exit_program, find, rows_of, running,
                           selected_row, signed_in, summary, wait_for)

SHORTCUTS = {"next_timeline": "Ctrl+Alt+Right", "timeline_down": "Ctrl+Alt+Down",
             "timeline_end": "Ctrl+Alt+End", "toggle_tray": "Ctrl+Alt+T"}
NO_TRAY = "There is no system tray on this desktop, so FerrowSocial stays open."


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), check=True, capture_output=True, text=True,
                          timeout=15).stdout.strip()


def spoken_last(status_file):
    try:
        return open(status_file, "rb").read().decode("utf-16")
    except (OSError, UnicodeDecodeError):
        return None


def check_hotkeys(app, status_file):
    posts = wait_for(lambda: (lambda p, r: p if r == HOME_ROWS else None)(*rows_of(app.pid)),
                     "Home rows")
    check(selected_row(posts) == HOME_ROWS[0], "first row selected at first")

    other = subprocess.Popen(["xmessage", "another program"])
    try:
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

        exit_program(app, "Exit after the hotkeys")
    finally:
        other.kill()
        other.wait()


def main(exe):
    with signed_in(exe, "ferrow-hotkeys-") as run:
        companion = os.path.join(run.work, "companion")
        run.env["FERROW_DATA_ROOT"] = companion
        status_file = os.path.join(companion, "BrailleSupport", "FerrowSocialStatus.txt")
        with open(os.path.join(run.settings, "settings.json"), "w") as f:
            json.dump({"global_shortcuts": SHORTCUTS, "minimize_to_tray": False}, f)
        with running(run.program, run.env) as app:
            check_hotkeys(app, status_file)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
