"""Live updates end to end: the real program with one account on a loopback stand-in for a
Mastodon server, whose event stream pushes a mention while Mentions is shown. Through AT-SPI the
new row is read at the top of Mentions and the status bar reads "1 new social update.".
Runs inside tests/run_gui.sh."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import check, copy_program, find, press, summary, wait_exit, wait_for, walk

HERE = os.path.dirname(os.path.abspath(__file__))
STUB = os.path.join(HERE, "..", "e2e", "mastodon_stub.py")

MENTION_ROWS = ["Amy Example, @zoe hello you, May 1 2026 07:00, Web, Public"]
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


def rows_of(pid):
    posts = find(pid, pyatspi.ROLE_LIST, "Posts")
    if posts is None:
        return []
    return [n.name for n in walk(posts) if n.getRole() == pyatspi.ROLE_TABLE_CELL]


def wait_rows(pid, expected, what):
    try:
        wait_for(lambda: rows_of(pid) == expected, what)
        return True
    except AssertionError:
        check(False, "%s: rows read %r" % (what, rows_of(pid)))
        return False


def status_text(pid):
    status = find(pid, pyatspi.ROLE_STATUS_BAR)
    return status.name if status is not None else None


def focus_window(pid):
    """Without a window manager nobody gives the X input focus to the program's window."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid),
                            "--name", "^FerrowSocial$"], capture_output=True, text=True, timeout=15)
    window = found.stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=15)


def push(port, event):
    """Has the stub's open event streams send `event`; the number of streams that will."""
    request = urllib.request.Request("http://127.0.0.1:%s/_stub/push" % port,
                                     data=json.dumps(event).encode("utf-8"), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=5) as answer:
        return json.load(answer)["streams"]


def main(exe):
    work = tempfile.mkdtemp(prefix="ferrow-live-")
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8")
    port_file, log_file = os.path.join(work, "port"), os.path.join(work, "requests.log")
    server = subprocess.Popen(["/usr/bin/python3", STUB, port_file, log_file])
    reader_exe = os.path.join(work, "orca")
    shutil.copy("/bin/sleep", reader_exe)
    reader = subprocess.Popen([reader_exe, "300"])
    app = None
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

        app = subprocess.Popen([program], env=env)
        wait_for(lambda: find(app.pid, pyatspi.ROLE_FRAME, "FerrowSocial"), "main window")
        posts = wait_for(lambda: find(app.pid, pyatspi.ROLE_LIST, "Posts"), "Posts list")
        focus_window(app.pid)
        posts.queryComponent().grabFocus()
        wait_for(lambda: posts.getState().contains(pyatspi.STATE_FOCUSED), "Posts focused")
        subprocess.run(["xdotool", "key", "ctrl+2"], check=True, timeout=15)
        if wait_rows(app.pid, MENTION_ROWS, "Mentions rows"):
            # Past the start-up's own status texts, with the stream open.
            wait_for(lambda: "GET /api/v1/streaming/user" in open(log_file).read(), "event stream")
            time.sleep(1.5)
            wait_for(lambda: push(port, {"event": "notification", "data": LIVE_MENTION}) > 0,
                     "the mention sent on an open stream")
            wait_rows(app.pid, [LIVE_ROW] + MENTION_ROWS, "the live mention at the top")
            try:
                wait_for(lambda: status_text(app.pid) == "1 new social update.",
                         "1 new social update. in the status bar")
            except AssertionError:
                check(False, "status bar reads %r" % status_text(app.pid))
        press(wait_for(lambda: find(app.pid, pyatspi.ROLE_MENU_ITEM, "Exit", showing_only=False),
                       "Exit menu item"))
        wait_exit(app, 0, "Exit after the live mention")
        app = None
    finally:
        if app is not None:
            app.kill()
            app.wait()
        reader.kill()
        reader.wait()
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
