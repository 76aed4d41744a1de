/*
 * Drives Profiles against a scripted client and a host that records what it is asked to do, so no
 * server or real window takes part. A test gives a command, then runs the worker queue (server
 * calls) and the UI loop (their answers) by hand, which lets it look at the state in between.
 * Status, speech, sound and error calls share one log, so the checks cover their order as well as
 * their text. Opened profile windows, later changes to them and edit windows go to separate lists.
 * Answers and failures are chosen through public fields, which must be set before the worker that
 * reads them runs.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "../compose/fake_posting_client.hpp"
#include "dialogs/profiles.hpp"
#include "render/post_text.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

// Answers from public fields that a test may change at will. Failures are thrown as runtime_error,
// and their text is expected back in the message the user gets.
class ProfileClient : public testing::FakePostingClient {
 public:
  // Any name except "ghost" gives the same record, so a typed name need not match the account's
  // acct.
  Json account_lookup(const std::string& acct) override {
    if (acct == "ghost") throw std::runtime_error("HTTP Error 404: Not Found");
    return other;
  }
  // Fails by its own switch, apart from account_lookup, so a test can break the refresh of a
  // post's author and still have relationship() answer.
  Json account(const std::string&) override {
    if (account_fails) throw std::runtime_error("HTTP Error 502: Bad Gateway");
    return other;
  }
  Json verify_credentials() override { return own; }
  Json account_statuses(const std::string&, int count, bool) override {
    // One post is enough to date the last activity, so a larger request fails the test that caused
    // it.
    EXPECT_EQ(count, 1);
    if (statuses_fail) throw std::runtime_error("down");
    return newest;
  }
  Json relationship(const std::string&) override { return relation; }
  Json follow(const std::string& id) override {
    calls.push_back("follow " + id);
    // Changes the stored relation, not just the answer, so a later relationship() call also
    // reports the follow.
    relation["following"] = true;
    return relation;
  }
  // Fails without any switch, which makes Block the button for testing a refused change.
  Json block_user(const std::string&) override { throw std::runtime_error("HTTP Error 403"); }
  Json update_profile(const ProfileUpdate& update) override {
    // Recorded before the throw, so a refused save still counts as sent.
    updates.push_back(update);
    if (!update_error.empty()) throw std::runtime_error(update_error);
    return own;
  }

  // The display name is empty, so the title has to fall back to the acct. There is no count of
  // followed accounts, and last_status_at is a day older than the post in `newest`, so the text
  // tells which date was used.
  Json other = {
      {"id", "7"},
      {"acct", "amy@m.test"},
      {"display_name", ""},
      {"followers_count", 3},
      {"statuses_count", 12},
      {"url", "https://m.test/@amy"},
      {"last_status_at", "2026-05-01"},
      {"note", "<p>Hello <a href=\"https://x.test\">world</a></p><p>Second</p>"},
      {"fields",
       Json::array({{{"name", "Site"}, {"value", "<a href=\"https://a.test\">a.test</a>"}}})}};
  // The source note is empty while the public note holds HTML, so the edit window has to convert
  // the latter. The fields exist only under source.
  Json own = {
      {"id", "1"},
      {"acct", "zoe"},
      {"display_name", "Zoe"},
      {"note", "<p>Converted <b>bio</b></p>"},
      {"source",
       {{"note", ""}, {"fields", Json::array({{{"name", "Pronouns"}, {"value", "she/her"}}})}}}};
  Json newest = Json::array({{{"created_at", "2026-05-02T10:00:00Z"}}});
  // Has no entries for muting or blocking, so those two buttons are expected to offer Mute and
  // Block.
  Json relation = {{"following", false}, {"followed_by", true}};
  bool statuses_fail = false;
  bool account_fails = false;
  std::vector<std::string> calls;
  std::vector<ProfileUpdate> updates;
  // Empty means that update_profile succeeds.
  std::string update_error;
};

// Plays the user as well as the screen: `typed`, `while_open` and `edit_answers` hold what the
// user does, and the other lists hold what was shown.
struct ProfilesFakeHost : ProfilesHost {
  // Writes into a list owned by the host, so what was shown can still be read after the window
  // itself is gone.
  struct Window : ProfileWindow {
    explicit Window(std::vector<ProfileViewForm>& into) : shown(into) {}
    void show_form(const ProfileViewForm& form) override { shown.push_back(form); }
    std::vector<ProfileViewForm>& shown;
  };

  // Hands out whichever client is set now. Replacing client_ in a test therefore acts as a switch
  // to another account.
  std::shared_ptr<SocialClient> client() const override { return client_; }
  bool is_bluesky() override { return bluesky; }
  void set_status_text(const std::string& text) override { log.push_back("status: " + text); }
  void speak(const std::string& text) override { log.push_back("speak: " + text); }
  void play_sound_event(const std::string& event) override { log.push_back("sound: " + event); }
  void show_error(const std::string& text) override { log.push_back("error: " + text); }
  std::vector<std::string> selected_post_users() override { return {"@amy@m.test"}; }
  // An empty `typed` stands for a cancelled choice.
  std::optional<std::string> choose_user(const std::string& title,
                                         const std::vector<std::string>&) override {
    log.push_back("choose: " + title);
    return typed;
  }
  // Matches the id in the client's `own` record. The throw stands for an id that cannot be told.
  std::string own_account_id() override {
    if (own_id_fails) throw std::runtime_error("offline");
    return "1";
  }
  // The wrapper shows in the expected text that a date went through the host's formatter and was
  // not copied raw.
  std::string format_date(const std::string& iso) override { return "D(" + iso + ")"; }
  // The window is open while `while_open` runs; what it is shown later goes to `updates`.
  void show_profile(const ProfileViewRequest& request) override {
    views.push_back(request.form);
    // Lives only for this call, so returning from show_profile closes the window. An answer still
    // waiting then must not use the reference it was given.
    Window window{updates};
    if (while_open) while_open(request, window);
  }
  // Each call takes the next prepared answer, and an empty queue means Cancel. That also ends a
  // chain of reopened windows, since a refused save asks again.
  std::optional<ProfileEditForm> edit_profile(const ProfileEditForm& form) override {
    edits.push_back(form);
    if (edit_answers.empty()) return std::nullopt;
    ProfileEditForm answer = edit_answers.front();
    edit_answers.pop_front();
    return answer;
  }

  std::shared_ptr<ProfileClient> client_ = std::make_shared<ProfileClient>();
  bool bluesky = false;
  bool own_id_fails = false;
  std::optional<std::string> typed = "amy@m.test";
  std::vector<std::string> log;
  std::vector<ProfileViewForm> views;
  std::function<void(const ProfileViewRequest&, ProfileWindow&)> while_open;
  std::vector<ProfileViewForm> updates;
  std::vector<ProfileEditForm> edits;
  std::deque<ProfileEditForm> edit_answers;
};

// Builds a fresh host, client and Profiles for each test. profiles_ is declared last and so
// destroyed first, while the host and loop it was given still exist.
class ProfilesTest : public ::testing::Test {
 protected:
  testing::ManualUiLoop ui_;
  testing::WorkerQueue workers_;
  ProfilesFakeHost host_;
  Profiles profiles_{host_, ui_};

  // Every worker runs and its answer arrives.
  void settle() {
    // A UI callback may queue another worker, as Save does after the edit window, so one round is
    // not enough. run_pending() sits in the condition to run once per round, and the loop ends
    // when a round ran no callback and left no worker.
    do workers_.run_all();
    while (ui_.run_pending() > 0 || workers_.size() > 0);
  }
};

TEST_F(ProfilesTest, ViewProfileLoadsOnAWorkerAndShowsTheSummary) {
  profiles_.on_view_profile();
  // Before any worker has run, only the choice and the loading message may have happened.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"choose: View Profile",
                                                 "status: Loading profile for amy@m.test."}));
  EXPECT_TRUE(host_.views.empty());
  workers_.run_all();
  ui_.run_pending();
  ASSERT_EQ(host_.views.size(), 1u);
  // The blank after "Following:" is the missing count. The date comes from the newest post
  // (2026-05-02), not from last_status_at (2026-05-01), and the two paragraphs of the note are
  // joined by a space.
  EXPECT_EQ(host_.views[0].text,
            "amy@m.test\r\nUsername: @amy@m.test\r\nFollowers: 3\r\nFollowing: \r\nPosts: 12\r\n"
            "Last post: D(2026-05-02T10:00:00Z)\r\nURL: https://m.test/@amy\r\nSite: a.test\r\n"
            "Relationship: you do not follow them, they follow you\r\n\r\nHello world Second");
  std::vector<std::string> labels;
  for (const auto& button : host_.views[0].buttons) labels.push_back(button.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"&Follow", "&Mute", "&Block"}));
}

TEST_F(ProfilesTest, LastPostFallsBackToTheServerDateThenNotAvailable) {
  // With the request for posts failing, the record's own last_status_at is used: "2026-05-01"
  // becomes "D2026-05-01".
  host_.client_->statuses_fail = true;
  Json enriched = Profiles::enrich_profile_account(host_.client_->other, host_.client_.get(),
                                                   [](const std::string& s) { return "D" + s; });
  EXPECT_EQ(enriched["_last_post_at"], "D2026-05-01");
  Json bluesky = {{"id", "did:plc:x"}, {"acct", "x.test"}, {"last_status_at", ""}};
  host_.client_->statuses_fail = false;
  // Now the request succeeds but finds no posts, and the record's own date is empty, so neither
  // source gives one.
  host_.client_->newest = Json::array();
  enriched = Profiles::enrich_profile_account(bluesky, host_.client_.get(),
                                              [](const std::string& s) { return "D" + s; });
  // Index 5 is the sixth line, after name, username, followers, following and posts.
  EXPECT_EQ(profile_summary_lines(enriched, false).at(5), "Last post: Not available");
}

// The texts of an account marked plain (as the Bluesky client marks its accounts) are shown as
// written; anyone else's are HTML.
TEST(ProfileTexts, PlainMarkedAccountsKeepTheirTextAsWritten) {
  // Mixes a bare "<" and "&" with a real tag and an entity, so the two ways of reading it give
  // different results.
  const std::string written = "a < b & c <b>bold</b> &amp;";
  Json plain = {{"id", "x"},
                {"note", " " + written + " "},
                {"fields", Json::array({{{"name", "Site"}, {"value", written}}})},
                {PLAIN_CONTENT_KEY, true}};
  // Only the spaces around the note are trimmed; tag and entity stay.
  EXPECT_EQ(profile_note_text(plain), written);
  EXPECT_EQ(profile_fields(plain), (ProfileFields{{"Site", written}}));
  Json html = plain;
  html.erase(PLAIN_CONTENT_KEY);
  // Read as HTML, the <b> tags go and "&amp;" becomes "&", while the bare "<" and "&" survive.
  EXPECT_EQ(profile_note_text(html), "a < b & c bold &");
  EXPECT_EQ(profile_fields(html), (ProfileFields{{"Site", "a < b & c bold &"}}));
}

TEST_F(ProfilesTest, CancelledOrFailedViewSaysSoOrNothing) {
  host_.typed = std::nullopt;
  profiles_.on_view_profile();
  // A cancelled choice must not reach the server at all.
  EXPECT_EQ(workers_.size(), 0u);
  host_.typed = "ghost";
  profiles_.on_view_profile();
  workers_.run_all();
  ui_.run_pending();
  // Only the last entry is compared, because both commands also logged their choice and the second
  // its loading message.
  EXPECT_EQ(host_.log.back(), "error: Could not load profile. HTTP Error 404: Not Found");
  EXPECT_TRUE(host_.views.empty());
}

// The author's record is asked on a worker; the post's own record stands in when the server
// cannot be reached for a fresh one.
TEST_F(ProfilesTest, FailedAuthorFetchShowsTheProfileFromThePost) {
  host_.client_->account_fails = true;
  // Differs from the client's record in having a display name and no counts, so the two cannot be
  // confused in the text.
  const Json from_post = {{"id", "7"}, {"acct", "amy@m.test"}, {"display_name", "Amy"}};
  profiles_.open_author_profile(from_post, false);
  EXPECT_TRUE(host_.views.empty()) << "the GUI thread waited for the server";
  workers_.run_all();
  ui_.run_pending();
  ASSERT_EQ(host_.views.size(), 1u);
  // Built with the formatter itself, so this checks which record and relation were used, not the
  // wording. The relation is still fetched although the account was not.
  EXPECT_EQ(host_.views[0].text, format_profile(from_post, true, host_.client_->relation));
  EXPECT_EQ(host_.views[0].buttons.size(), 3u);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"status: Could not refresh profile. Showing "
                                                 "profile from the post. HTTP Error 502: Bad "
                                                 "Gateway"}));
}

// The buttons ask the server on a worker while the window stays open; the answer is spoken and
// shown in place with the focus on the pressed button, which now does the opposite. A press while
// one waits is answered, not sent; a failure changes nothing shown.
TEST_F(ProfilesTest, ButtonsAskTheServerOnAWorkerAndTheWindowShowsTheAnswer) {
  const std::string waiting = PROFILE_CHANGE_WAITING_MESSAGE;
  // Runs inside show_profile, so calling settle() here lets answers arrive while the window is
  // still open.
  host_.while_open = [&](const ProfileViewRequest& request, ProfileWindow& window) {
    request.on_action(ProfileAction::follow, window);
    // Follow is still queued, so this press gets the waiting message and the worker count below
    // stays at one.
    request.on_action(ProfileAction::mute, window);
    EXPECT_TRUE(host_.client_->calls.empty()) << "the GUI thread waited for the server";
    EXPECT_EQ(workers_.size(), 1u);
    settle();
    // The follow is finished by now, so this press is sent. block_user throws, which is why
    // `updates` ends with one form and not two.
    request.on_action(ProfileAction::block, window);
    settle();
  };
  profiles_.show_profile_dialog(host_.client_->other, host_.client_->relation);
  EXPECT_EQ(host_.client_->calls, (std::vector<std::string>{"follow 7"}));
  ASSERT_EQ(host_.updates.size(), 1u);
  EXPECT_EQ(host_.updates[0].buttons.at(0).label, "&Unfollow");
  EXPECT_EQ(host_.updates[0].focus, ProfileAction::unfollow);
  EXPECT_NE(host_.updates[0].text.find("Relationship: you follow them"), std::string::npos);
  // The waiting message comes first although Follow was pressed first: the follow is reported only
  // once its answer has run on the UI loop.
  EXPECT_EQ(host_.log,
            (std::vector<std::string>{
                "status: " + waiting, "speak: " + waiting, "status: User followed", "sound: follow",
                "speak: User followed", "error: Could not block user. HTTP Error 403"}));
}

// An answer that comes after its window closed is spoken and shown nowhere (the window is gone);
// one that comes after the profiles themselves are gone is dropped.
TEST_F(ProfilesTest, AnAnswerAfterTheWindowClosedIsShownNowhere) {
  // Presses and returns without settling, so the window is destroyed while the request is still
  // queued.
  host_.while_open = [](const ProfileViewRequest& request, ProfileWindow& window) {
    request.on_action(ProfileAction::follow, window);
  };
  profiles_.show_profile_dialog(host_.client_->other, host_.client_->relation);
  settle();
  EXPECT_TRUE(host_.updates.empty());
  EXPECT_EQ(host_.log, (std::vector<std::string>{"status: User followed", "sound: follow",
                                                 "speak: User followed"}));

  // A second Profiles on the same host; while_open is still set, so its window presses Follow too.
  auto gone = std::make_unique<Profiles>(host_, ui_);
  gone->show_profile_dialog(host_.client_->other, host_.client_->relation);
  gone.reset();
  settle();
  // The second request still reached the client, but the log keeps the three entries of the first:
  // only the answer was dropped.
  EXPECT_EQ(host_.client_->calls.size(), 2u);
  EXPECT_EQ(host_.log.size(), 3u);
  EXPECT_TRUE(host_.updates.empty());
}

// A user row opens the edit window only for the own account; an id that cannot be told, or a
// record without one, opens the profile window.
TEST_F(ProfilesTest, AUserRowOpensTheEditWindowOnlyForTheOwnAccount) {
  struct Case {
    const char* what;
    Json account;
    bool own_id_fails;
    bool edits;
  } cases[] = {
      {"the own account", host_.client_->own, false, true},
      {"another user", host_.client_->other, false, false},
      {"no id", Json{{"acct", "amy@m.test"}}, false, false},
      {"own id unknown", host_.client_->own, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one host, so the lists are emptied to count the windows of this case alone.
    host_.edits.clear();
    host_.views.clear();
    host_.own_id_fails = c.own_id_fails;
    profiles_.open_profile(c.account);
    workers_.run_all();
    ui_.run_pending();
    // Both lists are checked, so a case that opened both windows or neither would fail.
    EXPECT_EQ(host_.edits.size(), c.edits ? 1u : 0u);
    EXPECT_EQ(host_.views.size(), c.edits ? 0u : 1u);
  }
}

TEST_F(ProfilesTest, EditOpensWithSourceFieldsAndConvertedNoteAndSendsOnlyChanges) {
  // No edit answer is prepared, so the window counts as cancelled and nothing is saved here.
  profiles_.open_author_profile(host_.client_->own, true);
  EXPECT_TRUE(host_.edits.empty()) << "the GUI thread waited for the server";
  workers_.run_all();
  ui_.run_pending();
  ASSERT_EQ(host_.edits.size(), 1u);
  // A copy that serves as the starting form for the cases below, each of which is compared against
  // it.
  const ProfileEditForm before = host_.edits[0];
  EXPECT_EQ(before.display_name, "Zoe");
  // The source note is empty, so this is the public HTML note as plain text.
  EXPECT_EQ(before.note, "Converted bio");
  EXPECT_TRUE(before.fields_supported);
  EXPECT_EQ(before.fields, (ProfileFields{{"Pronouns", "she/her"}}));
  EXPECT_EQ(before.details.find("Converted"), std::string::npos);

  // `change` plays the user's typing in a copy of the form, and `check` looks at the update that
  // was sent.
  struct Case {
    std::function<void(ProfileEditForm&)> change;
    std::function<void(const ProfileUpdate&)> check;
  };
  const std::vector<Case> cases = {
      {[](ProfileEditForm&) {}, [](const ProfileUpdate& u) { EXPECT_TRUE(u.empty()); }},
      {[](ProfileEditForm& f) { f.display_name = " Zoë "; },
       [](const ProfileUpdate& u) {
         // The name is sent trimmed, and the parts that were not changed stay unset.
         EXPECT_EQ(u.display_name, "Zoë");
         EXPECT_FALSE(u.note);
         EXPECT_FALSE(u.fields);
       }},
      {[](ProfileEditForm& f) {
         f.fields = {{"Pronouns", "she/her"}, {"", ""}, {"Web", "z.t"}};
       },
       [](const ProfileUpdate& u) {
         // One changed row sends the whole list, the unchanged Pronouns included. The empty row is
         // dropped: three rows in, two out.
         EXPECT_EQ(u.fields, (ProfileFields{{"Pronouns", "she/her"}, {"Web", "z.t"}}));
         EXPECT_FALSE(u.display_name);
       }},
      {[](ProfileEditForm& f) { f.note = "New bio"; },
       [](const ProfileUpdate& u) { EXPECT_EQ(u.note, "New bio"); }},
  };
  for (const Case& c : cases) {
    ProfileEditForm after = before;
    c.change(after);
    host_.client_->updates.clear();
    host_.log.clear();
    profiles_.save_profile(before, after);
    EXPECT_TRUE(host_.client_->updates.empty()) << "the GUI thread waited for the server";
    settle();
    // Holds for the first case too: an unchanged form is still sent, as an empty update, and
    // reported as updated.
    ASSERT_EQ(host_.client_->updates.size(), 1u);
    c.check(host_.client_->updates[0]);
    EXPECT_EQ(host_.log,
              (std::vector<std::string>{"status: Profile updated", "speak: Profile updated"}));
  }
}

TEST_F(ProfilesTest, ImagesAreCheckedBeforeSendingAndTheWindowReopensWithWhatWasTyped) {
  testing::TempDir dir;
  // Fills the file with "x", so the name and the size are all that the checks below can go by.
  const auto write = [&](const std::string& name, std::size_t size) {
    std::ofstream(dir.path() / name, std::ios::binary) << std::string(size, 'x');
    return (dir.path() / name).string();
  };
  host_.bluesky = true;
  // One byte over the limit, while me.jpg below is exactly 1000000 bytes and must pass.
  const std::string big = write("big.png", 1000001);
  const std::string gif = write("anim.gif", 10);
  const std::string ok = write("me.jpg", 1000000);

  ProfileEditForm before;
  ProfileEditForm after = before;
  for (const std::string& path : {big, gif, (dir.path() / "missing.png").string()}) {
    after.avatar_path = path;
    profiles_.save_profile(before, after);
    // Read before settle(): the refusal comes at once, without a worker. The reopened window finds
    // no prepared answer and counts as cancelled.
    EXPECT_EQ(host_.edits.back().avatar_path, path) << "the window opens again as typed";
  }
  settle();
  EXPECT_TRUE(host_.client_->updates.empty());
  EXPECT_EQ(host_.log, (std::vector<std::string>{
                           "error: big.png is 1000001 bytes, over the limit of 1000000 bytes.",
                           "error: anim.gif is not a JPEG or PNG image.",
                           "error: The image missing.png could not be found.",
                       }));

  // Cleared because it still names the missing file, which would stop this save as well.
  after.avatar_path = "";
  after.header_path = ok;
  host_.log.clear();
  host_.edits.clear();
  profiles_.save_profile(before, after);
  settle();
  EXPECT_EQ(host_.client_->updates.at(0).header_path, ok);
  EXPECT_TRUE(host_.edits.empty());

  // A refused save opens the window again with the user's text; Bluesky shows no fields.
  host_.client_->update_error = "Profile fields are not available";
  ProfileEditForm typed;
  typed.display_name = "Typed";
  // A single answer: the first window saves it, the server refuses, and the window that reopens is
  // cancelled, which makes two edit forms.
  host_.edit_answers = {typed};
  profiles_.edit_own_profile();
  settle();
  ASSERT_EQ(host_.edits.size(), 2u);
  EXPECT_FALSE(host_.edits[0].fields_supported);
  EXPECT_EQ(host_.edits[1].display_name, "Typed");
  EXPECT_EQ(host_.log.back(), "error: Could not update profile. Profile fields are not available");
}

// A profile command while an earlier one still waits for the server is answered and sends
// nothing more; so is Edit Profile while the profile is being saved.
TEST_F(ProfilesTest, ACommandWhileTheServerIsAskedIsAnsweredNotRepeated) {
  const std::string opening = PROFILE_OPENING_MESSAGE;
  const std::string saving = PROFILE_SAVING_MESSAGE;
  profiles_.on_view_profile();
  profiles_.on_view_profile();
  profiles_.open_author_profile(host_.client_->other, false);
  profiles_.edit_own_profile();
  // Only the first lookup is queued. The three later commands add a status and a speech entry
  // each, and the second View Profile does not even ask for a user.
  EXPECT_EQ(workers_.size(), 1u);
  EXPECT_EQ(host_.log, (std::vector<std::string>{
                           "choose: View Profile", "status: Loading profile for amy@m.test.",
                           "status: " + opening, "speak: " + opening, "status: " + opening,
                           "speak: " + opening, "status: " + opening, "speak: " + opening}));
  settle();
  EXPECT_EQ(host_.views.size(), 1u);

  host_.log.clear();
  host_.edit_answers = {ProfileEditForm{}};
  profiles_.edit_own_profile();
  // Just the load runs here. The UI callback then opens the window, takes the prepared answer and
  // queues the save, which stays waiting for the calls below.
  workers_.run_one();
  ui_.run_pending();  // the window opened and Save was pressed; the update is on its way
  ASSERT_EQ(host_.edits.size(), 1u);
  profiles_.edit_own_profile();
  profiles_.open_profile(host_.client_->own);
  // A direct save is held back like the two commands above, so there are three pairs of messages
  // before the success.
  profiles_.save_profile(ProfileEditForm{}, ProfileEditForm{});
  EXPECT_EQ(workers_.size(), 1u);
  settle();
  EXPECT_EQ(host_.client_->updates.size(), 1u);
  EXPECT_EQ(host_.log,
            (std::vector<std::string>{"status: " + saving, "speak: " + saving, "status: " + saving,
                                      "speak: " + saving, "status: " + saving, "speak: " + saving,
                                      "status: Profile updated", "speak: Profile updated"}));
}

// A profile read for an account that is no longer active opens no window, and a save that
// failed for one does not open its window again: it would act for the active account.
TEST_F(ProfilesTest, AnswersForAnAccountNoLongerActiveOpenNoWindow) {
  profiles_.open_author_profile(host_.client_->other, false);
  // Swapped after the request was queued, so its answer arrives when another client is active.
  host_.client_ = std::make_shared<ProfileClient>();
  settle();
  EXPECT_TRUE(host_.views.empty());

  // Keeps the old client within reach, so its updates can be read after the swap.
  const auto first = host_.client_;
  first->update_error = "HTTP Error 500";
  profiles_.save_profile(ProfileEditForm{}, ProfileEditForm{});
  host_.client_ = std::make_shared<ProfileClient>();
  settle();
  // The save went to the client that was active when it was made, not to the one active when it
  // ran.
  EXPECT_EQ(first->updates.size(), 1u);
  EXPECT_TRUE(host_.edits.empty());
  // The failure is still told although no window opens; the dropped profile above logged nothing.
  EXPECT_EQ(host_.log,
            (std::vector<std::string>{"error: Could not update profile. HTTP Error 500"}));
}

}  // namespace
}  // namespace ferrow
