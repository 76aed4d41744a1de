"""The Links dialog in the real program: Ctrl+O on a post opens it over the post's links, read
through AT-SPI as a screen reader reads it; Escape closes it, Enter opens the first link with a
stand-in xdg-open that records its arguments. Runs inside tests/run_gui.sh."""

import os
import sys
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gui"))
from atspi_support import (StandInBrowser, check, exit_program, find, focus_posts, focus_window,
                           key, running, signed_in, summary, wait_for, walk)

STUB = os.path.join(HERE, "links_stub.py")
ENTRIES = ["the story: https://news.example/story?a=1&b=2", "https://radio.example:8000/live"]


def entries_of(dialog):
    lists = [n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_LIST]
    if not lists:
        return None, []
    return lists[0], [n.name for n in walk(lists[0]) if n.getRole() == pyatspi.ROLE_TABLE_CELL]


def open_links(pid):
    key("ctrl+o")
    return wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "Links"), "Links dialog")


def check_links(app, browser):
    posts = wait_for(lambda: find(app.pid, pyatspi.ROLE_LIST, "Posts"), "Posts list")
    wait_for(lambda: any(n.getRole() == pyatspi.ROLE_TABLE_CELL and "the story" in n.name
                         for n in walk(posts)), "the post's row")
    focus_window(app.pid)
    focus_posts(posts)

    dialog = open_links(app.pid)
    links, entries = entries_of(dialog)
    check(entries == ENTRIES, "the entries read %r" % entries)
    check(links is not None and links.name == "Links", "the list is named Links")
    check(wait_for(lambda: links.getState().contains(pyatspi.STATE_FOCUSED), "list focused"),
          "the list has the focus")
    selection = links.querySelection()
    check(selection.nSelectedChildren == 1
          and selection.getSelectedChild(0).name == ENTRIES[0], "the first entry is selected")
    buttons = [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    check(buttons == ["Open", "Cancel"], "the buttons read %r" % buttons)
    key("Escape")
    wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Links") is None, "dialog closed")
    time.sleep(0.5)
    check(browser.calls() == [], "Cancel opens nothing")

    dialog = open_links(app.pid)
    links, _ = entries_of(dialog)
    wait_for(lambda: links.getState().contains(pyatspi.STATE_FOCUSED), "list focused again")
    key("Down", "Return")
    calls = wait_for(browser.calls, "the browser stand-in")
    check(calls[-1] == ["https://radio.example:8000/live"],
          "the chosen address is xdg-open's one argument")
    exit_program(app, "Exit after the links")


def main(exe):
    with signed_in(exe, "ferrow-links-", stub=STUB) as run:
        browser = StandInBrowser(run.work)
        with running(run.program, browser.env(run.env)) as app:
            check_links(app, browser)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
