"""Adding Mastodon accounts by keyboard in the real program, read through AT-SPI. Started on an
empty data folder, the program opens the add-account dialog with its controls named; the user
types a loopback server's address, the code dialog says the code will arrive by itself, the
test plays the browser (the server's sign-in page sends it back to the program with the code),
the field fills, "Code received from the browser." is in the status bar, Enter signs in and
Home fills. A second server that refuses the loopback redirect gets a dialog that asks for the
code, and the code is typed. No real browser starts: a stand-in xdg-open records the address.
Runs inside tests/run_gui.sh."""

import contextlib
import json
import os
import re
import sys
import urllib.error
import urllib.parse
import urllib.request

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (HOME_ROWS, StandInBrowser, check, copy_program, describe_windows,
                           exit_program, find, focus_window, key, program_env, running,
                           settings_folder, stand_in_reader, stub_server, summary,
                           type_text, wait_for, wait_rows, wait_status, walk, work_folder)

OOB = "urn:ietf:wg:oauth:2.0:oob"
BY_ITSELF = ("Your browser has opened. Sign in and approve FerrowSocial. The code then arrives "
             "here by itself. You can also paste it here.")
PASTE = ("Your browser has opened. Sign in, approve FerrowSocial, then paste the authorization "
         "code here.")
# Whoever asks the loopback listener goes straight to it, never through a proxy.
DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def in_dialog(dialog, role, name):
    return next((n for n in walk(dialog) if n.getRole() == role and n.name == name
                 and n.getState().contains(pyatspi.STATE_SHOWING)), None)


def text_of(node):
    return node.queryText().getText(0, -1) if node is not None else None


def focused(node):
    return node is not None and node.getState().contains(pyatspi.STATE_FOCUSED)


def add_account_dialog(pid):
    """The add-account dialog's controls by name and role, Bluesky's password field among
    them; left on Mastodon."""
    dialog = wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "Add Account"), "Add Account dialog")
    account_type = in_dialog(dialog, pyatspi.ROLE_COMBO_BOX, "Account type")
    instance = in_dialog(dialog, pyatspi.ROLE_TEXT, "Mastodon instance")
    check(account_type is not None, "Account type is a named choice")
    check(instance is not None and text_of(instance) == "https://mastodon.social",
          "Mastodon instance is a named field holding the default server")
    check(instance is not None and instance.description == "Mastodon instance",
          "Mastodon instance has its tool tip")
    for name in ("OK", "Cancel"):
        check(in_dialog(dialog, pyatspi.ROLE_PUSH_BUTTON, name) is not None, "button %r" % name)
    if account_type is not None:
        account_type.querySelection().selectChild(1)
        try:
            wait_for(lambda: in_dialog(dialog, pyatspi.ROLE_PASSWORD_TEXT,
                                       "Bluesky app password"), "Bluesky fields")
        except AssertionError:
            pass
        check(in_dialog(dialog, pyatspi.ROLE_TEXT, "Bluesky handle") is not None,
              "Bluesky handle is a named field")
        check(in_dialog(dialog, pyatspi.ROLE_PASSWORD_TEXT, "Bluesky app password") is not None,
              "Bluesky app password is a named password field")
        check(in_dialog(dialog, pyatspi.ROLE_TEXT, "Mastodon instance") is None,
              "the Mastodon field hides for Bluesky")
        account_type.querySelection().selectChild(0)
        wait_for(lambda: in_dialog(dialog, pyatspi.ROLE_TEXT, "Mastodon instance"),
                 "Mastodon field again")
    return dialog


def shows_typed(field, text, what):
    """The field reads what was typed, once the program has taken the last keys."""
    try:
        wait_for(lambda: text_of(field) == text, what, 5)
    except AssertionError:
        check(False, "%s reads %r, expected %r" % (what, text_of(field), text))


def type_server(pid, dialog, address):
    """Tab to the server field, type the address, Enter."""
    focus_window(pid, "Add Account")
    instance = in_dialog(dialog, pyatspi.ROLE_TEXT, "Mastodon instance")
    if not focused(instance):
        key("Tab")
    check(wait_for(lambda: focused(instance), "server field focused", 5), "Tab reaches the field")
    key("ctrl+a")
    type_text(address)
    shows_typed(instance, address, "typed address")
    key("Return")


def code_dialog(pid, description):
    dialog = wait_for(lambda: find(pid, pyatspi.ROLE_DIALOG, "Mastodon Authorization Code"),
                      "code dialog")
    check(dialog.description == description,
          "code dialog description, got %r" % dialog.description)
    shown = [" ".join(n.name.split()) for n in walk(dialog) if n.getRole() == pyatspi.ROLE_LABEL]
    check(description in shown, "the dialog shows the same words, got %r" % shown)
    field = wait_for(lambda: in_dialog(dialog, pyatspi.ROLE_TEXT, "Authorization code"),
                     "Authorization code field")
    for name in ("Open authorization page again", "OK", "Cancel"):
        check(in_dialog(dialog, pyatspi.ROLE_PUSH_BUTTON, name) is not None, "button %r" % name)
    focus_window(pid, "Mastodon Authorization Code")
    try:
        wait_for(lambda: focused(field), "code field focused", 5)
    except AssertionError:
        check(False, "the code field has the focus when the dialog opens")
    return dialog, field


def opened_pages(browser, count):
    def ready():
        pages = [call[0] for call in browser.calls()]
        return pages if len(pages) >= count else None
    return wait_for(ready, "%d page(s) opened in the browser" % count)


def query_of(url):
    return {k: v[0] for k, v in urllib.parse.parse_qs(urllib.parse.urlsplit(url).query).items()}


def get_status(url):
    try:
        with DIRECT.open(url, timeout=10) as answer:
            return answer.status, answer.geturl(), answer.read().decode("utf-8")
    except urllib.error.HTTPError as error:
        return error.code, url, ""


def forms(server, path):
    return [query_of("?" + line.split(" ", 2)[2]) for line in server.requests()
            if line.startswith("FORM %s " % path)]


def add_accounts(app, browser, servers):
    first, second = (server.instance for server in servers)
    # An empty data folder: the dialog opens by itself. The address is typed, the program
    # registers and opens the sign-in page.
    dialog = add_account_dialog(app.pid)
    type_server(app.pid, dialog, first)
    dialog, field = code_dialog(app.pid, BY_ITSELF)
    page = opened_pages(browser, 1)[0]
    query = query_of(page)
    check(page.startswith(first + "/oauth/authorize?"), "sign-in page on the server: %r" % page)
    redirect = query.get("redirect_uri", "")
    check(re.fullmatch(r"http://127\.0\.0\.1:\d+/callback", redirect) is not None,
          "the page sends the browser back to the program, got %r" % redirect)
    check(query.get("code_challenge_method") == "S256" and query.get("code_challenge"),
          "PKCE asked of a server that advertises S256")

    # The browser: another page's state is turned away, the sign-in page's redirect fills
    # the code in.
    refused, _, _ = get_status(redirect + "?" +
                               urllib.parse.urlencode({"code": "stolen", "state": "other"}))
    check(refused == 400, "a wrong state is refused, got %r" % refused)
    status, landed, _ = get_status(page)
    check(status == 200 and landed.startswith(redirect + "?"),
          "the browser lands on the program's listener: %r %r" % (status, landed))
    code = query_of(landed).get("code", "")
    try:
        wait_for(lambda: text_of(field) == code, "code filled in")
    except AssertionError:
        check(False, "the code field reads %r, expected %r" % (text_of(field), code))
    wait_status(app.pid, "Code received from the browser.")
    check(focused(field), "the filled field keeps the focus")
    focus_window(app.pid, "Mastodon Authorization Code")
    key("Return")
    wait_rows(app.pid, HOME_ROWS, "Home rows after signing in")
    tokens = forms(servers[0], "/oauth/token")
    check(len(tokens) == 1 and tokens[0].get("redirect_uri") == redirect and
          tokens[0].get("code") == code and tokens[0].get("code_verifier"),
          "the code went to the token step with its redirect and verifier: %r" % tokens)
    apps = forms(servers[0], "/api/v1/apps")
    check(len(apps) == 1 and "website" not in apps[0],
          "registered once, without a made-up website: %r" % apps)

    # A server that refuses the loopback redirect: the dialog asks for the code, which the
    # user copies from the page and types.
    # File, then its first item, Add Account.
    focus_window(app.pid, "FerrowSocial")
    key("alt+f")
    wait_for(lambda: find(app.pid, pyatspi.ROLE_MENU_ITEM, "Add Account"), "File menu open")
    key("Return")
    try:
        dialog = wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Add Account"),
                          "Add Account dialog again")
    except AssertionError:
        print("%s\nprogram %r" % (describe_windows(app.pid), app.poll()), flush=True)
        raise
    type_server(app.pid, dialog, second)
    dialog, field = code_dialog(app.pid, PASTE)
    page = opened_pages(browser, 2)[1]
    check(query_of(page).get("redirect_uri") == OOB, "the page shows the code: %r" % page)
    status, _, shown = get_status(page)
    match = re.search(r'value="([^"]+)"', shown)
    check(status == 200 and match is not None, "the page shows a code: %r" % shown)
    if match:
        focus_window(app.pid, "Mastodon Authorization Code")
        type_text(match.group(1))
        shows_typed(field, match.group(1), "typed code")
        key("Return")
    try:
        accounts = wait_for(lambda: find(app.pid, pyatspi.ROLE_LIST, "Accounts"),
                            "Accounts list with two accounts")
    except AssertionError:
        print(describe_windows(app.pid), flush=True)
        raise
    rows = [n.name for n in walk(accounts) if n.getRole() == pyatspi.ROLE_TABLE_CELL]
    expected = ["zoe on 127.0.0.1:%s" % server.port for server in servers]
    check(rows == expected, "account rows %r, expected %r" % (rows, expected))
    wait_rows(app.pid, HOME_ROWS, "Home rows of the second account")
    tokens = forms(servers[1], "/oauth/token")
    check(len(tokens) == 1 and tokens[0].get("redirect_uri") == OOB,
          "the typed code went out with the out-of-band address: %r" % tokens)

    exit_program(app, "Exit after adding accounts")


def check_stored(program, servers):
    with open(os.path.join(settings_folder(program), "accounts.json")) as f:
        stored = json.load(f)
    check([a.get("instance") for a in stored] == [server.instance for server in servers],
          "both accounts stored, got %r" % stored)


def main(exe):
    with contextlib.ExitStack() as stack:
        work = stack.enter_context(work_folder("ferrow-accounts-"))
        servers = [stack.enter_context(stub_server(work, name="loopback")),
                   stack.enter_context(stub_server(work, name="oob", args=["--refuse-loopback"]))]
        stack.enter_context(stand_in_reader(work))
        browser = StandInBrowser(work)
        program = copy_program(exe, os.path.join(work, "app"))
        app = stack.enter_context(running(program, browser.env(program_env())))
        add_accounts(app, browser, servers)
        check_stored(program, servers)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
