/*
 * Carries out the user's commands on the selected row or on the item open in the post view. A
 * command first checks on the GUI thread that there is a client, a suitable post and, where it
 * matters, ownership, and asks any dialog question there. It then packs copies of the ids and a
 * shared client into a closure that posting_ runs. Commands on the selected row go through
 * run_keeping_selection, while the post view's buttons call posting_ directly. The two
 * relationship queries start their own workers and post the answer back, guarded by alive_.
 */
#include "compose/actions.hpp"

#include <algorithm>

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "base/workers.hpp"
#include "compose/posting.hpp"
#include "model/account.hpp"
#include "net/client.hpp"
#include "net/http.hpp"
#include "timelines/follow_graph.hpp"

namespace ferrow {

namespace {

// An exception that is not an HttpError, such as a parsing failure, gives false, so it never
// triggers the second attempt in run_resolved_status_id_sync.
bool is_not_found(const std::exception& error) {
  const auto* http = dynamic_cast<const HttpError*>(&error);
  return http && http->status() == 404;
}

}  // namespace

std::string handle_from_user_choice(const std::string& value) {
  std::string text = trim(value);
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) text = trim(text.substr(colon + 1));
  return strip_leading_at(text);
}

// Trimming and case folding come first, so " Spam" gives "spam". Any other text, including an
// empty one, falls back to "other".
std::string report_category(const std::string& reason) {
  const std::string folded = utf8::fold_case(trim(reason));
  if (folded == "spam" || folded == "legal") return folded;
  return "other";
}

Json Actions::run_resolved_status_id_sync(SocialClient& client, const Json& status,
                                          const StatusCall& action) {
  const std::string first_id = id_field(status, "id");
  try {
    return action(client, first_id);
  } catch (const std::exception& error) {
    // Only a 404 suggests that the id is unknown to this server. Other failures go straight to the
    // caller, because repeating the call under another id would not answer them.
    if (!is_not_found(error)) throw;
    const Json resolved = client.resolve_status(status);
    const std::string resolved_id = id_field(resolved, "id");
    // With no id, or the same one again, a second call could not do better, so this rethrows the
    // original 404. An exception from resolve_status itself replaces the 404, and a failure of the
    // second call below is passed on without another attempt.
    if (resolved_id.empty() || resolved_id == first_id) throw;
    return action(client, resolved_id);
  }
}

// The selected row's id is read in the capture, before the action is handed over, so it names the
// row the user acted on even if the selection moves meanwhile. With no selected row the id is
// empty and the selection is left alone.
void Actions::run_keeping_selection(std::function<void()> action, const std::string& message,
                                    bool refresh) {
  // Found again by its id once the action (and any reload) is done, so the screen reader stays
  // on the row the user acted on.
  posting_.run_status_action(std::move(action), message, refresh, {},
                             [this, item = host_.selected_item_id()] {
                               if (!item.empty()) host_.keep_item_selected(item);
                             });
}

void Actions::run_resolved_status_id_action(const Json& status, StatusCall action,
                                            const std::string& message, bool refresh) {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  // The closure owns a copy of the status and a share of the client, so neither a list reload nor
  // an account switch can pull them away while the worker is using them.
  run_keeping_selection(
      [client, status, action = std::move(action)] {
        run_resolved_status_id_sync(*client, status, action);
      },
      message, refresh);
}

// Common gate for commands on the selected row. A missing client or account is reported first,
// then a missing selection, then a row that not_a_post refuses. Callers simply return on nullopt,
// as the user has already been told why.
std::optional<Json> Actions::action_status(bool any_row) {
  if (!host_.client() || !host_.active_account()) {
    host_.show_error(NO_ACCOUNT_MESSAGE);
    return std::nullopt;
  }
  std::optional<Json> status = host_.selected_status(false);
  // The order of the tests matters: not_a_post may only look at the status once it is known to
  // exist. A null refusal means the row is accepted, which with any_row takes no more than a
  // selected row.
  const char* refusal = !status   ? NO_POST_SELECTED_MESSAGE
                        : any_row ? nullptr
                                  : not_a_post(*status);
  if (!refusal) return status;
  answer(host_, refusal);
  return std::nullopt;
}

void Actions::status_action(StatusCall action, const std::string& message, bool refresh) {
  const std::optional<Json> status = action_status();
  if (!status) return;
  run_resolved_status_id_action(*status, std::move(action), message, refresh);
}

std::string Actions::boost_message(const Json& status) {
  return "Boosted " + host_.status_author_name(status);
}

void Actions::on_favourite() {
  status_action([](SocialClient& c, const std::string& id) { return c.favourite(id); },
                "Post favourited", false);
}

void Actions::on_unfavourite() {
  status_action([](SocialClient& c, const std::string& id) { return c.unfavourite(id); },
                "Post unfavourited", false);
}

// Does not use status_action because the message names the author, so the status is needed before
// the call is built. The message is therefore fixed on the GUI thread, before the server has
// answered.
void Actions::on_boost() {
  const std::optional<Json> status = action_status();
  if (!status) return;
  run_resolved_status_id_action(
      *status, [](SocialClient& c, const std::string& id) { return c.reblog(id); },
      boost_message(*status), false);
}

void Actions::on_bookmark() {
  status_action([](SocialClient& c, const std::string& id) { return c.bookmark(id); },
                "Post bookmarked", false);
}

// Asks for a reload only when the command is given in the Bookmarks area, where the list itself
// depends on the bookmark. The area is read now, not when the server answers.
void Actions::on_unbookmark() {
  status_action([](SocialClient& c, const std::string& id) { return c.unbookmark(id); },
                "Bookmark removed", host_.current_area_name() == "Bookmarks");
}

// Gate for commands that only make sense on the user's own posts. Unlike status_action, it calls
// the server once with the post's own id and does not look for another copy after a 404.
void Actions::own_status_action(StatusCall action, const std::string& refusal,
                                const std::string& message, bool refresh) {
  const std::optional<Json> status = action_status();
  if (!status) return;
  // Must come before the ownership test: while the own id is still being fetched, owns_status has
  // nothing reliable to compare with, and the user could be refused on their own post.
  if (host_.own_account_pending()) return answer(host_, OWN_ACCOUNT_CHECKING_MESSAGE);
  if (!host_.owns_status(*status)) return host_.show_error(refusal);
  const std::shared_ptr<SocialClient> client = host_.client();
  run_keeping_selection(
      [client, action = std::move(action), id = id_field(*status, "id")] { action(*client, id); },
      message, refresh);
}

void Actions::on_pin_post() {
  own_status_action([](SocialClient& c, const std::string& id) { return c.pin_status(id); },
                    "You can only pin posts you have sent.", "Post pinned to profile", false);
}

// A reload is requested only from the Pinned Posts area, as unpinning changes which rows belong
// there.
void Actions::on_unpin_post() {
  own_status_action([](SocialClient& c, const std::string& id) { return c.unpin_status(id); },
                    "You can only unpin posts you have sent.", "Post unpinned from profile",
                    host_.current_area_name() == "Pinned Posts");
}

void Actions::on_delete_post() {
  const std::optional<Json> status = action_status();
  if (!status) return;
  if (host_.own_account_pending()) return answer(host_, OWN_ACCOUNT_CHECKING_MESSAGE);
  if (!host_.owns_status(*status))
    return host_.show_error("You can only delete posts you have sent.");
  // Asked last, so the user is never made to confirm a deletion that would then be refused.
  // Declining ends the command without a message.
  if (!host_.confirm("Delete this post?", "Delete Post")) return;
  const std::shared_ptr<SocialClient> client = host_.client();
  run_keeping_selection([client, id = id_field(*status, "id")] { client->delete_status(id); },
                        "Post deleted", true);
}

void Actions::on_mute_conversation() {
  const std::optional<Json> status = action_status();
  if (!status) return;
  const std::shared_ptr<SocialClient> client = host_.client();
  run_keeping_selection([client, id = id_field(*status, "id")] { client->mute_conversation(id); },
                        "Conversation muted", false);
}

// Every reason to refuse is checked before the options dialog opens: no poll, closed, already
// voted, no poll id. The vote uses the poll's id rather than the post's, and a reload is requested
// afterwards.
void Actions::on_vote_poll() {
  const std::optional<Json> status = action_status();
  if (!status) return;
  const Json& poll = member(*status, "poll");
  if (!poll.is_object()) return host_.show_error("This post does not contain a poll.");
  if (bool_field(poll, "expired")) return host_.show_error("This poll is closed.");
  if (bool_field(poll, "voted")) return host_.show_error("You have already voted in this poll.");
  const std::string poll_id = id_field(poll, "id");
  if (poll_id.empty()) return host_.show_error("This poll cannot be voted on.");
  const std::optional<std::vector<int>> choices = host_.choose_poll_options(poll);
  // Nullopt means the dialog was cancelled, so nothing is sent or said.
  if (!choices) return;
  const std::shared_ptr<SocialClient> client = host_.client();
  run_keeping_selection(
      [client, poll_id, choices = *choices] { client->vote_poll(poll_id, choices); },
      "Poll vote sent", true);
}

// Shared path of the follow, mute and block commands and their opposites. The dialog gives a
// handle, the worker looks it up to get an account id, and the action runs with that id. A failed
// lookup throws before the action is reached.
void Actions::user_action_from_dialog(const std::string& title, const std::string& message,
                                      AccountCall action) {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client || !host_.active_account()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  std::vector<std::string> entries;
  // A selected row only supplies suggestions. Without one the list is empty and the dialog still
  // opens, which is why action_status is not used here.
  if (const std::optional<Json> status = host_.selected_status(true))
    entries = user_choices_from_status(*status, host_.active_account()->instance);
  const std::optional<std::string> chosen = host_.choose_user(title, entries);
  if (!chosen) return;
  // Cancelling and confirming an empty name are different: the first ends silently above, the
  // second gets an answer.
  if (chosen->empty()) return answer(host_, NO_USERNAME_TYPED_MESSAGE);
  run_keeping_selection(
      [client, handle = *chosen, action = std::move(action)] {
        // The lookup is a server call too, so it belongs inside the closure and not on the GUI
        // thread.
        const Json found = client->account_lookup(handle);
        action(*client, id_field(found, "id"));
      },
      message, false);
}

void Actions::follow_or_unfollow_from_dialog(bool follow) {
  if (follow)
    user_action_from_dialog("Follow User", "User followed",
                            [](SocialClient& c, const std::string& id) { return c.follow(id); });
  else
    user_action_from_dialog("Unfollow User", "User unfollowed",
                            [](SocialClient& c, const std::string& id) { return c.unfollow(id); });
}

// This command and the next three differ only in their dialog title, message and client call; the
// checks and the lookup are in user_action_from_dialog.
void Actions::on_mute_user() {
  user_action_from_dialog("Mute User", "User muted",
                          [](SocialClient& c, const std::string& id) { return c.mute_user(id); });
}

void Actions::on_unmute_user() {
  user_action_from_dialog("Unmute User", "User unmuted",
                          [](SocialClient& c, const std::string& id) { return c.unmute_user(id); });
}

void Actions::on_block_user() {
  user_action_from_dialog("Block User", "User blocked",
                          [](SocialClient& c, const std::string& id) { return c.block_user(id); });
}

void Actions::on_unblock_user() {
  user_action_from_dialog(
      "Unblock User", "User unblocked",
      [](SocialClient& c, const std::string& id) { return c.unblock_user(id); });
}

// Serves both Report Post and Report User. The account is taken from the row's "account" member,
// and the report cannot go on without its id, whereas a missing post id merely leaves the post
// out.
void Actions::report_selected_item(bool include_post) {
  // A user result reports that user.
  const std::optional<Json> status = action_status(/*any_row=*/true);
  if (!status) return;
  const Json& author = member(*status, "account");
  const std::string account_id = id_field(author, "id");
  if (account_id.empty()) return host_.show_error("Could not identify the account to report.");
  ReportForm form;
  form.title = include_post ? "Report Post" : "Report User";
  form.reported_name = text_field(author, "display_name");
  if (form.reported_name.empty()) form.reported_name = text_field(author, "acct");
  if (form.reported_name.empty()) form.reported_name = "Unknown";
  form.post_included = include_post;
  // This local hides the answer() function used elsewhere in this file until the end of the
  // method.
  const std::optional<ReportAnswer> answer = host_.ask_report(form);
  if (!answer) return;
  std::vector<std::string> status_ids;
  const std::string status_id = id_field(*status, "id");
  // The post is attached only if the command was Report Post, its check box stayed checked, and
  // the row is a real post with an id. In all other cases the list stays empty and the report
  // concerns the account alone.
  if (include_post && answer->include_post && !status_id.empty() && !not_a_post(*status))
    status_ids.push_back(status_id);
  const std::shared_ptr<SocialClient> client = host_.client();
  run_keeping_selection(
      [client, account_id, status_ids, answer = *answer] {
        client->report(account_id, status_ids, answer.comment, answer.category, answer.forward);
      },
      "Report sent", false);
}

void Actions::is_following_author(const Json& status,
                                  std::function<void(std::optional<bool>)> done) {
  const std::shared_ptr<SocialClient> client = host_.client();
  const std::string author_id = id_field(member(shown_post(status), "account"), "id");
  if (!client || author_id.empty()) return done(std::nullopt);
  start_worker(
      [alive = std::weak_ptr<bool>(alive_), &ui = ui_, client, author_id, done = std::move(done)] {
        std::optional<bool> following;
        try {
          const Json answer = client->relationship(author_id);
          // A missing or non-boolean field leaves `following` empty, which keeps "unknown" apart
          // from "not following".
          if (const Json& field = member(answer, "following"); field.is_boolean())
            following = field.get<bool>();
        } catch (const std::exception&) {
          // Not knowing is an answer: the view offers both Follow and Unfollow.
        }
        // The test for alive_ sits inside the posted call, not in the worker, because the actions
        // may be destroyed between posting and running.
        ui.post([alive, following, done] {
          if (!alive.expired()) done(following);
        });
      });
}

// Tells the user whether they and the chosen account follow each other. The name falls back from
// display name to handle to "This user", and either an id or a handle is enough to go on. The
// worker builds one sentence or one error text, and the GUI thread presents it.
void Actions::on_speak_relationship() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client || !host_.active_account()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::optional<Json> account = host_.selected_relationship_account();
  if (!account) return host_.show_error(NO_USER_SELECTED_MESSAGE);
  std::string id = id_field(*account, "id");
  std::string handle = text_field(*account, "acct");
  if (handle.empty()) handle = text_field(*account, "username");
  std::string name = text_field(*account, "display_name");
  if (name.empty()) name = handle;
  if (name.empty()) name = "This user";
  static constexpr const char* UNIDENTIFIED = "Could not identify the selected user.";
  if (id.empty() && handle.empty()) return host_.show_error(UNIDENTIFIED);
  host_.set_status_text("Checking relationship.");
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, &host = host_, client, id, handle,
                name]() mutable {
    std::string sentence;
    std::string error;
    // A user known only by handle (a search result, say) is looked up here, off the GUI thread.
    if (id.empty()) {
      try {
        const Json found = client->account_lookup(handle);
        id = id_field(found, "id");
        std::string found_name = text_field(found, "display_name");
        if (found_name.empty()) found_name = text_field(found, "acct");
        // The server's name replaces the one from the row, but an answer without any name keeps
        // the earlier one.
        if (!found_name.empty()) name = found_name;
      } catch (const std::exception&) {
        // The identifier check below says what went wrong.
      }
      // Reached both when the lookup threw and when it returned no id. The worker stops here, as
      // the relationship request needs an id.
      if (id.empty())
        return ui.post([alive, &host] {
          if (!alive.expired()) host.show_error(UNIDENTIFIED);
        });
    }
    try {
      const Json answer = client->relationship(id);
      const bool following = bool_field(answer, "following");
      bool followed_by = false;
      const Json& back = member(answer, "followed_by");
      // When the answer has no boolean "followed_by", the user's own followers are fetched instead
      // and searched for the account's id. The request passes FOLLOW_GRAPH_COMPARE_LIMIT, and the
      // search stops at the first match.
      if (back.is_boolean()) {
        followed_by = back.get<bool>();
      } else {
        const std::string own = host.own_account_id();
        const std::string wanted = utf8::fold_case(id);
        const Json followers = client->account_followers(own, FOLLOW_GRAPH_COMPARE_LIMIT);
        if (followers.is_array())
          for (const Json& follower : followers)
            if (follow_graph_account_keys(follower).count(wanted)) {
              followed_by = true;
              break;
            }
      }
      sentence = std::string("I am ") + (following ? "following " : "not following ") + name +
                 ". " + name + (followed_by ? " is following me." : " is not following me.");
    } catch (const std::exception& e) {
      error = e.what();
    }
    // A non-empty `error` marks failure and leaves `sentence` unused; on success the sentence is
    // both shown and spoken.
    ui.post([alive, &host, sentence, error] {
      if (alive.expired()) return;
      if (!error.empty()) return host.show_error("Could not check relationship. " + error);
      host.set_status_text(sentence);
      host.speak(sentence);
    });
  });
}

// Finds the account through shown_post, as is_following_author does, so the Follow and Unfollow
// buttons act on the same account that query asked about. No row is reselected afterwards, since
// the command came from the post view and not from the list.
void Actions::detail_account_action(PostViewWindow& view, AccountCall action,
                                    const std::string& message) {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::string author_id = id_field(member(shown_post(view.listed_item()), "account"), "id");
  if (author_id.empty()) return host_.show_error(NO_AUTHOR_MESSAGE);
  posting_.run_status_action(
      [client, author_id, action = std::move(action)] { action(*client, author_id); }, message,
      false);
}

void Actions::detail_status_action(PostViewWindow& view, StatusCall action,
                                   const std::string& message) {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  // Copied because listed_item returns a reference into the view, which may be closed before the
  // worker is done. The copy also supplies what resolve_status needs after a 404.
  const Json item = view.listed_item();
  if (const char* refusal = not_a_post(item)) return host_.show_error(refusal);
  posting_.run_status_action(
      [client, item, action = std::move(action)] {
        run_resolved_status_id_sync(*client, item, action);
      },
      message, false);
}

void Actions::on_detail_follow(PostViewWindow& view) {
  detail_account_action(
      view, [](SocialClient& c, const std::string& id) { return c.follow(id); }, "User followed");
}

void Actions::on_detail_unfollow(PostViewWindow& view) {
  detail_account_action(
      view, [](SocialClient& c, const std::string& id) { return c.unfollow(id); },
      "User unfollowed");
}

void Actions::on_detail_mention(PostViewWindow& view) {
  // The handle is copied out before the view closes, so the mention dialog does not depend on the
  // view's item.
  const std::string acct = text_field(member(view.listed_item(), "account"), "acct");
  if (acct.empty()) return host_.show_error(NO_AUTHOR_MESSAGE);
  view.close();
  posting_.open_mention_dialog(acct);
}

void Actions::on_detail_boost(PostViewWindow& view) {
  detail_status_action(
      view, [](SocialClient& c, const std::string& id) { return c.reblog(id); },
      boost_message(view.listed_item()));
}

void Actions::on_detail_favourite(PostViewWindow& view) {
  detail_status_action(
      view, [](SocialClient& c, const std::string& id) { return c.favourite(id); },
      "Post favourited");
}

void Actions::on_detail_unfavourite(PostViewWindow& view) {
  detail_status_action(
      view, [](SocialClient& c, const std::string& id) { return c.unfavourite(id); },
      "Post unfavourited");
}

void Actions::on_detail_bookmark(PostViewWindow& view) {
  detail_status_action(
      view, [](SocialClient& c, const std::string& id) { return c.bookmark(id); },
      "Post bookmarked");
}

// Works directly on the view's item without a copy, as everything here finishes on the GUI thread.
// The pending check precedes owns_status because its result decides between editing the profile
// and reading it.
void Actions::on_detail_profile(PostViewWindow& view) {
  const Json& post = shown_post(view.listed_item());
  const Json& account = member(post, "account");
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  if (id_field(account, "id").empty()) return host_.show_error(NO_AUTHOR_MESSAGE);
  if (host_.own_account_pending()) return answer(host_, OWN_ACCOUNT_CHECKING_MESSAGE);
  host_.open_profile(account, host_.owns_status(post));
}

}  // namespace ferrow
