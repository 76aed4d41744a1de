"""The post view in the real program: Enter on a row of the Posts list opens "Post Details",
whose two fields and buttons read through AT-SPI as a screen reader reads them; Escape closes
it and the focus is back in the Posts list. Runs inside tests/run_gui.sh."""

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

HERE = os.path.dirname(os.path.abspath(__file__))
STUB = os.path.join(HERE, "..", "e2e", "mastodon_stub.py")
FIRST_ROW = "Amy Example, Good morning & welcome, May 1 2026 10:00, Web, Public"


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(names), check=True, timeout=15)
    time.sleep(0.2)


def focus_window(pid):
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid),
                            "--name", "^FerrowSocial$"], capture_output=True, text=True, timeout=15)
    subprocess.run(["xdotool", "windowfocus", "--sync", found.stdout.split()[0]], check=True,
                   timeout=15)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount).replace("\r\n", "\n")


def field(dialog, name):
    for node in walk(dialog):
        try:
            if node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and node.name == name:
                return node
        except Exception:
            continue
    return None


def button_names(dialog):
    return [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]


def main(exe):
    work = tempfile.mkdtemp(prefix="ferrow-details-")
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

        def first_row_shown():
            posts = find(app.pid, pyatspi.ROLE_LIST, "Posts")
            if posts is None:
                return None
            rows = [n.name for n in walk(posts) if n.getRole() == pyatspi.ROLE_TABLE_CELL]
            return posts if rows[:1] == [FIRST_ROW] else None
        posts = wait_for(first_row_shown, "Home rows")
        focus_window(app.pid)
        posts.queryComponent().grabFocus()
        wait_for(lambda: posts.getState().contains(pyatspi.STATE_FOCUSED), "Posts focused")
        key("Return")

        dialog = wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Post Details"),
                          "the post view after Enter")
        post = wait_for(lambda: field(dialog, "Post"), "the Post field")
        info = wait_for(lambda: field(dialog, "Post information"), "the Post information field")
        check(text_of(post) == "Amy Example\n\nGood morning & welcome",
              "the Post field reads the author and the text, got %r" % text_of(post))
        lines = text_of(info).split("\n")
        for expected in ["Published: May 1 2026 10:00", "Author: Amy Example",
                         "Username: @amy@other.example", "Client: Web", "Boosts: 0",
                         "Favourites: 0", "Replies: 0", "Visibility: public",
                         "URL: https://m.example/@amy@other.example/110"]:
            check(expected in lines, "Post information has %r, got %r" % (expected, lines))
        check(wait_for(lambda: post.getState().contains(pyatspi.STATE_FOCUSED), "Post focused"),
              "the Post field has the focus when the view opens")
        names = button_names(dialog)
        check(names == ["Follow", "Unfollow", "Read Profile", "Mention", "Boost", "Favourite",
                        "Unfavourite", "Bookmark", "Vote in Poll", "Open Web", "Close"],
              "the buttons in order, got %r" % names)
        key("Escape")
        wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Post Details") is None or None,
                 "the view closed by Escape")
        check(wait_for(lambda: posts.getState().contains(pyatspi.STATE_FOCUSED), "Posts again"),
              "the focus is back in the Posts list")
        press(wait_for(lambda: find(app.pid, pyatspi.ROLE_MENU_ITEM, "Exit", showing_only=False),
                       "Exit menu item"))
        wait_exit(app, 0, "Exit after the post view")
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
