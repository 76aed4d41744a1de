/*
 * Builds nested or oversized JSON and HTML from a depth, count or byte size, so a test can choose
 * how far to go. The nesting is made by loops and repeated characters, not by recursion, so
 * building the input does not use stack in step with its depth.
 */
#include "support/hostile.hpp"

namespace ferrow::testing::hostile {

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + "1" + std::string(depth, ']');
}

std::string status_with_deep_member(std::size_t depth) {
  std::string deep;
  // Each level takes 7 characters, six to open and one to close; the 16 leave room for the
  // innermost value. Depth 2 gives {"a": {"a": 1}}, 15 characters.
  deep.reserve(depth * 7 + 16);
  for (std::size_t i = 0; i < depth; ++i) deep += "{\"a\": ";
  deep += "1";
  deep.append(depth, '}');
  return R"({"id": "1", "content": "<p>Hello</p>", "account": {"acct": "mallory"}, "card": )" +
         deep + "}";
}

Json quote_chain(std::size_t depth) {
  auto post = [](std::size_t level) {
    Json status = Json::object();
    status["id"] = std::to_string(level);
    status["content"] = "<p>Level " + std::to_string(level) + "</p>";
    status["account"] = Json::object({{"acct", "user " + std::to_string(level)}});
    return status;
  };
  // Built from the innermost post outwards; each level is moved, never copied.
  Json inner = post(depth);
  // The body sees depth - 1 down to 0. With depth 2, post 2 goes into post 1 and that into post 0,
  // which is returned; depth 0 skips the loop and returns a lone post.
  for (std::size_t level = depth; level-- > 0;) {
    Json outer = post(level);
    outer["quote"] = Json::object({{"state", "accepted"}});
    outer["quote"]["quoted_status"] = std::move(inner);
    inner = std::move(outer);
  }
  return inner;
}

std::string nested_html(const std::string& tag, std::size_t depth) {
  std::string html;
  html.reserve((tag.size() + 2) * depth + 4);
  for (std::size_t i = 0; i < depth; ++i) html += "<" + tag + ">";
  return html + "text";
}

std::string big_post_html(std::size_t bytes) {
  static const std::string paragraph =
      "<p>Words <a href=\"https://example.com/a\">a link</a> and <span class=\"h-card\">"
      "<a href=\"https://m.example/@zoe\">@<span>zoe</span></a></span> caf\u00e9 &amp; more</p>";
  std::string html;
  // Whole paragraphs are added until the size is reached, so the result overshoots by less than
  // one paragraph, which the extra room covers.
  html.reserve(bytes + paragraph.size());
  while (html.size() < bytes) html += paragraph;
  return html;
}

std::string page_of_big_posts(std::size_t count, std::size_t post_bytes) {
  Json page = Json::array();
  const std::string html = big_post_html(post_bytes);
  for (std::size_t i = 0; i < count; ++i) {
    Json status = Json::object();
    status["id"] = std::to_string(i + 1);
    status["content"] = html;
    status["account"] = Json::object({{"acct", "big"}});
    page.push_back(std::move(status));
  }
  return page.dump();
}

}  // namespace ferrow::testing::hostile
