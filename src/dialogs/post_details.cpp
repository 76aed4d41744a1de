/*
 * Builds the texts and buttons of the post view and decides what opening the selected row does.
 * Scheduled, user, hashtag and link results are handed to the host and finish at once. A post goes
 * through two phases: the texts are built and the place is noted, then the view is shown once the
 * host has answered whether the author is followed. The pending opening and its ticket link the
 * two phases, so a late answer can be matched to the press that asked for it. The text builders
 * work only on the JSON and the row renderer and keep no state of their own.
 */
#include "dialogs/post_details.hpp"

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "model/settings_store.hpp"

namespace ferrow {

namespace {

// A plain pointer, so two of them cannot be added; one side of each + has to be a std::string.
const char* const CRLF = "\r\n";

// A missing or null count becomes "votes hidden", while a real zero is still said: 0 gives "0
// votes", 1 gives "1 vote".
std::string votes_text(const Json& option) {
  const Json& votes = member(option, "votes_count");
  if (!votes.is_number()) return "votes hidden";
  const std::int64_t count = int_field(option, "votes_count");
  return std::to_string(count) + (count == 1 ? " vote" : " votes");
}

// A count that may be absent, null or of another type: only numbers are said.
bool has_number(const Json& record, const char* key) { return member(record, key).is_number(); }

// Returns a reference rather than a copy, so the status passed in must outlive its use.
const Json& boosted_or_self(const Json& status) {
  const Json& reblog = member(status, "reblog");
  return reblog.is_object() ? reblog : status;
}

// "{column}: {value}" for each non-empty value; all five, empty ones as empty lines, otherwise.
std::string column_lines(const std::vector<std::string>& values, bool named) {
  std::vector<std::string> lines;
  // A named value past the end of POST_COLUMNS has no label and is left out. Without names, empty
  // values stay, so a line's position still tells its column.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!named) {
      lines.push_back(values[i]);
    } else if (!values[i].empty() && i < POST_COLUMNS.size()) {
      lines.push_back(POST_COLUMNS[i] + ": " + values[i]);
    }
  }
  return join(lines, CRLF);
}

}  // namespace

// The handlers hold `actions` by reference, so it must outlive the returned map. Close has no
// entry because the request's on_action deals with it before looking here.
PostDetailsActions post_details_actions(Actions& actions, std::function<void()> open_web) {
  using A = PostDetailsAction;
  using View = PostViewWindow;
  return {
      {A::follow, [&actions](View& view) { actions.on_detail_follow(view); }},
      {A::unfollow, [&actions](View& view) { actions.on_detail_unfollow(view); }},
      {A::profile, [&actions](View& view) { actions.on_detail_profile(view); }},
      {A::mention, [&actions](View& view) { actions.on_detail_mention(view); }},
      {A::boost, [&actions](View& view) { actions.on_detail_boost(view); }},
      {A::favourite, [&actions](View& view) { actions.on_detail_favourite(view); }},
      {A::unfavourite, [&actions](View& view) { actions.on_detail_unfavourite(view); }},
      {A::bookmark, [&actions](View& view) { actions.on_detail_bookmark(view); }},
      {A::vote_poll, [&actions](View&) { actions.on_vote_poll(); }},
      {A::open_web, [open_web = std::move(open_web)](View&) { open_web(); }},
  };
}

std::vector<PostDetailsButton> post_details_buttons(std::optional<bool> following, bool own) {
  using A = PostDetailsAction;
  std::vector<PostDetailsButton> buttons;
  // An unknown relationship passes both tests and gives both buttons; true gives only Unfollow,
  // false only Follow. With the nine others, a post by someone else has ten buttons, or eleven
  // when unknown.
  if (!own) {
    if (!following || !*following) buttons.push_back({A::follow, "&Follow"});
    if (!following || *following) buttons.push_back({A::unfollow, "&Unfollow"});
  }
  // Only the label differs for the user's own post; the action is the same, and its handler has to
  // tell the cases apart.
  buttons.push_back({A::profile, own ? "Edit &Profile" : "Read &Profile"});
  // The vote, favourite and unfavourite buttons get keys that no other button uses.
  buttons.insert(buttons.end(), {{A::mention, "&Mention"},
                                 {A::boost, "&Boost"},
                                 {A::favourite, "F&avourite"},
                                 {A::unfavourite, "U&nfavourite"},
                                 {A::bookmark, "Boo&kmark"},
                                 {A::vote_poll, "&Vote in Poll"},
                                 {A::open_web, "&Open Web"},
                                 {A::close, "&Close"}});
  return buttons;
}

std::string format_poll(RowRenderer& rows, const Json& poll) {
  std::vector<std::string> lines{"Poll"};
  const Json& options = member(poll, "options");
  if (options.is_array()) {
    std::size_t number = 0;
    for (const Json& option : options) {
      // Counted before the skip, so a malformed option leaves a gap instead of renumbering the
      // rest: with a bad second entry, the lines read "1." and "3.".
      ++number;
      if (!option.is_object()) continue;
      lines.push_back(std::to_string(number) + ". " + text_field(option, "title") + ". " +
                      votes_text(option));
    }
  }
  if (has_number(poll, "votes_count"))
    lines.push_back("Total votes: " + std::to_string(int_field(poll, "votes_count")));
  if (has_number(poll, "voters_count"))
    lines.push_back("Voters: " + std::to_string(int_field(poll, "voters_count")));
  lines.push_back(bool_field(poll, "multiple") ? "Multiple selections allowed"
                                               : "Single selection");
  // The expired flag wins over the date, so a closed poll shows no closing time. An open poll
  // without a date gets no line at all.
  if (bool_field(poll, "expired")) {
    lines.push_back("Poll closed");
  } else if (const std::string closes = text_field(poll, "expires_at"); !closes.empty()) {
    lines.push_back("Closes: " + rows.format_status_date(closes));
  }
  return rows.apply_nicknames(join(lines, CRLF));
}

std::string format_post_body(RowRenderer& rows, const Json& status) {
  std::string body = rows.formatted_post_text(status, /*condense=*/false, /*multiline=*/true);
  const Json& poll = member(status, "poll");
  if (poll.is_object()) body += std::string(CRLF) + CRLF + format_poll(rows, poll);
  // Trimming also removes the blank line before the poll when the post has no text, so the body
  // then starts with "Poll".
  return trim(body);
}

std::string build_post_text(RowRenderer& rows, const Json& status, const Json* notification) {
  const bool with_notification = notification && notification->is_object();
  // With a notification the body comes from the status itself, even if it holds a reblog;
  // otherwise a boost shows the boosted post's text. build_info_text makes no such distinction and
  // describes the boosted post either way.
  const Json& body_of = with_notification ? status : boosted_or_self(status);
  return rows.apply_nicknames(copy_text_first_line(status, notification) + CRLF + CRLF +
                              format_post_body(rows, body_of));
}

std::string build_info_text(RowRenderer& rows, const Json& status, const Json* notification) {
  const Json& shown = boosted_or_self(status);
  const Json& author = member(shown, "account");
  std::vector<std::string> lines;
  lines.push_back("Published: " + rows.format_status_date(text_field(shown, "created_at")));
  if (notification && notification->is_object()) {
    lines.push_back("Notification from: " + account_display_name(member(*notification, "account")));
    lines.push_back("Notification type: " + text_field(*notification, "type"));
  }
  // The outer status belongs to the booster and the inner one to the author, so the two account
  // lines read from different records.
  if (member(status, "reblog").is_object())
    lines.push_back("Boosted by: " + account_display_name(member(status, "account")));
  lines.push_back("Author: " + account_display_name(author));
  lines.push_back("Username: @" + text_field(author, "acct"));
  lines.push_back("Client: " + status_client(shown));
  lines.push_back("Boosts: " + std::to_string(int_field(shown, "reblogs_count")));
  lines.push_back("Favourites: " + std::to_string(int_field(shown, "favourites_count")));
  lines.push_back("Replies: " + std::to_string(int_field(shown, "replies_count")));
  lines.push_back("Visibility: " + text_field(shown, "visibility"));
  lines.push_back("URL: " + text_field(shown, "url"));
  return join(lines, CRLF);
}

PostDetailsRequest PostDetails::post_details_request(const Json& status, const Json* notification) {
  PostDetailsRequest request;
  request.status = status;
  request.display_status = boosted_or_self(status);
  if (notification && notification->is_object()) request.notification = *notification;
  // Points into the request's own copy, and is null when the notification is absent or not an
  // object, so both builders see the same case.
  const Json* note = request.notification ? &*request.notification : nullptr;
  request.post_text = build_post_text(rows_, status, note);
  request.info_text = build_info_text(rows_, status, note);
  // The callback captures this object, so the request must not be used after it is gone.
  request.on_action = [this](PostDetailsAction action, PostViewWindow& view) {
    if (action == PostDetailsAction::close) return view.close();
    if (auto handler = actions_.find(action); handler != actions_.end()) handler->second(view);
  };
  return request;
}

void PostDetails::on_view_post() {
  const std::optional<Json> row = host_.selected_row_item();
  const std::optional<Json> status = host_.selected_status(/*boost_context=*/true);
  if (!row || !status) return answer(host_, NO_POST_SELECTED_MESSAGE);
  const std::string kind = text_field(*status, "_result_type");
  if (kind == "scheduled")
    return host_.show_text("Scheduled Post", "Scheduled post",
                           column_lines(host_.status_columns(*row), true));
  if (kind == "user") {
    const Json& account = member(*status, "account");
    return host_.open_profile(account.is_object() ? account : *status);
  }
  if (kind == "hashtag")
    return host_.show_text("Hashtag", "Hashtag", column_lines(host_.status_columns(*row), false));
  if (kind == "link")
    return host_.show_text("Trending Link", "Trending link",
                           column_lines(host_.status_columns(*row), false));
  PostViewPlace place = host_.post_view_place();
  // A repeated press on the same row is only answered, without a second query. The host must
  // therefore call back even when it cannot tell, or this place stays marked as opening. A press
  // elsewhere passes and replaces the pending one.
  if (opening_ && opening_->place == place) return answer(host_, POST_VIEW_OPENING_MESSAGE);
  host_.play_sound_event("open");
  const std::optional<Json> notification = host_.selected_row_notification();
  PostDetailsRequest request =
      post_details_request(*status, notification ? &*notification : nullptr);
  const unsigned ticket = ++tickets_;
  opening_ = Opening{ticket, std::move(place)};
  // Noted before asking: without a client or an author id the answer comes at once.
  const Json author_of = request.display_status;
  // `author_of` is a separate copy because the request is moved into the callback within this same
  // call. The callback tests `alive` before touching this object, and is mutable so that it can
  // move the request out again.
  host_.following_author(author_of,
                         [this, alive = std::weak_ptr<bool>(alive_), request = std::move(request),
                          ticket](std::optional<bool> following) mutable {
                           if (!alive.expired())
                             open_when_known(std::move(request), following, ticket);
                         });
}

void PostDetails::open_when_known(PostDetailsRequest request, std::optional<bool> following,
                                  unsigned ticket) {
  if (!opening_ || opening_->ticket != ticket) return;  // a newer press took its place
  // Cleared before the place is compared and before the modal view runs. A dropped answer thus
  // leaves nothing pending, and the same row can be opened again: press on row A, move to B, the
  // answer shows nothing, and a new press on A starts afresh.
  const PostViewPlace place = std::move(opening_->place);
  opening_.reset();
  // The user moved on to another row, timeline or account: that view is no longer wanted.
  if (host_.post_view_place() != place) return;
  // Settled before the window is built: the buttons depend on them.
  request.buttons = post_details_buttons(following, host_.owns_status(request.display_status));
  host_.show_post_details(request);
}

}  // namespace ferrow
