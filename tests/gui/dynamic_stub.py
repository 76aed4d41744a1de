"""The loopback Mastodon stand-in with a user's own posts: the account lookup and that user's
statuses. Run: dynamic_stub.py <port-file> <log-file>."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import mastodon_stub as stub  # noqa: E402

AMY_POSTS = [
    stub.status("301", stub.AMY, "<p>Amy on her own</p>", "2026-05-02T10:00:00.000Z"),
    stub.status("300", stub.AMY, "<p>Earlier from Amy</p>", "2026-05-02T09:00:00.000Z"),
]
stub.ROUTES["/api/v1/accounts/lookup"] = stub.AMY
stub.ROUTES["/api/v1/accounts/201/statuses"] = AMY_POSTS

if __name__ == "__main__":
    stub.main()
