"""Live updates end to end: the real program with one account on a loopback stand-in for a
Mastodon server, whose event stream pushes a mention while Mentions is shown. Through AT-SPI the
new row is read at the top of Mentions and the status bar reads "1 new social update.".
Runs inside tests/run_gui.sh."""

import json
import os
import sys
import time
import urllib.request

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (MENTION_ROWS, exit_program, find, focus_posts, focus_window,
                           key, running, signed_in, summary, wait_for, wait_rows, wait_status)

LIVE_ROW = "Amy Example, @zoe are you there?, May 1 2026 11:00, Web, Public"
AMY = {"id": "201", "username": "amy", "acct": "amy@other.example", "display_name": "Amy Example",
       "url": "https://m.example/@amy@other.example", "note": "", "avatar": "", "bot": False}
LIVE_MENTION = {
    "id": "502", "type": "mention", "created_at": "2026-05-01T11:00:00.000Z", "account": AMY,
    "status": {
        "id": "111", "uri": "https://m.example/statuses/111",
        "url": "https://m.example/@amy@other.example/111", "created_at": "2026-05-01T11:00:00.000Z",
        "account": AMY, "spoiler_text": "", "visibility": "public", "sensitive": False,
        "content": "<p><span class=\"h-card\"><a href=\"https://m.example/@zoe\">@<span>zoe</span>"
                   "</a></span> are you there?</p>",
        "media_attachments": [], "mentions": [{"id": "1", "username": "zoe", "acct": "zoe",
                                               "url": "https://m.example/@zoe"}],
        "tags": [], "emojis": [], "reblog": None, "poll": None, "card": None,
        "in_reply_to_id": None, "application": {"name": "Web"}, "language": "en",
        "replies_count": 0, "reblogs_count": 0, "favourites_count": 0},
}


def push(port, event):
    """Has the stub's open event streams send `event`; the number of streams that will."""
    request = urllib.request.Request("http://127.0.0.1:%s/_stub/push" % port,
                                     data=json.dumps(event).encode("utf-8"), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=5) as answer:
        return json.load(answer)["streams"]


def main(exe):
    with signed_in(exe, "ferrow-live-") as run, running(run.program, run.env) as app:
        posts = wait_for(lambda: find(app.pid, pyatspi.ROLE_LIST, "Posts"), "Posts list")
        focus_window(app.pid)
        focus_posts(posts)
        key("ctrl+2")
        if wait_rows(app.pid, MENTION_ROWS, "Mentions rows") is not None:
            # Past the start-up's own status texts, with the stream open.
            wait_for(lambda: "GET /api/v1/streaming/user" in "\n".join(run.server.requests()),
                     "event stream")
            time.sleep(1.5)
            wait_for(lambda: push(run.server.port, {"event": "notification",
                                                    "data": LIVE_MENTION}) > 0,
                     "the mention sent on an open stream")
            wait_rows(app.pid, [LIVE_ROW] + MENTION_ROWS, "the live mention at the top")
            wait_status(app.pid, "1 new social update.")
        exit_program(app, "Exit after the live mention")
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
