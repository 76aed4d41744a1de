"""The post view in the real program: Enter on a row of the Posts list opens "Post Details",
whose two fields and buttons read through AT-SPI as a screen reader reads them; Escape closes
it and the focus is back in the Posts list. Runs inside tests/run_gui.sh."""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (check, exit_program, find, focus_window, key, signed_in, start,
                           stop_program, summary, wait_for, walk)

FIRST_ROW = "Amy Example, Good morning & welcome, May 1 2026 10:00, Web, Public"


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


def check_post_view(app):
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


def main(exe):
    with signed_in(exe, "ferrow-details-") as run:
        app = start(run.program, run.env)
        try:
            check_post_view(app)
            exit_program(app, "Exit after the post view")
        finally:
            stop_program(app)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
