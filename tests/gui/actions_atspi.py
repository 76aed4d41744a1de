"""One post action by its key in the real program: Ctrl+Shift+F on a row of Home sends the
favourite to a loopback stand-in for a Mastodon server, the status bar reads "Post favourited"
and the row the user acted on stays selected. Runs inside tests/run_gui.sh."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (HOME_ROWS, check, exit_program, focus_posts, focus_window, key,
                           selected_row, signed_in, start, summary, wait_for, wait_rows,
                           wait_status)


def main(exe):
    with signed_in(exe, "ferrow-actions-") as run:
        app = start(run.program, run.env)
        posts = wait_rows(app.pid, HOME_ROWS, "Home rows")
        if posts is not None:
            focus_window(app.pid)
            focus_posts(posts)
            key("Down")
            check(wait_for(lambda: selected_row(posts) == HOME_ROWS[1], "row 2 selected"),
                  "Down selects the second row")
            key("ctrl+shift+f")
            wait_status(app.pid, "Post favourited")
            check("POST /api/v1/statuses/109/favourite" in run.server.requests(),
                  "the server saw the favourite of the selected post")
            check(selected_row(posts) == HOME_ROWS[1], "the acted-on row stays selected")
        exit_program(app, "Exit after the action")
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
