#pragma once
// The Direct Message command: a private message to one user, sent as a direct post on
// Mastodon and as a chat message on Bluesky (the client decides). A failed send opens the
// dialog again with the recipient and the message kept.

#include <functional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "compose/compose_request.hpp"

namespace ferrow {

class PostingHost;
class Posting;

struct DirectMessageRequest {
  std::string username;  // passed through username_from_entry by the dialog
  std::string message;   // kept from a failed send; empty for a new message
  int character_limit = 500;
  bool ctrl_enter_to_send = false;
  // Account search for auto-complete; empty: not available.
  AccountSearch autocomplete;
};

struct DirectMessageResult {
  bool accepted = false;
  std::string username;  // get_username
  std::string message;   // get_message (trimmed)
};

// "to @{username}", or "with no recipient".
std::string direct_message_destination(const std::string& username);
// "Direct Message to @x - 3 of 500 characters".
std::string direct_message_title(const std::string& username, std::size_t count, int limit);
// Where-am-I in the Username ("Username") or Message ("Message") field.
std::string direct_message_where_am_i(const std::string& field, const std::string& username,
                                      std::size_t count, int limit);
// The text sent: "@{username} {message}".
std::string direct_message_text(const std::string& username, const std::string& message);

class DirectMessages {
 public:
  using Ask = std::function<DirectMessageResult(const DirectMessageRequest&)>;
  DirectMessages(PostingHost& host, Posting& posting, Ask ask);

  void on_direct_message();

 private:
  void open(DirectMessageRequest request);

  PostingHost& host_;
  Posting& posting_;
  Ask ask_;
};

}  // namespace ferrow
