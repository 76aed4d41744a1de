"""The Links dialog in the real program: Ctrl+O on a post opens it over the post's links, read
through AT-SPI as a screen reader reads it; Escape closes it, Enter opens the first link with a
stand-in xdg-open that records its arguments. Runs inside tests/run_gui.sh."""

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

STUB = os.path.join(HERE, "links_stub.py")
ENTRIES = ["the story: https://news.example/story?a=1&b=2", "https://radio.example:8000/live"]


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(names), check=True, timeout=15)
    time.sleep(0.2)


def focus_window(pid):
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid),
                            "--name", "^FerrowSocial$"], capture_output=True, text=True, timeout=15)
    subprocess.run(["xdotool", "windowfocus", "--sync", found.stdout.split()[0]], check=True,
                   timeout=15)


def entries_of(dialog):
    lists = [n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_LIST]
    if not lists:
        return None, []
    return lists[0], [n.name for n in walk(lists[0]) if n.getRole() == pyatspi.ROLE_TABLE_CELL]


def open_links(pid):
    key("ctrl+o")
    return wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "Links"), "Links dialog")


def main(exe):
    work = tempfile.mkdtemp(prefix="ferrow-links-")
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    opened = os.path.join(work, "opened.txt")
    with open(os.path.join(bin_dir, "xdg-open"), "w") as script:
        script.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s.tmp'\nmv '%s.tmp' '%s'\n"
                     % (opened, opened, opened))
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8",
               PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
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
        posts = wait_for(lambda: find(app.pid, pyatspi.ROLE_LIST, "Posts"), "Posts list")
        wait_for(lambda: any(n.getRole() == pyatspi.ROLE_TABLE_CELL and "the story" in n.name
                             for n in walk(posts)), "the post's row")
        focus_window(app.pid)
        posts.queryComponent().grabFocus()
        wait_for(lambda: posts.getState().contains(pyatspi.STATE_FOCUSED), "Posts focused")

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
        check(not os.path.exists(opened), "Cancel opens nothing")

        dialog = open_links(app.pid)
        links, _ = entries_of(dialog)
        wait_for(lambda: links.getState().contains(pyatspi.STATE_FOCUSED), "list focused again")
        key("Down", "Return")
        wait_for(lambda: os.path.exists(opened), "the browser stand-in")
        with open(opened) as f:
            check(f.read().splitlines() == ["https://radio.example:8000/live"],
                  "the chosen address is xdg-open's one argument")
        press(wait_for(lambda: find(app.pid, pyatspi.ROLE_MENU_ITEM, "Exit", showing_only=False),
                       "Exit menu item"))
        wait_exit(app, 0, "Exit after the links")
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
