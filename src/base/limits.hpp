#pragma once
// Limits on what a server or a damaged file can make the program do. Each is far beyond what a
// real record needs; past it the program cuts or refuses the input instead of working on it.

#include <cstddef>

namespace ferrow {

// Levels of arrays and objects the JSON parser accepts: real records nest about ten deep, and
// copying or printing a value recurses once per level.
inline constexpr std::size_t MAX_JSON_DEPTH = 128;

// Quoted posts rendered inside one post: a quote of a quote of a quote is already rare.
inline constexpr std::size_t MAX_QUOTE_DEPTH = 8;

// Bytes of one piece of post HTML given to the HTML parser; a 5,000-character post with markup
// is about 40 KB. The rest is cut and the text ends in the cut marker.
inline constexpr std::size_t MAX_POST_HTML_BYTES = 64 * 1024;
// Open elements in that HTML: the tree builder checks the whole stack of open elements at each
// start tag, so its cost grows with the square of the nesting.
inline constexpr std::size_t MAX_POST_HTML_DEPTH = 256;

// Bytes of the text of one row of a list (and of the stored one-line text of a post): a screen
// reader reads a row as a whole, and the full post stays readable in its own view.
inline constexpr std::size_t MAX_ROW_TEXT_BYTES = 4 * 1024;
// Bytes of one spoken announcement of a live update, so one post never holds up the next; a
// whole 500-character post fits in any script.
inline constexpr std::size_t MAX_ANNOUNCEMENT_BYTES = 2 * 1024;

// Ends every text cut by one of the limits above.
inline constexpr const char* CUT_MARKER = "\u2026";

}  // namespace ferrow
