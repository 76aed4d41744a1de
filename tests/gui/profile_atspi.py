"""View Profile by its key in the real program: Ctrl+Shift+P asks which user of the selected post,
Enter shows the "Profile" window with its named read-only text focused and a Close button;
Follow is sent while the window stays open, which then shows Unfollow and the new relationship in
place; Escape closes it. Runs inside tests/run_gui.sh."""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_support import (Session, check, exit_program, key, named, press, summary, wait_for,
                           walk)


PROFILE_STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "profile_stub.py")


def main(exe):
    Session.exe = exe
    with Session(stub=PROFILE_STUB) as session:
        session.posts.queryComponent().grabFocus()
        wait_for(lambda: session.posts.getState().contains(pyatspi.STATE_FOCUSED), "Posts focused")
        key("ctrl+shift+p")
        choice = session.dialog("View Profile")
        press(wait_for(lambda: next((n for n in walk(choice) if n.name == "OK" and
                                     n.getRole() == pyatspi.ROLE_PUSH_BUTTON), None), "OK"))
        session.gone("View Profile")
        profile = session.dialog("Profile")
        text = wait_for(lambda: next((n for n in walk(profile) if n.name == "Profile" and
                                      n.getRole() == pyatspi.ROLE_TEXT), None), "Profile text")
        wait_for(lambda: text.getState().contains(pyatspi.STATE_FOCUSED), "the text has the focus")
        body = text.queryText().getText(0, -1)
        check("Username: @" in body and "Last post: " in body, "the summary is shown: %r" % body)
        check("Close" in named(profile, pyatspi.ROLE_PUSH_BUTTON), "the Close button is named")
        follow = wait_for(lambda: next((n for n in walk(profile) if n.name == "Follow" and
                                        n.getRole() == pyatspi.ROLE_PUSH_BUTTON), None), "Follow")
        press(follow)
        # The same window takes the answer: its buttons and text change in place.
        wait_for(lambda: "Unfollow" in named(profile, pyatspi.ROLE_PUSH_BUTTON),
                 "Unfollow in the open window")
        body = text.queryText().getText(0, -1)
        check("Relationship: you follow them" in body, "the new relationship is shown: %r" % body)
        key("Escape")
        session.gone("Profile")
        log = open(session.log_file).read()
        check("/api/v1/accounts/lookup" in log, "the user was looked up on the server")
        check("POST /api/v1/accounts/201/follow" in log, "the follow was sent")
        exit_program(session.app, "Exit after the profile")
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
