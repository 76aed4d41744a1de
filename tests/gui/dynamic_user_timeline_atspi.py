"""A user timeline opened by its key in the real program: Ctrl+U on Amy's post in Home offers
her in the User Timeline box, Enter opens "User: amy@other.example" as a new row of the
Timelines list, selected, and her posts fill the Posts list. Runs inside tests/run_gui.sh."""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (DYNAMIC_STUB, HOME_ROWS, check, exit_program, find, focus_posts,
                           focus_window, key, selected_row, signed_in, start, summary, wait_for,
                           wait_rows, walk)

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
    with signed_in(exe, "ferrow-dynamic-", stub=DYNAMIC_STUB) as run:
        app = start(run.program, run.env)
        posts = wait_rows(app.pid, HOME_ROWS, "Home rows")
        if posts is not None:
            focus_window(app.pid)
            focus_posts(posts)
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
            requests = run.server.requests()
            check(any(r.startswith("GET /api/v1/accounts/lookup?acct=amy")
                      for r in requests), "the server was asked for Amy: %r" % requests)
        exit_program(app, "Exit after the user timeline")
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
