/*
 * Checks what the post details view shows and offers, and what opening a row leads to. The
 * formatting functions are called directly with hand-built posts, polls and notifications, using a
 * row renderer over the fixture's store. For opening, a fake host supplies the selected row and
 * logs each effect, and it keeps the request for the view so that a test can press its buttons
 * later. The action table given to PostDetails only logs, so the tests see which action was chosen
 * without carrying it out.
 */
#include "dialogs/post_details.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "support/store_fixture.hpp"

namespace ferrow {
namespace {
using Texts = std::vector<std::string>;

Json account(const std::string& id, const std::string& name, const std::string& acct) {
  return Json{{"id", id}, {"display_name", name}, {"acct", acct}};
}

// Fills the fields that the information text reads, apart from a reply count, which is why the
// tests expect "Replies: 0".
Json post(const std::string& id, const Json& author, const std::string& html) {
  return Json{{"id", id},
              {"account", author},
              {"content", html},
              {"created_at", "2026-05-01T10:00:00.000Z"},
              {"visibility", "private"},
              {"url", "https://m.example/@amy/" + id},
              {"application", {{"name", "Web"}}},
              {"reblogs_count", 2},
              {"favourites_count", 1}};
}

const Json AMY = account("7", "Amy Example", "amy@other.example");
// Id "1" is the one owns_status() takes as the user's own, so Zoe's posts are own posts and Amy's
// are not.
const Json ZOE = account("1", "Zoe", "zoe");

class FakeHost : public PostDetailsHost {
 public:
  // The same row answers here and in selected_row_item(); leaving it empty means that nothing is
  // selected.
  std::optional<Json> selected_status(bool) override { return row; }
  std::optional<Json> selected_row_notification() override { return notification; }
  std::optional<Json> selected_row_item() override { return row; }
  std::vector<std::string> status_columns(const Json&) override {
    // The blank first and fourth columns are deliberate input: the tests check how each kind of
    // result text treats them.
    return {"", "Post text", "May 1", "", "Public"};
  }
  void following_author(const Json&, std::function<void(std::optional<bool>)> done) override {
    // Answers before returning, so on_view_post() has finished its work when the test looks at the
    // log. An empty value means that the relationship is unknown.
    done(following);
  }
  PostViewPlace post_view_place() override { return {}; }
  bool owns_status(const Json& status) override {
    return id_field(member(status, "account"), "id") == "1";
  }
  void play_sound_event(const std::string& event) override { log.push_back("sound " + event); }
  void show_text(const std::string& title, const std::string& label,
                 const std::string& text) override {
    log.push_back("text " + title + "|" + label + "|" + text);
  }
  void open_profile(const Json& who) override { log.push_back("profile " + id_field(who, "id")); }
  void set_status_text(const std::string& text) override { log.push_back("status " + text); }
  void speak(const std::string& text) override { log.push_back("speak " + text); }
  void show_post_details(const PostDetailsRequest& request) override {
    // Logs the id of the post to display, which for a boost is the inner post and not the listed
    // one.
    log.push_back("view " + id_field(request.display_status, "id"));
    // Kept so that a test can call on_action after opening, as a button press would.
    shown = request;
  }

  std::optional<Json> row, notification;
  std::optional<bool> following;
  std::optional<PostDetailsRequest> shown;
  Texts log;
};

// Closing only sets a flag, so a test can tell whether an action closed the view or left it open.
struct FakeView : PostViewWindow {
  const Json& listed_item() const override { return item; }
  void close() override { closed = true; }
  Json item;
  bool closed = false;
};

class PostDetailsTest : public ::testing::Test {
 protected:
  PostDetailsTest() { fixture_.add_account("1", "Zoe"); }
  Texts labels(std::optional<bool> following, bool own) {
    Texts out;
    for (const PostDetailsButton& b : post_details_buttons(following, own)) out.push_back(b.label);
    return out;
  }

  testing::StoreFixture fixture_;
  // The order of these members matters: the reference needs the fixture, and the renderer below
  // needs the reference.
  SettingsStore& store_ = fixture_.store;
  RowRenderer rows_{store_, [] { return true; }};
  // Every action the buttons carry, logged in the host's log.
  PostDetailsActions logged_actions() {
    PostDetailsActions table;
    // An unknown relationship gives both Follow and Unfollow, so one pass over the buttons covers
    // both actions.
    for (const PostDetailsButton& button : post_details_buttons(std::nullopt, false))
      table[button.action] = [this, action = button.action](PostViewWindow&) {
        host_.log.push_back("action " + std::to_string(static_cast<int>(action)));
      };
    return table;
  }

  FakeHost host_;
  // Comes after the host and the renderer, since it is built from both.
  PostDetails details_{host_, rows_, logged_actions()};
};

TEST_F(PostDetailsTest, ButtonsFollowTheRelationshipAndOwnership) {
  // These eight buttons close the list in every case; only the ones in front depend on the
  // relationship and on ownership.
  const Texts tail{"&Mention",  "&Boost",        "F&avourite", "U&nfavourite",
                   "Boo&kmark", "&Vote in Poll", "&Open Web",  "&Close"};
  auto with = [&](Texts head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  EXPECT_EQ(labels(true, false), with({"&Unfollow", "Read &Profile"}));
  EXPECT_EQ(labels(false, false), with({"&Follow", "Read &Profile"}));
  // When the relationship is unknown, both buttons are offered instead of guessing one.
  EXPECT_EQ(labels(std::nullopt, false), with({"&Follow", "&Unfollow", "Read &Profile"}));
  EXPECT_EQ(labels(std::nullopt, true), with({"Edit &Profile"}));
  // Every button has an access key of its own.
  std::set<char> keys;
  // This is the longest of the lists above, with three buttons before the shared eight. The letter
  // after the ampersand is compared in lower case, so "F&avourite" uses a and "U&nfavourite" uses
  // n.
  for (const std::string& label : labels(std::nullopt, false)) {
    const auto amp = label.find('&');
    // Must stop the test here: npos + 1 wraps to 0, and the first letter would be taken for an
    // access key.
    ASSERT_NE(amp, std::string::npos) << label;
    EXPECT_TRUE(keys.insert(static_cast<char>(std::tolower(label[amp + 1]))).second) << label;
  }
}

TEST_F(PostDetailsTest, PollTextCountsVotesInTheRightNumber) {
  // The third entry is not a record and is skipped, yet it keeps its number, so Water is listed as
  // 4. A null count reads "votes hidden", while a count of 0 is shown as "0 votes". The null voter
  // count adds no line.
  const Json poll = {{"options",
                      {{{"title", "Tea"}, {"votes_count", 1}},
                       {{"title", "Coffee"}, {"votes_count", 0}},
                       "not a record",
                       {{"title", "Water"}, {"votes_count", nullptr}}}},
                     {"votes_count", 1},
                     {"voters_count", nullptr},
                     {"multiple", true},
                     {"expired", true}};
  EXPECT_EQ(format_poll(rows_, poll),
            "Poll\r\n1. Tea. 1 vote\r\n2. Coffee. 0 votes\r\n4. Water. votes hidden\r\n"
            "Total votes: 1\r\nMultiple selections allowed\r\nPoll closed");
  Json body = post("5", AMY, "<p>Vote please</p>");
  // With no options, no totals and an empty end time, only the heading and the kind of selection
  // are left.
  body["poll"] = {{"options", Json::array()}, {"expires_at", ""}};
  EXPECT_EQ(format_post_body(rows_, body), "Vote please\r\n\r\nPoll\r\nSingle selection");
}

TEST_F(PostDetailsTest, PostAndInformationTexts) {
  // The nickname has to appear in the post text but not in the information text, which keeps the
  // real name.
  store_.set_nicknames(Json::parse(R"([{"original": "Amy Example", "substitute": "Amy"}])"));
  const Json plain = post("5", AMY, "<p>First<br>second</p>");
  const std::string body = format_post_body(rows_, plain);
  EXPECT_EQ(body.rfind("First", 0), 0u) << body;
  EXPECT_EQ(build_post_text(rows_, plain, nullptr), "Amy\r\n\r\n" + body)
      << "the nickname in the post text";
  const std::string info = build_info_text(rows_, plain, nullptr);
  EXPECT_NE(info.find("Author: Amy Example\r\nUsername: @amy@other.example\r\nClient: Web\r\n"
                      "Boosts: 2\r\nFavourites: 1\r\nReplies: 0\r\nVisibility: private\r\n"
                      "URL: https://m.example/@amy/5"),
            std::string::npos)
      << "no nicknames in the facts: " << info;
  EXPECT_EQ(info.rfind("Published: ", 0), 0u);

  // A boost is an outer record with its own id and account around the original post. The heading
  // names both people, while the body is that of the inner post.
  Json boost{{"id", "9"}, {"account", ZOE}, {"reblog", plain}};
  EXPECT_EQ(build_post_text(rows_, boost, nullptr), "Zoe boosted Amy\r\n\r\n" + body);
  EXPECT_NE(build_info_text(rows_, boost, nullptr).find("Boosted by: Zoe\r\nAuthor: Amy Example"),
            std::string::npos);

  // The notification is passed beside the post. Zoe is both the sender and the author in this
  // data, hence "Zoe favourited Zoe".
  const Json favourite{{"id", "n1"}, {"type", "favourite"}, {"account", ZOE}};
  Json own = post("6", ZOE, "<p>Mine</p>");
  EXPECT_EQ(build_post_text(rows_, own, &favourite), "Zoe favourited Zoe\r\n\r\nMine");
  EXPECT_NE(build_info_text(rows_, own, &favourite)
                .find("Notification from: Zoe\r\nNotification type: favourite\r\nAuthor: Zoe"),
            std::string::npos);
}

TEST_F(PostDetailsTest, OpeningARowShowsTheViewOrTheResultsOwnText) {
  details_.on_view_post();
  EXPECT_EQ(host_.log, (Texts{"status No post is selected.", "speak No post is selected."}))
      << "nothing selected: nothing opens, and the user hears why";
  host_.log.clear();

  // The "_result_type" field decides what opens: scheduled posts and hashtags open as plain text,
  // a user as a profile.
  host_.row = Json{{"_result_type", "scheduled"}, {"id", "s"}};
  details_.on_view_post();
  host_.row = Json{{"_result_type", "hashtag"}, {"name", "rust"}};
  details_.on_view_post();
  host_.row = Json{{"_result_type", "user"}, {"account", {{"id", "7"}}}};
  details_.on_view_post();
  // The scheduled post labels its columns and leaves blank ones out. The hashtag joins all five as
  // they are, so its text begins with an empty line and has another before "Public".
  EXPECT_EQ(host_.log,
            (Texts{"text Scheduled Post|Scheduled post|Post: Post text\r\n"
                   "Date: May 1\r\nStatus: Public",
                   "text Hashtag|Hashtag|\r\nPost text\r\nMay 1\r\n\r\nPublic", "profile 7"}));

  host_.log.clear();
  // The listed row is boost 9 and the post inside it is 5; the request has to carry both.
  host_.row = Json{{"id", "9"}, {"account", ZOE}, {"reblog", post("5", AMY, "<p>Hi</p>")}};
  // A known relationship, so the first button must be Unfollow alone and not the Follow and
  // Unfollow pair.
  host_.following = true;
  details_.on_view_post();
  EXPECT_EQ(host_.log, (Texts{"sound open", "view 5"}));
  ASSERT_TRUE(host_.shown);
  EXPECT_EQ(id_field(host_.shown->status, "id"), "9") << "the listed boost stays a boost";
  EXPECT_EQ(host_.shown->buttons.front().label, "&Unfollow");

  FakeView view;
  // Goes through the table from logged_actions(), so the number of the action in the log proves
  // that the right entry ran.
  host_.shown->on_action(PostDetailsAction::favourite, view);
  EXPECT_EQ(host_.log.back(),
            "action " + std::to_string(static_cast<int>(PostDetailsAction::favourite)));
  EXPECT_FALSE(view.closed) << "the view stays open for the next action";
  // Unlike the favourite action, this one has to reach the view's own close().
  host_.shown->on_action(PostDetailsAction::close, view);
  EXPECT_TRUE(view.closed);
}

}  // namespace
}  // namespace ferrow
