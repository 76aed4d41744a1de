/*
 * Builds the text copied for a post: a first line naming who wrote, boosted or otherwise acted, a
 * blank line, then the formatted post. The row renderer's method gets that line from the free
 * function and joins the body to it.
 */
#include "base/strings.hpp"
#include "render/rows.hpp"

namespace ferrow {

std::string copy_text_first_line(const Json& post, const Json* notification) {
  const Json& reblog = member(post, "reblog");
  const bool boost = reblog.is_object();
  // Only a boost without a notification names the inner post's author; otherwise `post` supplies
  // the account.
  const std::string author =
      account_display_name(member(boost && !notification ? reblog : post, "account"));
  if (notification && notification->is_object()) {
    const std::string actor = account_display_name(member(*notification, "account"));
    const std::string type = text_field(*notification, "type");
    if (type == "reblog")
      return actor + " boosted " + account_display_name(member(post, "account"));
    if (type == "favourite")
      return actor + " favourited " + account_display_name(member(post, "account"));
    if (type == "mention") return actor;
    std::vector<std::string> words;
    // Other types are spelt out: "Ann", "follow_request" and a blank post name give "Ann follow
    // request", since blank parts are skipped.
    for (std::string word :
         {actor, replace_all(type, "_", " "), account_display_name(member(post, "account"))})
      if (!trim(word).empty()) words.push_back(trim(word));
    return join(words, " ");
  }
  if (boost) return account_display_name(member(post, "account")) + " boosted " + author;
  return author;
}

std::string RowRenderer::copyable_post_text(const Json& post, const Json* notification) {
  const Json& reblog = member(post, "reblog");
  const Json& text_of = reblog.is_object() ? reblog : post;
  std::string text = formatted_post_text(text_of, /*condense=*/false, /*multiline=*/true);
  // Applied last, so nicknames reach both the first line and the body.
  return apply_nicknames(copy_text_first_line(post, notification) + "\r\n\r\n" + text);
}

}  // namespace ferrow
