"""What an Orca user hears: the real Orca 43 and the real program in one D-Bus session under Xvfb
with a window manager, and a stand-in speech-dispatcher that logs what each client asks to speak
(Orca's texts are told apart from the program's by the client name). Keys come from xdotool, as
from a keyboard. Runs inside tests/screenreader/run_orca.sh."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from http.server import ThreadingHTTPServer

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gui"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import mastodon_stub  # noqa: E402
from atspi_support import (check, copy_program, exit_program, failures, find, key,  # noqa: E402
                           program_env, rows_of, settings_folder, start, stop_program, summary,
                           type_text, wait_for, write_accounts)

STANDIN = os.path.join(HERE, "speechd_standin.py")

# Home gets four more posts than the stub's own, two of them by Eve, for find to jump over rows.
EVE = mastodon_stub.account("eve", "Eve Example", "203")
MORE_HOME = [
    mastodon_stub.status("105", EVE, "<p>Evening walk</p>", "2026-05-01T07:50:00.000Z"),
    mastodon_stub.status("104", mastodon_stub.BOB, "<p>Quiet night</p>",
                         "2026-05-01T07:40:00.000Z"),
    mastodon_stub.status("103", EVE, "<p>Late notes</p>", "2026-05-01T07:30:00.000Z"),
    mastodon_stub.status("102", mastodon_stub.BOB, "<p>Closing words</p>",
                         "2026-05-01T07:20:00.000Z"),
]
# Words that only one Home row holds, in the rows' order.
HOME_WORDS = ["Good morning", "Second line", "Boosted words", "Fourth post", "Evening walk",
              "Quiet night", "Late notes", "Closing words"]
MENTION_WORDS = "hello you"
# An utterance heard "at once" begins within this many seconds of being asked for.
AT_ONCE = 0.5


class Speech:
    """The stand-in's log, read as a screen-reader user hears it."""

    def __init__(self, path):
        self.path = path

    def records(self):
        latest = {}
        with open(self.path, encoding="utf-8") as log:
            for line in log:
                if line.endswith("\n"):
                    record = json.loads(line)
                    latest[record["id"]] = record
        return sorted(latest.values(), key=lambda r: r["id"])

    def said(self, who, words, since, timeout=8.0):
        """The first text of `who` ("orca" or "program") asked for after `since` that holds
        `words`; None when none came within the timeout."""
        def first():
            for record in self.records():
                if (record["queued"] >= since and words.lower() in record["text"].lower()
                        and client_of(record) == who):
                    return record
            return None
        try:
            return wait_for(first, "%s saying %r" % (who, words), timeout)
        except AssertionError:
            return None

    def outcome(self, record, timeout=8.0):
        """The record once it was spoken or cut short."""
        def done():
            for r in self.records():
                if r["id"] == record["id"] and r["outcome"] != "speaking":
                    return r
            return None
        return wait_for(done, "the end of %r" % record["text"], timeout)

    def transcript(self):
        """Every text as heard: seconds from the first, client, priority, outcome, text."""
        records = self.records()
        start = records[0]["queued"] if records else 0
        return "\n".join("%6.2f %-8s %-8s %-9s %s" % (r["queued"] - start, client_of(r),
                                                      r["priority"], r["outcome"], r["text"])
                         for r in records)

    def orca_texts(self, since):
        return [r["text"] for r in self.records()
                if r["queued"] >= since and client_of(r) == "orca"]


def client_of(record):
    parts = record["client"].split(":")
    name = parts[1].lower() if len(parts) > 1 else ""
    return {"orca": "orca", "ferrowsocial": "program"}.get(name, name)


def serve_stub(log_file):
    mastodon_stub.HOME.extend(MORE_HOME)
    mastodon_stub.Handler.log_file = log_file
    server = ThreadingHTTPServer(("127.0.0.1", 0), mastodon_stub.Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_orca(work, env, speech):
    prefs = os.path.join(work, "orca-prefs")  # a first start: Orca writes its defaults there
    os.makedirs(prefs)
    since = time.time()
    orca = subprocess.Popen(["/usr/bin/orca", "--user-prefs", prefs, "--enable", "speech",
                             "--debug-file", os.path.join(work, "orca-debug.txt")],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ready = speech.said("orca", "Screen reader on", since, timeout=20)
    if ready is None:
        raise AssertionError("Orca did not start speaking; its log: " +
                             open(os.path.join(work, "orca-debug.txt")).read()[-3000:])
    speech.outcome(ready)
    return orca


def heard_row(speech, what, words, since, timeout=8.0):
    record = speech.said("orca", words, since, timeout)
    check(record is not None, "%s: Orca reads %r; it said %r" % (what, words,
                                                                  speech.orca_texts(since)))
    return record


def press(*names):
    since = time.time()
    key(*names)
    return since


def main(exe):
    missing = [tool for tool in ("/usr/bin/orca", "/usr/bin/openbox") if not os.path.exists(tool)]
    if missing:
        print("skipped: not installed:", " ".join(missing))
        return 77
    work = tempfile.mkdtemp(prefix="ferrow-orca-")
    socket_path, speech_log = os.path.join(work, "speechd.sock"), os.path.join(work, "speech.log")
    open(speech_log, "w").close()
    env = dict(program_env(), SPEECHD_ADDRESS="unix_socket:" + socket_path,
               GSETTINGS_BACKEND="memory")
    speech = Speech(speech_log)
    helpers = [subprocess.Popen(["/usr/bin/openbox"], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL),
               subprocess.Popen(["/usr/bin/python3", STANDIN, socket_path, speech_log])]
    server = serve_stub(os.path.join(work, "requests.log"))
    app = None
    try:
        wait_for(lambda: os.path.exists(socket_path), "the stand-in speech-dispatcher")
        helpers.append(start_orca(work, env, speech))

        program = copy_program(exe, os.path.join(work, "app"))
        write_accounts(settings_folder(program), "http://127.0.0.1:%d" % server.server_address[1])
        app = start(program, env)
        posts = wait_for(lambda: len(rows_of(app.pid)[1]) == len(HOME_WORDS) and
                         rows_of(app.pid)[0], "Home rows")
        since = time.time()
        posts.queryComponent().grabFocus()
        heard_row(speech, "the Posts list takes the focus", HOME_WORDS[0], since)

        since = press("Down")
        heard_row(speech, "Down", HOME_WORDS[1], since)

        # The program's speech yields to the next key's answer at once: Orca's echo of Ctrl, the
        # row that Down reaches.
        for next_key, answer in (("ctrl", None), ("Down", HOME_WORDS[2])):
            since = press("ctrl+shift+i")
            where = speech.said("program", "Account name zoe", since)
            check(where is not None, "Where am I is spoken by the program")
            if where is None:
                continue
            wait_for(lambda: any(r["id"] == where["id"] and r["started"] for r in
                                 speech.records()), "Where am I being spoken")
            since = press(next_key)
            check(speech.outcome(where)["outcome"] == "cancelled",
                  "%s cuts the program's Where am I short" % next_key)
            if answer is None:
                continue
            row = heard_row(speech, next_key + " during Where am I", answer, since)
            if row is not None:
                row = speech.outcome(row)
                check(row["started"] - row["queued"] < AT_ONCE,
                      "Orca reads the row at once, not %.1f s late" %
                      (row["started"] - row["queued"]))

        # Find jumps from row 3 over row 4 to row 5; the next Down goes on from there.
        since = press("ctrl+f")
        wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Find"), "the Find dialog")
        type_text("eve", delay=60)
        since = press("Return")
        heard_row(speech, "Find eve", HOME_WORDS[4], since)
        since = press("Down")
        heard_row(speech, "Down after Find", HOME_WORDS[5], since)
        since = press("F3")
        heard_row(speech, "F3", HOME_WORDS[6], since)
        since = press("Down")
        heard_row(speech, "Down after F3", HOME_WORDS[7], since)

        # A refill (F5) keeps the row and reads it; Up goes on from it.
        since = press("F5")
        heard_row(speech, "F5", HOME_WORDS[7], since)
        since = press("Up")
        heard_row(speech, "Up after F5", HOME_WORDS[6], since)

        # Another timeline: its selected row is read. In Timelines, Ctrl+3 is read too, and Down
        # goes on from it.
        since = press("ctrl+2")
        heard_row(speech, "Ctrl+2", MENTION_WORDS, since)
        timelines = wait_for(lambda: find(app.pid, pyatspi.ROLE_LIST, "Timelines"),
                             "the Timelines list")
        since = time.time()
        timelines.queryComponent().grabFocus()
        heard_row(speech, "Timelines takes the focus", "Mentions", since)
        since = press("ctrl+3")
        heard_row(speech, "Ctrl+3 in Timelines", "Notifications", since)
        since = press("Down")
        heard_row(speech, "Down in Timelines after Ctrl+3", "Messages", since)

        exit_program(app, "Exit")
    finally:
        stop_program(app)
        for helper in reversed(helpers):
            helper.terminate()
            try:
                helper.wait(timeout=5)
            except subprocess.TimeoutExpired:
                helper.kill()
                helper.wait()
        server.shutdown()
        if failures:
            print("What was spoken:\n" + speech.transcript())
        if os.environ.get("FERROW_KEEP_SCREENREADER_LOG"):
            print("speech log:", speech_log)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
