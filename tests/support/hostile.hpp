#pragma once
// Hostile server answers shared by the tests: nested far deeper, or far bigger, than any real
// record. They are built here rather than kept as files of many megabytes; the small ones live
// in tests/fixtures/hostile/.

#include <cstddef>
#include <string>

#include "base/json.hpp"

namespace ferrow::testing::hostile {

// JSON text of `depth` arrays nested inside each other around the number 1.
std::string nested_arrays(std::size_t depth);
// JSON text of a status whose `card` member holds objects nested `depth` levels deep.
std::string status_with_deep_member(std::size_t depth);
// A status record that quotes a post that quotes a post ... `depth` quoted posts in all, built
// in code (records made this way never pass the parser's nesting limit). The post at level n
// has the content "<p>Level n</p>" and an account named "user n".
Json quote_chain(std::size_t depth);
// `depth` start tags `tag` (no end tags) followed by "text".
std::string nested_html(const std::string& tag, std::size_t depth);
// Post HTML of ordinary paragraphs (links, mentions, references) of at least `bytes` bytes.
std::string big_post_html(std::size_t bytes);
// A page of `count` statuses as a server sends it, each with `post_bytes` of HTML.
std::string page_of_big_posts(std::size_t count, std::size_t post_bytes);

}  // namespace ferrow::testing::hostile
