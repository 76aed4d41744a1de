"""The reading loop end to end: the real program with one account on a loopback stand-in for a
Mastodon server. Through AT-SPI, the Posts list's rows read exactly as the rows are built; moving
with the keyboard selects and remembers the position, which comes back after a restart.
Runs inside tests/run_gui.sh."""

import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The helpers the other checks took from here live in atspi_support; they stay importable here.
from atspi_support import (HOME_ROWS, MENTION_ROWS, check, exit_program,  # noqa: F401
                           focus_posts, focus_window, key, rows_of, selected_row, signed_in, start,
                           summary, wait_for, wait_rows)
from atspi_support import MASTODON_STUB as STUB  # noqa: F401


def main(exe):
    with signed_in(exe, "ferrow-reading-") as run:
        program, settings, env = run.program, run.settings, run.env
        app = start(program, env)
        posts = wait_rows(app.pid, HOME_ROWS, "Home rows")
        if posts is not None:
            check(selected_row(posts) == HOME_ROWS[0], "first row selected at first")
            focus_window(app.pid)
            focus_posts(posts)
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
        state = saved.get("accounts", {}).get("http://127.0.0.1:%s|1" % run.server.port, {})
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

        requests = run.server.requests()
        check(any(r.startswith("GET /api/v1/timelines/home?") and "limit=40" in r
                  for r in requests), "Home read in pages of 40")
        check(any(r.startswith("GET /api/v1/notifications?") and "types" in r for r in requests),
              "Mentions read from the notifications")
    return summary()

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
