"""A loopback stand-in for a Mastodon server: answers the timeline requests with fixed records
and logs every request line to a file. Run: mastodon_stub.py <port-file> <log-file>
[--refuse-loopback]. It also signs in (class OAuth); the forms it is sent are logged as
"FORM <path> <form>"."""
import base64
import hashlib
import html
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlsplit


def account(acct, name, id_):
    return {"id": id_, "username": acct.split("@")[0], "acct": acct, "display_name": name,
            "url": f"https://m.example/@{acct}", "note": "", "avatar": "", "bot": False}


def status(id_, who, html, created, visibility="public", app="Web", **extra):
    record = {"id": id_, "uri": f"https://m.example/statuses/{id_}",
              "url": f"https://m.example/@{who['acct']}/{id_}", "created_at": created,
              "account": who, "content": html, "spoiler_text": "", "visibility": visibility,
              "sensitive": False, "media_attachments": [], "mentions": [], "tags": [],
              "emojis": [], "reblog": None, "poll": None, "card": None, "in_reply_to_id": None,
              "application": {"name": app} if app else None, "language": "en",
              "replies_count": 0, "reblogs_count": 0, "favourites_count": 0}
    record.update(extra)
    return record


AMY = account("amy@other.example", "Amy Example", "201")
BOB = account("bob", "", "202")
ZOE = account("zoe", "Zoe", "1")

HOME = [
    status("110", AMY, "<p>Good morning &amp; welcome</p>", "2026-05-01T10:00:00.000Z"),
    status("109", BOB, "<p>Second<br>line</p>", "2026-05-01T09:30:00.000Z", visibility="unlisted",
           app=None),
    status("108", ZOE, "", "2026-05-01T09:00:00.000Z",
           reblog=status("90", AMY, "<p>Boosted words</p>", "2026-04-30T08:00:00.000Z")),
    status("107", AMY, "<p>Fourth post</p>", "2026-05-01T08:00:00.000Z"),
]
MENTIONS = [
    {"id": "501", "type": "mention", "created_at": "2026-05-01T07:00:00.000Z", "account": AMY,
     "status": status("106", AMY, "<p><span class=\"h-card\"><a href=\"https://m.example/@zoe\">"
                      "@<span>zoe</span></a></span> hello you</p>", "2026-05-01T07:00:00.000Z",
                      mentions=[{"id": "1", "username": "zoe", "acct": "zoe",
                                 "url": "https://m.example/@zoe"}])},
]
ROUTES = {
    "/api/v1/timelines/home": HOME,
    "/api/v1/notifications": MENTIONS,
    "/api/v1/accounts/verify_credentials": ZOE,
    "/api/v2/instance": {"domain": "m.example", "version": "4.3.0",
                         "configuration": {"statuses": {"max_characters": 500}}},
}


OOB = "urn:ietf:wg:oauth:2.0:oob"


class OAuth:
    """Signing in as a Mastodon server does it: /api/v1/apps registers, the authorize page
    approves at once (showing the code for the out-of-band address, else sending the browser
    to the registered redirect with the code and state), /oauth/token checks the code, its
    redirect and the PKCE verifier. With refuse_loopback only the out-of-band address is
    accepted at registration."""
    refuse_loopback = False
    lock = threading.Lock()
    redirects = []
    codes = {}  # code -> (redirect_uri, code_challenge)
    issued = 0

    @staticmethod
    def challenge(verifier):
        digest = hashlib.sha256(verifier.encode("ascii")).digest()
        return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")

    @classmethod
    def answer(cls, handler, path, query):
        """(status, headers, body) for an OAuth request, None for any other."""
        form = {}
        if handler.command == "POST" and path in ("/api/v1/apps", "/oauth/token"):
            length = int(handler.headers.get("Content-Length") or 0)
            form = {k: v[0] for k, v in parse_qs(handler.rfile.read(length).decode("utf-8"),
                                                   keep_blank_values=True).items()}
            handler.log_line("FORM %s %s" % (path, urlencode(sorted(form.items()))))
        params = {k: v[0] for k, v in parse_qs(query, keep_blank_values=True).items()}
        base = "http://%s:%d" % handler.server.server_address[:2]
        with cls.lock:
            if path == "/.well-known/oauth-authorization-server":
                return 200, {}, {"issuer": base + "/",
                                 "authorization_endpoint": base + "/oauth/authorize",
                                 "token_endpoint": base + "/oauth/token",
                                 "response_types_supported": ["code"],
                                 "code_challenge_methods_supported": ["S256"]}
            if path == "/api/v1/apps" and handler.command == "POST":
                uris = form.get("redirect_uris", "").split()
                if not uris or (cls.refuse_loopback and uris != [OOB]):
                    return 422, {}, {"error": "Validation failed: Redirect URI is invalid"}
                cls.redirects = uris
                return 200, {}, {"id": "1", "name": form.get("client_name"),
                                 "website": form.get("website"), "redirect_uri": "\n".join(uris),
                                 "client_id": "stub-client", "client_secret": "stub-secret"}
            if path == "/oauth/authorize":
                redirect = params.get("redirect_uri", "")
                if params.get("client_id") != "stub-client" or redirect not in cls.redirects:
                    return 400, {}, {"error": "invalid_request"}
                cls.issued += 1
                code = "stub-code-%d" % cls.issued
                cls.codes[code] = (redirect, params.get("code_challenge", ""))
                if redirect == OOB:
                    page = "<html><body><p>Authorization code</p><input value=\"%s\"></body>"
                    return 200, {"Content-Type": "text/html"}, page % html.escape(code)
                back = redirect + "?" + urlencode({"code": code, "state": params.get("state", "")})
                return 302, {"Location": back}, {}
            if path == "/oauth/token" and handler.command == "POST":
                issued = cls.codes.get(form.get("code", ""))
                verifier = form.get("code_verifier", "")
                if (issued is None or issued[0] != form.get("redirect_uri") or
                        form.get("client_secret") != "stub-secret" or
                        (issued[1] and cls.challenge(verifier) != issued[1])):
                    return 400, {}, {"error": "invalid_grant"}
                del cls.codes[form["code"]]
                return 200, {}, {"access_token": "stub-token", "token_type": "Bearer",
                                 "scope": "read write follow", "created_at": int(time.time())}
        return None


class Pushes:
    """Events a test has the open event streams send: POST /_stub/push with {"event": name,
    "data": record} answers {"streams": how many open streams will send it}. A stream sends
    only what was pushed after it opened, as a server's does."""
    changed = threading.Condition()
    events = []
    streams = 0

    @classmethod
    def push(cls, event):
        with cls.changed:
            cls.events.append(event)
            cls.changed.notify_all()
            return cls.streams

    @classmethod
    def follow(cls, write):
        """Writes a heartbeat a second, and each pushed event as it comes, until write fails."""
        with cls.changed:
            sent = len(cls.events)
            cls.streams += 1
        try:
            while True:
                write(b":thump\n")
                with cls.changed:
                    cls.changed.wait_for(lambda: len(cls.events) > sent, timeout=1)
                    fresh, sent = cls.events[sent:], len(cls.events)
                for event in fresh:
                    write(("event: %s\ndata: %s\n\n" % (event["event"], json.dumps(event["data"])))
                          .encode("utf-8"))
        finally:
            with cls.changed:
                cls.streams -= 1


class Handler(BaseHTTPRequestHandler):
    log_file = None
    lock = threading.Lock()

    def log_line(self, line):
        with Handler.lock, open(Handler.log_file, "a", encoding="utf-8") as log:
            log.write(line + "\n")

    def send_oauth(self, status, headers, body):
        data = body.encode("utf-8") if isinstance(body, str) else json.dumps(body).encode("utf-8")
        self.send_response(status)
        headers = dict({"Content-Type": "application/json; charset=utf-8"}, **headers)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def answer(self):
        with Handler.lock, open(Handler.log_file, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path}\n")
        path = urlsplit(self.path).path
        query = urlsplit(self.path).query
        oauth = OAuth.answer(self, path, query)
        if oauth is not None:
            self.send_oauth(*oauth)
            return
        if path == "/api/v1/streaming/user":
            # Live updates: an event stream that stays open with a heartbeat, as a server's does.
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.end_headers()

            def write(data):
                self.wfile.write(data)
                self.wfile.flush()
            try:
                Pushes.follow(write)
            except OSError:
                return
        if path == "/_stub/push" and self.command == "POST":
            length = int(self.headers.get("Content-Length") or 0)
            streams = Pushes.push(json.loads(self.rfile.read(length)))
            data = json.dumps({"streams": streams}).encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        body = ROUTES.get(path, [])
        if path == "/api/v1/notifications" and "exclude_types" in query:
            body = []
        # One page holds everything: later pages (max_id) are empty.
        if "max_id=" in query:
            body = []
        data = json.dumps(body).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_POST = do_PUT = do_DELETE = answer

    def log_message(self, *args):
        pass


def main():
    port_file, Handler.log_file = sys.argv[1], sys.argv[2]
    OAuth.refuse_loopback = "--refuse-loopback" in sys.argv[3:]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
