#pragma once
// The read-only post view: its texts, its buttons, and opening a row (a post opens the view,
// search results their own simple views). The window itself lives in ui/dialogs; this decides
// what it shows and what its buttons do.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "compose/actions.hpp"
#include "render/rows.hpp"

namespace ferrow {

enum class PostDetailsAction {
  follow,
  unfollow,
  profile,
  mention,
  boost,
  favourite,
  unfavourite,
  bookmark,
  vote_poll,
  open_web,
  close,
};

struct PostDetailsButton {
  PostDetailsAction action;
  std::string label;  // with its access key
};

// What a button does besides Close, which the view does itself; the view stays open (the
// handler may close it through the window). An action without a handler does nothing.
using PostDetailsActions = std::map<PostDetailsAction, std::function<void(PostViewWindow&)>>;

// The buttons' handlers: the post actions on the post on view (the profile button opens its
// author's profile, the edit window on the user's own post); "Vote in Poll" and `open_web` act
// on the selected row, which is the post on view.
PostDetailsActions post_details_actions(Actions& actions, std::function<void()> open_web);

// The row of buttons. Follow and Unfollow only for another user's post: the one that applies,
// both when it is not known whether the user follows the author.
std::vector<PostDetailsButton> post_details_buttons(std::optional<bool> following, bool own);

// "Poll", one line per option, the totals, the selection kind and the closing; CR LF between.
std::string format_poll(RowRenderer& rows, const Json& poll);
// The post's text on several lines, then its poll after a blank line; trimmed.
std::string format_post_body(RowRenderer& rows, const Json& status);
// Who did what (as the copy text says it), a blank line, then the body; with nicknames.
std::string build_post_text(RowRenderer& rows, const Json& status, const Json* notification);
// The facts of the displayed post, one per line; nicknames are not applied.
std::string build_info_text(RowRenderer& rows, const Json& status, const Json* notification);

// What the view is opened with. `on_action` runs a button's action while the view stays open
// (the action may close it through the window).
struct PostDetailsRequest {
  Json status;          // the listed item: a boost stays a boost
  Json display_status;  // the boosted post for a boost, else the post
  std::optional<Json> notification;
  std::string post_text;
  std::string info_text;
  std::vector<PostDetailsButton> buttons;
  std::function<void(PostDetailsAction, PostViewWindow&)> on_action;
};

// Where the user was when View was pressed. The answer about the author comes from the server
// later; the view opens only while the user is still on that row of that timeline of that
// account, and a press elsewhere starts a view of its own.
struct PostViewPlace {
  std::string account;  // the active account's key
  std::string area;     // the timeline on show
  std::string item;     // the selected row's item id
  bool operator==(const PostViewPlace&) const = default;
};

class PostDetailsHost {
 public:
  virtual ~PostDetailsHost() = default;
  // The selected row's post with its boost context, and the notification of a pair row.
  virtual std::optional<Json> selected_status(bool boost_context) = 0;
  virtual std::optional<Json> selected_row_notification() = 0;
  // The selected row as listed (a result record, a pair...).
  virtual std::optional<Json> selected_row_item() = 0;
  virtual std::vector<std::string> status_columns(const Json& row) = 0;
  // Whether the user follows the post's author, given to `done` on the GUI thread once known
  // (at once or later); nothing when it cannot be told.
  virtual void following_author(const Json& status,
                                std::function<void(std::optional<bool>)> done) = 0;
  virtual PostViewPlace post_view_place() = 0;
  virtual bool owns_status(const Json& status) = 0;
  virtual void play_sound_event(const std::string& event) = 0;
  virtual void show_text(const std::string& title, const std::string& label,
                         const std::string& text) = 0;
  virtual void open_profile(const Json& account) = 0;
  // The answer when there is nothing to open.
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  // The modal view; returns when it closed.
  virtual void show_post_details(const PostDetailsRequest& request) = 0;
};

class PostDetails {
 public:
  PostDetails(PostDetailsHost& host, RowRenderer& rows, PostDetailsActions actions = {})
      : host_(host), rows_(rows), actions_(std::move(actions)) {}

  // Enter or a double click in the Posts list. A post's view opens once the server said
  // whether the user follows its author; the window does not wait for it meanwhile.
  void on_view_post();
  // The view of `status` (boost context kept) with its notification, without its buttons,
  // which wait for the relationship.
  PostDetailsRequest post_details_request(const Json& status, const Json* notification);

 private:
  struct Opening {
    unsigned ticket;
    PostViewPlace place;
  };
  void open_when_known(PostDetailsRequest request, std::optional<bool> following, unsigned ticket);

  PostDetailsHost& host_;
  RowRenderer& rows_;
  PostDetailsActions actions_;
  // The view waiting for its relationship answer; a newer press takes its place.
  std::optional<Opening> opening_;
  unsigned tickets_ = 0;
  // Answers that arrive after this is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
