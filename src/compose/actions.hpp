#pragma once
// What the user does to a post or a user apart from writing: favourite, boost, bookmark, vote,
// pin, delete, mute a conversation, follow, mute, block, report and the relationship question,
// and the same actions as buttons of the post view. Runs on the GUI thread; every server call
// goes through the posting runner on a worker. A refused request changes nothing locally.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "timelines/follow_graph.hpp"

namespace ferrow {

class SocialClient;
class Posting;
struct Account;

// What the report dialog is opened with.
struct ReportForm {
  std::string title;           // "Report Post" or "Report User"
  std::string reported_name;   // display name, else acct, else "Unknown"
  bool post_included = false;  // Report Post: the post check box is checked and enabled
};

// What the report dialog answers on OK.
struct ReportAnswer {
  std::string category = "other";
  std::string comment;
  bool include_post = false;
  bool forward = false;
};

// The handle a user-choice entry gives: trimmed; after the first ":" when there is one
// ("Boosted by: ann" gives "ann"); without leading "@".
std::string handle_from_user_choice(const std::string& value);
// The report category of a reason shown in the report dialog: "other", "spam" or "legal".
std::string report_category(const std::string& reason);

// The post view as its buttons need it.
class PostViewWindow {
 public:
  virtual ~PostViewWindow() = default;
  // The listed item: a boost stays a boost.
  virtual const Json& listed_item() const = 0;
  virtual void close() = 0;
};

// What the actions need from the window and the other subsystems.
class ActionsHost {
 public:
  virtual ~ActionsHost() = default;
  virtual std::shared_ptr<SocialClient> client() const = 0;
  virtual const Account* active_account() = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  virtual bool confirm(const std::string& message, const std::string& title) = 0;
  virtual bool should_provide_confirmations() = 0;
  virtual std::optional<Json> selected_status(bool boost_context) = 0;
  virtual std::string status_author_name(const Json& status) = 0;
  // A user result's account, else the displayed post's author.
  virtual std::optional<Json> selected_relationship_account() = 0;
  virtual std::string current_area_name() = 0;
  // The own account identifier, found on the server when it is not stored; safe on workers.
  virtual std::string own_account_id() = 0;
  virtual bool owns_status(const Json& status) = 0;
  // The own id is not known yet and a worker is asking the server for it: a command that needs
  // it answers OWN_ACCOUNT_CHECKING_MESSAGE at once. GUI thread.
  virtual bool own_account_pending() { return false; }
  // The display_item_id of the selected row, and the way back to it after a reload.
  virtual std::string selected_item_id() = 0;
  virtual void keep_item_selected(const std::string& item_id) = 0;
  // The three dialogs; nullopt when cancelled.
  virtual std::optional<std::string> choose_user(const std::string& title,
                                                 const std::vector<std::string>& entries) = 0;
  virtual std::optional<std::vector<int>> choose_poll_options(const Json& poll) = 0;
  virtual std::optional<ReportAnswer> ask_report(const ReportForm& form) = 0;
  // The profile of a post's author: the edit window when `own`.
  virtual void open_profile(const Json& /*account*/, bool /*own*/) {}
};

class Actions {
 public:
  Actions(ActionsHost& host, Posting& posting, UiServices& ui)
      : host_(host), posting_(posting), ui_(ui) {}

  using StatusCall = std::function<Json(SocialClient&, const std::string& status_id)>;
  using AccountCall = std::function<Json(SocialClient&, const std::string& account_id)>;

  // Calls `action` with the post's id; after a 404 the home server's copy is asked for and
  // the call made once more with its id. Blocks: runs on a worker.
  static Json run_resolved_status_id_sync(SocialClient& client, const Json& status,
                                          const StatusCall& action);
  void run_resolved_status_id_action(const Json& status, StatusCall action,
                                     const std::string& message, bool refresh);
  void user_action_from_dialog(const std::string& title, const std::string& message,
                               AccountCall action);
  void follow_or_unfollow_from_dialog(bool follow);
  void report_selected_item(bool include_post);
  // Whether the user follows the post's author, asked on a worker: `done` runs on the GUI
  // thread with the relationship's `following`, or with nothing when there is no client, no
  // author id, no such field or no answer. Without a client or an author id it runs at once.
  void is_following_author(const Json& status, std::function<void(std::optional<bool>)> done);
  bool should_provide_confirmations() { return host_.should_provide_confirmations(); }

  void on_favourite();
  void on_unfavourite();
  void on_boost();
  void on_bookmark();
  void on_unbookmark();
  void on_vote_poll();
  void on_pin_post();
  void on_unpin_post();
  void on_delete_post();
  void on_mute_conversation();
  void on_follow_user_command() { follow_or_unfollow_from_dialog(true); }
  void on_unfollow_user_command() { follow_or_unfollow_from_dialog(false); }
  void on_mute_user();
  void on_unmute_user();
  void on_block_user();
  void on_unblock_user();
  void on_report_post() { report_selected_item(true); }
  void on_report_user() { report_selected_item(false); }
  void on_speak_relationship();

  // The post view's buttons.
  void on_detail_follow(PostViewWindow& view);
  void on_detail_unfollow(PostViewWindow& view);
  void on_detail_mention(PostViewWindow& view);
  void on_detail_boost(PostViewWindow& view);
  void on_detail_favourite(PostViewWindow& view);
  void on_detail_unfavourite(PostViewWindow& view);
  void on_detail_bookmark(PostViewWindow& view);
  // "Edit &Profile" on the own post, "Read &Profile" otherwise.
  void on_detail_profile(PostViewWindow& view);

 private:
  // The selected post for an action on it; nullopt, answered, without a post, a client or an
  // account. A search result or a notification without a post is no post unless `any_row`.
  std::optional<Json> action_status(bool any_row = false);
  void status_action(StatusCall action, const std::string& message, bool refresh);
  void own_status_action(StatusCall action, const std::string& refusal, const std::string& message,
                         bool refresh);
  void run_keeping_selection(std::function<void()> action, const std::string& message,
                             bool refresh);
  void detail_account_action(PostViewWindow& view, AccountCall action, const std::string& message);
  void detail_status_action(PostViewWindow& view, StatusCall action, const std::string& message);
  std::string boost_message(const Json& status);

  ActionsHost& host_;
  Posting& posting_;
  UiServices& ui_;
  // Workers hold a weak reference: a result that arrives after the actions are gone is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
