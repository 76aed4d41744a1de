"""What the AT-SPI checks of the real program share: walking the accessible tree as a screen
reader does, waiting for it to change, driving the program, and setting it up: a work folder, a
stand-in server, a stand-in screen reader, a stand-in browser and a copied program signed in to
the server."""

import contextlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
# The loopback Mastodon stand-in, and the one that adds a user's own posts.
MASTODON_STUB = os.path.join(HERE, "..", "e2e", "mastodon_stub.py")
DYNAMIC_STUB = os.path.join(HERE, "dynamic_stub.py")

# The rows the stand-in's Home and Mentions read as.
HOME_ROWS = [
    "Amy Example, Good morning & welcome, May 1 2026 10:00, Web, Public",
    "bob, Second line, May 1 2026 09:30, Unlisted",
    "Zoe boosted Amy Example, Boosted words, April 30 2026 08:00, Web, Public",
    "Amy Example, Fourth post, May 1 2026 08:00, Web, Public",
]
MENTION_ROWS = ["Amy Example, @zoe hello you, May 1 2026 07:00, Web, Public"]

TIMEOUT = 15.0
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)


def wait_for(find, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree changes while it is read
            found = None
        if found:
            return found
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def walk(node, depth=0):
    if node is None or depth > 20:
        return
    yield node
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def apps_of(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                yield app
        except Exception:
            continue


def find(pid, role, name=None, showing_only=True):
    for app in apps_of(pid):
        for node in walk(app):
            try:
                if node.getRole() != role or (name is not None and node.name != name):
                    continue
                if showing_only and not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                return node
            except Exception:
                continue
    return None


def named(node, role):
    """The names of the controls of `role` below `node`, in order."""
    return [n.name for n in walk(node) if n.getRole() == role]


def texts_below(node):
    return [n.name for n in walk(node) if n.getRole() == pyatspi.ROLE_LABEL]


def describe_windows(pid):
    """What stands on the screen, for a failure's log: each showing alert's and dialog's title
    and texts, and the status bar."""
    lines = []
    for app in apps_of(pid):
        for node in walk(app):
            try:
                if node.getRole() not in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
                    continue
                if not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                lines.append("%s %r: %r" % (node.getRoleName(), node.name, texts_below(node)))
            except Exception:
                continue
    lines.append("status bar: %r" % status_text(pid))
    return "\n".join(lines)


def press(node):
    node.queryAction().doAction(0)


def answer_alert(pid, expected_text):
    alert = wait_for(lambda: find(pid, pyatspi.ROLE_ALERT), "message box")
    check(expected_text in " ".join(texts_below(alert)),
          "message box says %r, got %r" % (expected_text, texts_below(alert)))
    ok = wait_for(lambda: next((n for n in walk(alert) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                and n.name == "OK"), None), "OK button")
    press(ok)


def wait_exit(process, expected, what):
    try:
        code = process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        code = "still running"
    check(code == expected, "%s: exit code %r, expected %r" % (what, code, expected))


def copy_program(exe, folder, exist_ok=False):
    os.makedirs(folder, exist_ok=exist_ok)
    target = os.path.join(folder, "ferrowsocial")
    shutil.copy(exe, target)
    return target


# --- driving the program -----------------------------------------------------------------------

def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(names), check=True, timeout=15)
    time.sleep(0.2)


def type_text(text, delay=40):
    subprocess.run(["xdotool", "type", "--delay", str(delay), text], check=True, timeout=30)
    time.sleep(0.2)


def focus_window(pid, title="FerrowSocial"):
    """Without a window manager nobody gives the X input focus to the program's window, or to a
    dialog it opens (the last window of that title is the newest)."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid),
                            "--name", "^%s$" % re.escape(title)], capture_output=True, text=True,
                           timeout=15)
    window = found.stdout.split()[-1]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=15)


def program_env():
    """The program's environment: dates in UTC and texts in UTF-8, whatever the machine's."""
    return dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8")


def start(program, env):
    app = subprocess.Popen([program], env=env)
    try:
        wait_for(lambda: find(app.pid, pyatspi.ROLE_FRAME, "FerrowSocial"), "main window")
    except AssertionError:
        stop_program(app)
        raise
    return app


def choose_from_menu(pid, access_key, item):
    """Opens a menu of the menu bar by its access key and chooses one of its items, as a user
    does. An item chosen while its menu is closed makes GTK select it in an unmapped menu and
    then look for that menu among the item's accessible parents, past the top of the tree; a
    menu opened through its accessible action pops up without an event, and GTK warns of both."""
    focus_window(pid)
    key("alt+" + access_key)
    press(wait_for(lambda: find(pid, pyatspi.ROLE_MENU_ITEM, item), item + " in the open menu"))


def exit_program(app, what):
    choose_from_menu(app.pid, "f", "Exit")
    wait_exit(app, 0, what)


def stop_program(app):
    """Kills a copy still running after a failed check; one that ended is left as it is."""
    if app is not None and app.poll() is None:
        app.kill()
        app.wait()


@contextlib.contextmanager
def running(program, env):
    """The program started (as `start` does), and killed on the way out if a failed check left
    it running."""
    app = start(program, env)
    try:
        yield app
    finally:
        stop_program(app)


def status_text(pid):
    status = find(pid, pyatspi.ROLE_STATUS_BAR)
    return status.name if status is not None else None


def wait_status(pid, text):
    """Waits for the status bar to read `text`; a check that fails with what it reads instead."""
    try:
        wait_for(lambda: status_text(pid) == text, "status %r" % text)
        return True
    except AssertionError:
        check(False, "status bar should read %r, reads %r" % (text, status_text(pid)))
        return False


# --- reading the Posts list --------------------------------------------------------------------

def rows_of(pid):
    posts = find(pid, pyatspi.ROLE_LIST, "Posts")
    if posts is None:
        return None, []
    return posts, [n.name for n in walk(posts) if n.getRole() == pyatspi.ROLE_TABLE_CELL]


def wait_rows(pid, expected, what):
    def ready():
        posts, rows = rows_of(pid)
        return posts if rows == expected else None
    try:
        return wait_for(ready, what)
    except AssertionError:
        check(False, "%s: rows read %r" % (what, rows_of(pid)[1]))
        return None


def selected_row(posts):
    try:
        selection = posts.querySelection()
        if selection.nSelectedChildren < 1:
            return None
        return selection.getSelectedChild(0).name
    except Exception:
        return None


def focus_posts(posts):
    posts.queryComponent().grabFocus()
    wait_for(lambda: posts.getState().contains(pyatspi.STATE_FOCUSED), "Posts focused")


# --- setting up --------------------------------------------------------------------------------

@contextlib.contextmanager
def work_folder(prefix):
    """A temporary folder for one run, removed with all it holds."""
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class StubServer:
    def __init__(self, port, log_file):
        self.port, self.log_file = port, log_file
        self.instance = "http://127.0.0.1:%s" % port

    def requests(self):
        """The request lines the server saw so far."""
        with open(self.log_file) as log:
            return log.read().splitlines()


@contextlib.contextmanager
def stub_server(folder, script=MASTODON_STUB, name=None, args=()):
    """A stand-in server on a loopback port, logging its request lines into `folder`; `name`
    tells apart the files of several servers in one folder, `args` go to the script."""
    if name is None:
        port_file, log_file = os.path.join(folder, "port"), os.path.join(folder, "requests.log")
    else:
        port_file, log_file = (os.path.join(folder, name + ".port"),
                               os.path.join(folder, name + ".log"))
    server = subprocess.Popen(["/usr/bin/python3", script, port_file, log_file] + list(args))
    try:
        port = wait_for(lambda: os.path.isfile(port_file) and open(port_file).read(),
                        "stub server")
        yield StubServer(port, log_file)
    finally:
        server.kill()
        server.wait()


@contextlib.contextmanager
def stand_in_reader(folder, seconds=300):
    """The program refuses to start without a screen reader: a stand-in process named orca."""
    os.makedirs(folder, exist_ok=True)
    reader_exe = os.path.join(folder, "orca")
    shutil.copy("/bin/sleep", reader_exe)
    reader = subprocess.Popen([reader_exe, str(seconds)])
    try:
        yield reader
    finally:
        reader.kill()
        reader.wait()


class StandInBrowser:
    """An xdg-open first on PATH that records the arguments of each call, one file per call
    written whole, so a call is never read half done."""

    def __init__(self, folder):
        self.bin_dir, self.calls_dir = os.path.join(folder, "bin"), os.path.join(folder, "opened")
        os.makedirs(self.bin_dir, exist_ok=True)
        os.makedirs(self.calls_dir, exist_ok=True)
        self.opener = os.path.join(self.bin_dir, "xdg-open")
        with open(self.opener, "w") as script:
            script.write("#!/bin/sh\n"
                         "call=$(mktemp '{0}/.call.XXXXXX') || exit 1\n"
                         "printf '%s\\n' \"$@\" > \"$call\"\n"
                         "mv \"$call\" '{0}'/$(date +%s%N).$$\n".format(self.calls_dir))
        os.chmod(self.opener, 0o755)

    def env(self, env):
        """`env` with the stand-in found first; BROWSER too, for an xdg-open that asks it."""
        return dict(env, BROWSER=self.opener,
                    PATH=self.bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin"))

    def calls(self):
        """The arguments of each call so far, oldest first."""
        calls = []
        for name in sorted(n for n in os.listdir(self.calls_dir) if not n.startswith(".")):
            with open(os.path.join(self.calls_dir, name)) as call:
                calls.append(call.read().splitlines())
        return calls


def settings_folder(program):
    """The Settings folder of a copied program's portable data folder."""
    return os.path.join(os.path.dirname(program), "Data", "Settings")


def mastodon_account(instance, name="zoe", token="token", secret="secret"):
    return {"instance": instance, "client_id": "id", "client_secret": secret,
            "access_token": token, "display_name": name, "account_id": "1",
            "platform": "mastodon"}


def write_accounts(settings, instance=None, entries=None):
    """The accounts file in `settings`: `entries` as given, or one Mastodon account, zoe, on
    `instance`. It is an older accounts file that holds the secrets in plain (the program reads
    it as it is and moves them out)."""
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "accounts.json"), "w") as accounts:
        json.dump(entries if entries is not None else [mastodon_account(instance)], accounts)


class SignedIn:
    """What signed_in sets up: the work folder, the server, the copied program and its
    Settings folder, and the environment to start it in."""

    def __init__(self, work, server, program, settings):
        self.work, self.server, self.program, self.settings = work, server, program, settings
        self.env = program_env()


@contextlib.contextmanager
def signed_in(exe, prefix, stub=MASTODON_STUB, reader_seconds=300):
    """A copy of the program signed in to a stand-in server, with a stand-in screen reader;
    the program is not started."""
    with work_folder(prefix) as work, stub_server(work, stub) as server, \
            stand_in_reader(work, reader_seconds):
        program = copy_program(exe, os.path.join(work, "app"))
        settings = settings_folder(program)
        write_accounts(settings, server.instance)
        yield SignedIn(work, server, program, settings)


class Session:
    """The program started signed in to the stand-in server, with a stand-in screen reader,
    Home read and its window focused. `Session(exe)`, or `Session.exe = exe` then `Session()`."""

    exe = None

    def __init__(self, exe=None, prefix="ferrow-dialogs-", stub=MASTODON_STUB):
        if exe is not None:
            self.exe = exe
        self.prefix, self.stub = prefix, stub

    def __enter__(self):
        with contextlib.ExitStack() as stack:
            self.run = stack.enter_context(signed_in(self.exe, self.prefix, self.stub))
            self.work, self.server = self.run.work, self.run.server
            self.log_file = self.server.log_file
            self.app = stack.enter_context(running(self.run.program, self.run.env))
            self.posts = wait_rows(self.app.pid, HOME_ROWS, "Home rows")
            focus_window(self.app.pid)
            self._cleanup = stack.pop_all()
        return self

    def __exit__(self, *exc):
        self._cleanup.close()

    def dialog(self, title):
        return wait_for(lambda: find(self.app.pid, pyatspi.ROLE_DIALOG, title), title)

    def gone(self, title):
        return wait_for(lambda: find(self.app.pid, pyatspi.ROLE_DIALOG, title) is None,
                        title + " closed")


def summary():
    """The exit code of a check script: 0 when every check held."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0
