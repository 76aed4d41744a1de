/*
 * Sends a direct message as a post with "direct" visibility that opens with the recipient's @name.
 * on_direct_message prepares a request, with a recipient taken from the selected post if there is
 * one, and waits for the character limit; open then asks the user and hands the sending to
 * Posting. The request is passed along by value and takes in the user's answer, so the dialog can
 * be shown again with it.
 */
#include "compose/direct_messages.hpp"

#include <memory>

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "compose/posting.hpp"
#include "net/client.hpp"

namespace ferrow {

std::string direct_message_destination(const std::string& username) {
  return username.empty() ? "with no recipient" : "to @" + username;
}

std::string direct_message_title(const std::string& username, std::size_t count, int limit) {
  return "Direct Message " + direct_message_destination(username) + " - " + std::to_string(count) +
         " of " + std::to_string(limit) + " characters";
}

std::string direct_message_where_am_i(const std::string& field, const std::string& username,
                                      std::size_t count, int limit) {
  const std::string destination = direct_message_destination(username);
  if (field == "Username") return "Direct Message dialog, Username, destination " + destination;
  // Signed, so text over the limit gives a negative number instead of a huge one.
  const long long remaining = static_cast<long long>(limit) - static_cast<long long>(count);
  return "Direct Message dialog, Message, " + destination + ", " + std::to_string(count) +
         " characters typed, " + std::to_string(remaining) + " remaining";
}

// The mention addresses the message, since Mastodon shows a direct post to the accounts it
// mentions. username comes without its "@".
std::string direct_message_text(const std::string& username, const std::string& message) {
  return "@" + username + " " + trim(message);
}

DirectMessages::DirectMessages(PostingHost& host, Posting& posting, Ask ask)
    : host_(host), posting_(posting), ask_(std::move(ask)) {}

void DirectMessages::on_direct_message() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  DirectMessageRequest request;
  if (const std::optional<Json> status = host_.selected_status(true)) {
    // The account may be null; the instance is then passed as empty.
    const Account* account = host_.active_account();
    const std::vector<std::string> users =
        user_choices_from_status(*status, account ? account->instance : std::string());
    if (!users.empty()) request.username = username_from_entry(users.front());
  }
  request.ctrl_enter_to_send = host_.ctrl_enter_to_send();
  // Holds a bare this, so this object must outlive the request and its copies.
  request.autocomplete = [this](const std::string& query,
                                std::function<void(AccountMatches)> done) {
    posting_.search_accounts_for_compose(query, std::move(done));
  };
  // The limit comes from the server, on a worker: the window does not wait for it.
  posting_.with_character_limit(client, [this, request = std::move(request)](int limit) mutable {
    request.character_limit = limit;
    open(std::move(request));
  });
}

void DirectMessages::open(DirectMessageRequest request) {
  const DirectMessageResult result = ask_(request);
  // Cancelling, or leaving either field empty, ends here without a message.
  if (!result.accepted || result.username.empty() || result.message.empty()) return;
  // Asked for again after the dialog, so the send uses the client the host has now.
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  StatusDraft draft;
  draft.text = direct_message_text(result.username, result.message);
  draft.visibility = "direct";
  // Must come before the last lambda below, which copies the request to reopen the dialog.
  request.username = result.username;
  request.message = result.message;
  posting_.run_status_action([client, draft] { client->post_status(draft); }, "Direct message sent",
                             true, [this, request] { open(request); });
}

}  // namespace ferrow
