#include "base/strings.hpp"
#include "render/rows.hpp"

namespace ferrow {

std::string RowRenderer::copyable_post_text(const Json& post, const Json* notification) {
  const Json& reblog = member(post, "reblog");
  const bool boost = reblog.is_object();
  const std::string author =
      account_display_name(member(boost && !notification ? reblog : post, "account"));
  std::string first_line;
  const Json* text_of = boost ? &reblog : &post;
  if (notification && notification->is_object()) {
    const std::string actor = account_display_name(member(*notification, "account"));
    const std::string type = text_field(*notification, "type");
    if (type == "reblog") {
      first_line = actor + " boosted " + account_display_name(member(post, "account"));
    } else if (type == "favourite") {
      first_line = actor + " favourited " + account_display_name(member(post, "account"));
    } else if (type == "mention") {
      first_line = actor;
    } else {
      std::vector<std::string> words;
      for (std::string word :
           {actor, replace_all(type, "_", " "), account_display_name(member(post, "account"))})
        if (!trim(word).empty()) words.push_back(trim(word));
      first_line = join(words, " ");
    }
  } else if (boost) {
    first_line = account_display_name(member(post, "account")) + " boosted " + author;
  } else {
    first_line = author;
  }
  std::string text = formatted_post_text(*text_of, /*condense=*/false, /*multiline=*/true);
  return apply_nicknames(first_line + "\r\n\r\n" + text);
}

}  // namespace ferrow
