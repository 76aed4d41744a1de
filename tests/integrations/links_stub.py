"""The Mastodon stand-in of tests/e2e with one Home post that carries links.
Run: links_stub.py <port-file> <log-file>."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import mastodon_stub as stub  # noqa: E402

POST = stub.status(
    "120", stub.AMY,
    "<p>Read <a href=\"https://news.example/story?a=1&amp;b=2\">the story</a> and "
    "<a href=\"https://radio.example:8000/live\">https://radio.example:8000/live</a></p>",
    "2026-05-01T10:00:00.000Z")
stub.ROUTES["/api/v1/timelines/home"] = [POST]

if __name__ == "__main__":
    stub.main()
