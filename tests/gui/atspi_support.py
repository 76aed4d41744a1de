"""What the AT-SPI checks of the real program share: walking the accessible tree as a screen
reader does, waiting for it to change, and driving the program."""

import os
import shutil
import subprocess
import time

import pyatspi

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


def texts_below(node):
    return [n.name for n in walk(node) if n.getRole() == pyatspi.ROLE_LABEL]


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


def summary():
    """The exit code of a check script: 0 when every check held."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0
