"""The loopback Mastodon stand-in with a user to follow: the account lookup, the relationship
(not followed yet) and the follow, which answers with the new relationship. Run:
profile_stub.py <port-file> <log-file>."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import mastodon_stub as stub  # noqa: E402

stub.ROUTES["/api/v1/accounts/lookup"] = stub.AMY
stub.ROUTES["/api/v1/accounts/relationships"] = [
    {"id": "201", "following": False, "followed_by": True, "muting": False, "blocking": False}]
stub.ROUTES["/api/v1/accounts/201/follow"] = {
    "id": "201", "following": True, "followed_by": True, "muting": False, "blocking": False}

if __name__ == "__main__":
    stub.main()
