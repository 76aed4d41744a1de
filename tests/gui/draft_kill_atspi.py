"""An unsent post survives a kill: the real program with one account on a loopback stand-in for
a Mastodon server. What is typed into New Post reaches the draft file while the dialog is still
open, so after SIGKILL and a restart New Post offers it back and the text field holds it again.
Runs inside tests/run_gui.sh."""

import glob
import json
import os
import signal
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (HOME_ROWS, check, failures, find, focus_window, key, press,
                           signed_in, start, summary, texts_below, wait_for, wait_rows, walk)
from compose_atspi import dialog_of

TEXT = "Kept after a kill, 42 words & more"


def draft_texts(drafts):
    texts = []
    for path in glob.glob(os.path.join(drafts, "*.json")):
        try:
            with open(path) as f:
                texts.append(json.load(f).get("text"))
        except ValueError:  # a torn write would show here; the save is atomic, so never
            texts.append("<unreadable>")
    return texts


def post_text(dialog):
    field = next((n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_TEXT
                  and n.name == "Post text"), None)
    return field.queryText().getText(0, -1) if field is not None else None


def open_new_post(app):
    wait_rows(app.pid, HOME_ROWS, "Home rows")
    focus_window(app.pid)
    key("ctrl+n")


def kill(app):
    app.send_signal(signal.SIGKILL)
    app.wait()


def main(exe):
    with signed_in(exe, "ferrow-draft-kill-", reader_seconds=120) as run:
        program, env = run.program, run.env
        drafts = os.path.join(os.path.dirname(run.settings), "Drafts")
        apps = []
        try:
            app = start(program, env)
            apps.append(app)
            open_new_post(app)
            wait_for(lambda: dialog_of(app.pid), "compose dialog")
            subprocess.run(["xdotool", "type", "--delay", "20", TEXT], check=True, timeout=15)
            # The dialog stays open: the text reaches the disk only through the delayed save.
            try:
                wait_for(lambda: draft_texts(drafts) == [TEXT], "the draft file", 5)
            except AssertionError:
                check(False, "the draft file holds the text while the dialog is open, got %r"
                      % draft_texts(drafts))
            kill(app)
            check(draft_texts(drafts) == [TEXT], "the draft outlives SIGKILL, got %r"
                  % draft_texts(drafts))
            if failures:  # nothing to offer back: the restart would only wait for a question
                return summary()

            app = start(program, env)
            apps.append(app)
            open_new_post(app)
            alert = wait_for(lambda: find(app.pid, pyatspi.ROLE_ALERT), "restore question")
            question = " ".join(texts_below(alert)).strip()
            check(question.startswith("Restore the unsent post from ") and question.endswith("?"),
                  "the restore question, got %r" % question)
            press(wait_for(lambda: next((n for n in walk(alert) if n.getRole()
                                         == pyatspi.ROLE_PUSH_BUTTON and n.name == "Yes"), None),
                           "Yes button"))
            dialog = wait_for(lambda: dialog_of(app.pid), "compose dialog after Yes")
            try:
                wait_for(lambda: post_text(dialog) == TEXT, "restored text", 5)
            except AssertionError:
                check(False, "the restored Post text, got %r" % post_text(dialog))
        finally:
            for app in apps:
                if app.poll() is None:
                    kill(app)
    return summary()

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
