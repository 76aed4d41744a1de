"""A Bluesky account in the real program, on the local AT Protocol network of tests/peer: another
account posts (a link and a mention), reposts and replies, the test account follows it, and
through AT-SPI the Posts list's Home rows read as the rows are built for those posts. Once the
test account has muted the author, the author's profile window offers Unmute. Runs inside
tests/run_gui.sh with FERROW_BLUESKY_PEER naming the network's ready file (start.sh)."""

import json
import os
import sys
import time
import urllib.error
import urllib.request

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (check, copy_program, exit_program, find, focus_posts, focus_window,
                           key, named, press, program_env, running, settings_folder,
                           stand_in_reader, summary, wait_for, wait_rows, walk, work_folder,
                           write_accounts)

# Past dates set by the posts themselves, so the rows' dates and order are known beforehand.
CAROL_AT, LINK_AT, REPOST_AT, REPLY_AT = ("2026-04-30T08:00:00.000Z", "2026-05-01T09:00:00.000Z",
                                          "2026-05-01T09:30:00.000Z", "2026-05-01T10:00:00.000Z")


class Peer:
    """XRPC calls against the network's PDS, and its control service."""

    def __init__(self, ready_file):
        with open(ready_file) as f:
            ready = json.load(f)
        self.pds, self.control = ready["pds"], ready["control"]

    def call(self, nsid, body=None, token=None, query=""):
        request = urllib.request.Request(
            "%s/xrpc/%s%s" % (self.pds, nsid, query),
            data=None if body is None else json.dumps(body).encode("utf-8"),
            headers={"content-type": "application/json"}, method="GET" if body is None else "POST")
        if token:
            request.add_header("authorization", "Bearer " + token)
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                text = answer.read()
        except urllib.error.HTTPError as error:
            raise AssertionError("%s answered %d: %s" % (nsid, error.code, error.read()[:300]))
        return json.loads(text) if text else {}

    def account(self, stem, display_name=None):
        """A new account, signed in with createSession as the program's sign-in does."""
        handle = "%s%dt%d.test" % (stem, os.getpid(), int(time.time() * 1000) % 10**8)
        password = "pw-" + handle
        self.call("com.atproto.server.createAccount",
                  {"handle": handle, "email": handle + "@mail.test", "password": password})
        session = self.call("com.atproto.server.createSession",
                            {"identifier": handle, "password": password})
        if display_name:
            self.write(session, "app.bsky.actor.profile",
                       {"$type": "app.bsky.actor.profile", "displayName": display_name},
                       rkey="self")
        return session

    def write(self, session, collection, record, rkey=None):
        body = {"repo": session["did"], "collection": collection, "record": record}
        if rkey:
            body["rkey"] = rkey
            return self.call("com.atproto.repo.putRecord", body, session["accessJwt"])
        return self.call("com.atproto.repo.createRecord", body, session["accessJwt"])

    def post(self, session, text, created_at, facets=(), reply_to=None):
        record = {"$type": "app.bsky.feed.post", "text": text, "createdAt": created_at}
        if facets:
            record["facets"] = list(facets)
        if reply_to:
            ref = {"uri": reply_to["uri"], "cid": reply_to["cid"]}
            record["reply"] = {"root": ref, "parent": ref}
        return self.write(session, "app.bsky.feed.post", record)

    def processed(self):
        """Waits until the AppView has indexed every write."""
        urllib.request.urlopen(self.control + "/process", timeout=60).read()


def byte_span(text, piece):
    """The UTF-8 byte range of `piece` in `text`, as facets count."""
    start = text.encode("utf-8").index(piece.encode("utf-8"))
    return {"byteStart": start, "byteEnd": start + len(piece.encode("utf-8"))}


def seed(peer):
    """The posts of Home, and the rows the program builds for them, newest first."""
    amy = peer.account("amy", "Amy Example")
    carol = peer.account("carol", "Carol Writer")
    zoe = peer.account("zoe")
    carols = peer.post(carol, "Words from Carol", CAROL_AT)
    link = "https://example.com/hours"
    text = "Café hours at %s. Ask @%s" % (link, zoe["handle"])
    first = peer.post(amy, text, LINK_AT, facets=[
        {"index": byte_span(text, link),
         "features": [{"$type": "app.bsky.richtext.facet#link", "uri": link}]},
        {"index": byte_span(text, "@" + zoe["handle"]),
         "features": [{"$type": "app.bsky.richtext.facet#mention", "did": zoe["did"]}]}])
    peer.write(amy, "app.bsky.feed.repost",
               {"$type": "app.bsky.feed.repost", "createdAt": REPOST_AT,
                "subject": {"uri": carols["uri"], "cid": carols["cid"]}})
    peer.post(amy, "Open until six today.", REPLY_AT, reply_to=first)
    peer.write(zoe, "app.bsky.graph.follow",
               {"$type": "app.bsky.graph.follow", "subject": amy["did"],
                "createdAt": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime())})
    peer.processed()
    rows = ["Amy Example, Open until six today., May 1 2026 10:00, Bluesky, Public",
            "Amy Example boosted Carol Writer, Words from Carol, April 30 2026 08:00, Bluesky, "
            "Public",
            "Amy Example, %s, May 1 2026 09:00, Bluesky, Public" % text]
    return amy, zoe, rows


def read_home(app, peer, amy, zoe, home_rows):
    posts = wait_rows(app.pid, home_rows, "Home rows")
    if posts is not None:
        # Muted after Home was read, so the rows stay; the profile asks afresh.
        peer.call("app.bsky.graph.muteActor", {"actor": amy["did"]}, zoe["accessJwt"])
        focus_window(app.pid)
        focus_posts(posts)
        key("ctrl+shift+p")
        choice = wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "View Profile"),
                          "View Profile")
        press(wait_for(lambda: next((n for n in walk(choice) if n.name == "OK" and
                                     n.getRole() == pyatspi.ROLE_PUSH_BUTTON), None), "OK"))
        profile = wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Profile"), "Profile")
        text = wait_for(lambda: next((n for n in walk(profile) if n.name == "Profile" and
                                      n.getRole() == pyatspi.ROLE_TEXT), None), "Profile text")
        body = text.queryText().getText(0, -1)
        check("Relationship: you follow them, they do not follow you, muted" in body,
              "the profile tells the relationship: %r" % body)
        buttons = named(profile, pyatspi.ROLE_PUSH_BUTTON)
        check(all(b in buttons for b in ("Unfollow", "Unmute", "Block")),
              "the profile offers Unfollow, Unmute and Block: %r" % buttons)
        key("Escape")
        wait_for(lambda: find(app.pid, pyatspi.ROLE_DIALOG, "Profile") is None,
                 "Profile closed")
    exit_program(app, "Exit after reading Home")


def main(exe):
    ready_file = os.environ.get("FERROW_BLUESKY_PEER")
    if not ready_file or not os.path.isfile(ready_file):
        print("FERROW_BLUESKY_PEER names no running network (tests/peer/start.sh)")
        return 1
    peer = Peer(ready_file)
    amy, zoe, home_rows = seed(peer)

    with work_folder("ferrow-bluesky-") as work, stand_in_reader(work):
        program = copy_program(exe, os.path.join(work, "app"))
        # The account as the program's own sign-in keeps it: the refresh token as the client
        # secret, the access token, the handle and the DID.
        write_accounts(settings_folder(program), entries=[
            {"instance": peer.pds, "client_id": zoe["handle"], "client_secret": zoe["refreshJwt"],
             "access_token": zoe["accessJwt"], "display_name": zoe["handle"],
             "account_id": zoe["did"], "platform": "bluesky"}])
        with running(program, program_env()) as app:
            read_home(app, peer, amy, zoe, home_rows)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
