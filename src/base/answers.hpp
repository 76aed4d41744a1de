#pragma once
// What a command says when it cannot act, one text per condition, so that every command started
// by the user is answered in the same words: a command that ends without a word is a command a
// screen reader user cannot tell from a key that did nothing.

#include <functional>
#include <optional>
#include <string>

#include "base/strings.hpp"

namespace ferrow {

// No account is active, so there is no client to ask.
inline constexpr const char* NO_ACCOUNT_MESSAGE = "No account is active. Add an account first.";
// The posting commands without a client.
inline constexpr const char* NO_ACCOUNT_POSTING_MESSAGE = "Add a Mastodon account before posting.";
// The command acts on a post and the posts list has none under the cursor.
inline constexpr const char* NO_POST_SELECTED_MESSAGE = "No post is selected.";
// The command acts on a user and none is selected.
inline constexpr const char* NO_USER_SELECTED_MESSAGE = "No user is selected.";
// The selected post has no web address to open.
inline constexpr const char* NO_POST_ADDRESS_MESSAGE = "This post has no web address.";
// A post action on a notification row that carries no post (a follow, say).
inline constexpr const char* NO_POST_IN_NOTIFICATION_MESSAGE = "This notification has no post.";
// A post view button acts on the post's author, whose record has no identifier (or, for
// Mention, no username) to act with.
inline constexpr const char* NO_AUTHOR_MESSAGE = "Could not identify the author of this post.";
// OK in the dialogs that open a timeline with nothing usable typed: the dialog stays open.
inline constexpr const char* NO_HASHTAG_TYPED_MESSAGE = "Type a hashtag to open.";
inline constexpr const char* NO_INSTANCE_TYPED_MESSAGE = "Type the address of an instance.";
inline constexpr const char* NO_SEARCH_TEXT_MESSAGE = "Type something to search for.";
// OK in the user choice dialog with no handle in its field: the dialog stays open.
inline constexpr const char* NO_USERNAME_TYPED_MESSAGE = "Type a username.";
// OK in the Find dialog with nothing typed: every row would match, so nothing is searched.
inline constexpr const char* NO_FIND_TEXT_MESSAGE = "Type something to find.";
// View pressed again on the same row while the first press still waits for the server.
inline constexpr const char* POST_VIEW_OPENING_MESSAGE = "The post is still opening.";

// A command needs the own account's id, which a worker is still asking the server for.
inline constexpr const char* OWN_ACCOUNT_CHECKING_MESSAGE = "Your account is still being checked.";

// What a prompt's OK would give, checked by the command that opened the prompt: the answer that
// keeps the dialog open, or nothing to let OK close it. An empty check takes any text.
using FieldCheck = std::function<std::optional<std::string>(const std::string& value)>;

// A check that refuses text that is empty once trimmed, answering `text`.
inline FieldCheck refuse_blank(const char* text) {
  return [text](const std::string& value) -> std::optional<std::string> {
    if (trim(value).empty()) return std::string(text);
    return std::nullopt;
  };
}

// Alt and a number past the last account.
inline std::string no_account_number_message(int number) {
  return "There is no account " + std::to_string(number) + ".";
}

// Ctrl and a number past the last timeline.
inline std::string no_timeline_number_message(int number) {
  return "There is no timeline " + std::to_string(number) + ".";
}

// Puts `text` on the status bar and speaks it, as the program's other answers are given.
template <typename Host>
void answer(Host& host, const std::string& text) {
  host.set_status_text(text);
  host.speak(text);
}

}  // namespace ferrow
