/*
 * Checks how a post's record becomes text and links: its HTML is read as plain text, inline quote
 * markup is taken out, and image descriptions and quoted posts are added, on one line or over
 * several. Further tests cover the text an edit box opens with, the single-line text that is
 * stored in the record and used again, and the limits on size and nesting. Many tests are tables
 * of input and expected output that print the input on failure; whole records come from inline
 * JSON, fixtures or generated input.
 */
#include "render/post_text.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "support/hostile.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

// The parse result is used unchecked, so `text` must be valid JSON.
Json record(const char* text) { return *parse_json(text); }
Json fixture(const std::string& name) {
  return *parse_json(testing::fixture_text("render/" + name));
}

// Block boundaries and line breaks become one space while inline tags leave no trace: two divs
// give "a b", but "@" and the span after it stay joined as "@ada". White space is folded, no-break
// spaces included, and trimmed at both ends.
TEST(HtmlToText, TagsReferencesAndWhiteSpace) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"", ""},
      {"<p>One</p><p>Fish &amp; chips</p>", "One Fish & chips"},
      {"first<br>second<br/>third", "first second third"},
      {"<div>a</div><div>b</div>", "a b"},
      {"<a href=\"x\">@<span>ada</span></a> hi", "@ada hi"},
      {"  tabs\t\tand\r\n\nlines  ", "tabs and lines"},
      {"&eacute;t&eacute; &#x1F600; &#39;q&#39; &hellip;",
       "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 'q' \xE2\x80\xA6"},
      // A reference left in the text after the first decode is decoded once more.
      {"AT&amp;amp;T", "AT&T"},
      {"&amp;lt;b&amp;gt;", "<b>"},
      {"a&nbsp;b", "a b"},
      {"<p>unclosed <b>bold", "unclosed bold"},
      // End tags give nothing, even those a parser would turn into elements.
      {"a</p>b</br>c</div>d", "abcd"},
      {"<P CLASS=x>a</P><BR/>b", "a b"},
      {"5 &lt; 6 &amp;&amp; x", "5 < 6 && x"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

// What follows a trailing "RE:" decides whether it is cut. An address or "Quoting" marks a quote,
// so it goes with all that follows; "RE: nothing" is the author's own text and stays. Case does
// not matter, as "re:" shows.
TEST(InlineQuotes, RemovalsAndTrailingCuts) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>Body</p><p class=\"quote-inline\">RE: <a href=\"https://q.example/1\">link</a></p>",
       "Body"},
      // Any class value containing the word goes, whatever the element.
      {"<p>Body</p><p class=\"quote-inlined\">gone</p>", "Body"},
      {"<p>Body</p><span class = 'x QUOTE-INLINE'>copy <b>bold</b></span> after", "Body after"},
      {"<p>Body</p><p>RE: <a href=\"https://q.example/1\">https://q.example/1</a></p>", "Body"},
      {"Body<br><br />RE: <a href=\"https://q.example/1\">q.example/1</a> ", "Body"},
      // Inside a paragraph the markup form does not apply, the plain-text cut does.
      {"<p>Body<br>re: <a href=\"https://q.example/1\">https://q.example/1</a></p>", "Body"},
      // Only the first closing tag ends a removal.
      {"<p class=\"quote-inline\">a</p><p>b</p><p>c</p>", "b c"},
      {"Body RE: https://q.example/1", "Body"},
      {"Body RE: Quoting @grace: some text", "Body"},
      {"Body RE: nothing", "Body RE: nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_inline_quote_text(c.html), c.text) << c.html;
}

// The text to show for a quote when only its inline markup is at hand. A link that merely shows
// its own address says nothing about the quoted post, so the next marked element is used ("second
// copy") or the result is empty; a link with words of its own, "see the thread", is good enough.
TEST(InlineQuotes, FallbackText) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>Body</p><p class=\"quote-inline\">RE: Quoting Grace: Hello there</p>",
       "Quoted post by Grace: Hello there"},
      {"<p class=\"quote-inline\">RE: <a href=\"https://q.example/1\">https://q.example/1</a></p>"
       "<div class=\"quote-inline\">second copy</div>",
       "second copy"},
      {"<p>RE: <a href=\"https://q.example/1\">see the thread</a></p>", "see the thread"},
      {"<p>RE: <a href=\"https://q.example/1\">https://q.example/1</a></p>", ""},
      {"<p>no quote here</p>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_quote_fallback_text(c.html), c.text) << c.html;
}

// What the edit box opens with is the text as written, for HTML and plain posts alike.
TEST(PostText, EditTextIsThePostAsWritten) {
  const Json mentions =
      Json::array({{{"url", "https://other.example/@bob"}, {"acct", "bob@other.example"}},
                   {{"url", "https://m.example/@ada"}, {"acct", "ada"}}});
  struct Case {
    const char* content;
    // Set when the content is plain text rather than HTML: tags and references then stay as typed,
    // and only "\r\n" becomes "\n".
    bool plain;
    const char* text;
  } cases[] = {
      {"<p>a &lt; b &amp; c</p>", false, "a < b & c"},
      // A reference the author typed is kept, not decoded a second time.
      {"<p>&amp;lt;3 &amp;amp;</p>", false, "&lt;3 &amp;"},
      {"<p>one<br />two<br>  three</p><p>four</p>\n<p>five  six</p>", false,
       "one\ntwo\nthree\n\nfour\n\nfive six"},
      {"<p>see <a href=\"https://example.com/a/long/path\" rel=\"nofollow\"><span "
       "class=\"invisible\">https://</span><span class=\"ellipsis\">example.com/a/lo</span><span "
       "class=\"invisible\">ng/path</span></a></p>",
       false, "see https://example.com/a/long/path"},
      {"<p><span class=\"h-card\"><a href=\"https://other.example/@bob\" class=\"u-url "
       "mention\">@<span>bob</span></a></span> and <span class=\"h-card\"><a "
       "href=\"https://m.example/@ada\" class=\"u-url mention\">@<span>ada</span></a></span> "
       "<a href=\"https://m.example/tags/cats\" class=\"mention hashtag\" "
       "rel=\"tag\">#<span>cats</span></a></p>",
       false, "@bob@other.example and @ada #cats"},
      {"<p>mine</p><p class=\"quote-inline\">RE: <a "
       "href=\"https://q.example/1\">https://q.example/1</a></p>",
       false, "mine"},
      {"a < b & c\r\n<b>bold</b> &amp; @bob.bsky.social #tag\n\nhttps://example.com", true,
       "a < b & c\n<b>bold</b> &amp; @bob.bsky.social #tag\n\nhttps://example.com"},
  };
  for (const auto& c : cases) {
    Json status = {{"content", c.content}, {"mentions", mentions}};
    if (c.plain) status[PLAIN_CONTENT_KEY] = true;
    EXPECT_EQ(post_edit_text(status), c.text) << c.content;
  }
}

TEST(PostText, ImageDescriptions) {
  const char* none = R"({"content": "<p>Body</p>", "media_attachments": [{"type": "image"}]})";
  // Numbers count images alone, the ones without a usable description included: the blank first
  // image is number 1, the video is passed over, and the third attachment is "Image 2". Its text
  // comes from "alt", with the markup read away.
  const char* second_only = R"({"content": "<p>Body</p>", "media_attachments": [
      {"type": "image", "description": "  "}, {"type": "video", "description": "v"},
      {"type": "image", "alt": "A <b>cat</b>"}]})";
  const char* both = R"({"content": "<p>Body</p>", "media_attachments": [
      {"type": "image", "description": "One"}, {"type": "image", "description": "Two"}]})";
  EXPECT_EQ(display_post_text(record(none)), "Body Image attached");
  EXPECT_EQ(display_post_text(record(second_only)), "Body Image 2 description: A cat");
  // The third argument asks for the multi-line form: a blank line after the body, then one
  // description to a line, with "\r\n" throughout.
  EXPECT_EQ(display_post_text(record(both), false, true),
            "Body\r\n\r\nImage 1 description: One\r\nImage 2 description: Two");
  EXPECT_EQ(display_post_text(fixture("status.json")),
            "Fish & chips tonight at https://chips.example/menu Who's in? #dinner "
            "Image description: A plate of fish and chips");
  EXPECT_EQ(display_post_text(record(R"({"content": "<p>Body</p>", "media_attachments": []})")),
            "Body");
}

TEST(PostText, QuotesNestAndFallBack) {
  Json quote = fixture("quote.json");
  EXPECT_EQ(display_post_text(quote),
            "Read this docs Quoted post by grace: Same link: the docs page and "
            "Quoted post by Unknown: Innermost words");
  // Over several lines the heading loses its colon and stands on a line of its own, and each quote
  // is set off by a blank line.
  EXPECT_EQ(display_post_text(quote, false, true),
            "Read this docs\r\n\r\nQuoted post by grace\r\nSame link: the docs page and"
            "\r\n\r\nQuoted post by Unknown\r\nInnermost words");

  // `pending` is what quote_is_pending must answer, which is separate from the text shown. "
  // PENDING " beside a null quoted_status is shown trimmed yet does not count as pending; a
  // pending quote with an inline fallback shows that fallback and still counts; once quoted_status
  // holds a post, the quote is no longer pending whatever its state says.
  struct Case {
    const char* status;
    const char* text;
    bool pending;
  } cases[] = {
      {R"({"content": "<p>Body</p>", "quote": {"state": "pending"}})", "Body Quoted post pending",
       true},
      {R"({"content": "<p>Body</p>", "quote": {"state": " PENDING ", "quoted_status": null}})",
       "Body Quoted post PENDING", false},
      {R"({"content": "<p>Body</p>", "quote": {"state": ""}})", "Body Quoted post", false},
      {R"({"content": "<p>Body</p><p class=\"quote-inline\">RE: Quoting Grace: Hi all</p>",
           "quote": {"state": "pending"}})",
       "Body Quoted post by Grace: Hi all", true},
      // The older shape: quoted_status beside an empty quote record.
      {R"({"content": "<p>Body</p>", "quote": {},
           "quoted_status": {"content": "Old", "account": {"acct": "kay"}}})",
       "Body Quoted post by kay: Old", false},
      {R"({"content": "<p>Body</p>", "quote": {"state": "pending",
           "quoted_status": {"content": "Here", "account": {"display_name": "Kay"}}}})",
       "Body Quoted post by Kay: Here", false},
  };
  for (const auto& c : cases) {
    Json status = record(c.status);
    EXPECT_EQ(display_post_text(status), c.text) << c.status;
    EXPECT_EQ(quote_is_pending(status), c.pending) << c.status;
  }
}

// Condensing needs at least two mentions at the very start, text after them and no line break. The
// first mention is kept and the others are counted: three mentions give "@a and 2 more.", two give
// "@a and one more.". With nothing after them, "@a @b" stays whole.
TEST(PostText, CondensingLeadingMentions) {
  struct Case {
    const char* text;
    const char* condensed;
  } cases[] = {
      {"@a @b@x.example @c hello there", "@a and 2 more. hello there"},
      {"  @a @b hello", "@a and one more. hello"},
      {"@a hello", "@a hello"},
      {"@a @b", "@a @b"},
      {"hello @a @b x", "hello @a @b x"},
      {"@a @b hi\nsecond line", "@a @b hi\nsecond line"},
  };
  for (const auto& c : cases) EXPECT_EQ(condense_leading_mentions(c.text), c.condensed) << c.text;

  // Multi-line: only the post's own body is condensed.
  Json status = record(R"({"content": "<p>@a @b hi</p>",
      "media_attachments": [{"type": "image", "description": "@x @y z"}]})");
  // The second argument turns condensing on. The description "@x @y z" would qualify by itself, so
  // it shows that descriptions are left alone.
  EXPECT_EQ(display_post_text(status, true, true),
            "@a and one more. hi\r\n\r\nImage description: @x @y z");
  EXPECT_EQ(display_post_text(status, true, false),
            "@a and one more. hi Image description: @x @y z");
}

TEST(PostText, NonAsciiRemovalAndImagePaths) {
  // The bytes are dropped with nothing put in their place, so the spaces on both sides of the
  // emoji remain and stand together.
  EXPECT_EQ(remove_non_ascii_text("caf\xC3\xA9 \xF0\x9F\x98\x80 ok"), "caf  ok");
  for (const char* path : {"a.PNG", "/x/y.jpeg", "c:\\pics\\b.webp", "d.gif", "e.heic"})
    EXPECT_TRUE(is_image_path(path)) << path;
  // The extension must follow a name in the last part of the path: ".png" is all extension, and
  // the dot in "dir.png/file" belongs to a folder.
  for (const char* path : {"a.mp3", "noext", ".png", "dir.png/file", "a.txt"})
    EXPECT_FALSE(is_image_path(path)) << path;
}

TEST(PostText, Links) {
  Json quote = fixture("quote.json");
  // This call reads the post alone; extract_external_links below also follows its quotes, which
  // here adds one address after the post's own two.
  LinkList own = extract_external_links_from_single_status(quote);
  // The inline quote link is an ordinary anchor too; the post's own url is never listed.
  LinkList expected_own = {{"docs", "https://docs.example/x"},
                           {"https://social.example/@grace/2", "https://social.example/@grace/2"}};
  EXPECT_EQ(own, expected_own);
  LinkList all = extract_external_links(quote);
  LinkList expected_all = {{"docs", "https://docs.example/x"},
                           {"https://social.example/@grace/2", "https://social.example/@grace/2"},
                           {"https://more.example/", "https://more.example/"}};
  EXPECT_EQ(all, expected_all);

  // A hashtag counts as a link like any other, listed under its visible text.
  LinkList status_links = extract_external_links(fixture("status.json"));
  LinkList expected_status = {{"https://chips.example/menu", "https://chips.example/menu"},
                              {"#dinner", "https://social.example/tags/dinner"}};
  EXPECT_EQ(status_links, expected_status);

  // All three anchors must be left out: the first leads to the post itself, the others have no
  // address. Only the card remains, and its address stands in for the empty title.
  Json card_only = record(R"({"url": "https://me.example/1", "content":
      "<a href=\"https://me.example/1\">self</a><a>no href</a><a href=\"\">empty</a>",
      "card": {"url": "https://card.example/", "title": ""}})");
  LinkList expected_card = {{"https://card.example/", "https://card.example/"}};
  EXPECT_EQ(extract_external_links(card_only), expected_card);
}

TEST(PostText, PreparedTextIsUsedAndMatches) {
  Json boost = *parse_json(testing::fixture_text("render/boost.json"));
  // The posts sit one level down, under "reblog" in one record and "status" in the other;
  // preparing the outer record must reach both.
  Json pair = Json::object();
  pair["status"] = fixture("status.json");
  pair["notification"] = Json::object();
  // `boost` stays unprepared, so its text is computed afresh and can be compared with the stored
  // one.
  Json copy = boost;
  prepare_post_texts(copy);
  prepare_post_texts(pair);
  EXPECT_EQ(text_field(copy["reblog"], PLAIN_TEXT_KEY), "Compilers are friends.");
  EXPECT_EQ(display_post_text(copy["reblog"]), display_post_text(boost["reblog"]));
  EXPECT_TRUE(pair["status"].contains(PLAIN_TEXT_KEY));
  // A value that the content could never give proves that the stored text is read rather than
  // computed again.
  copy["reblog"][PLAIN_TEXT_KEY] = "stored";
  EXPECT_EQ(display_post_text(copy["reblog"]), "stored");
  // Multi-line text is never taken from the single-line store.
  EXPECT_EQ(display_post_text(copy["reblog"], false, true), "Compilers are friends.");
  // A quote that arrives later is not hidden by the stored text.
  Json pending = *parse_json(R"({"content": "Body", "quote": {"state": "pending"}})");
  prepare_post_texts(pending);
  EXPECT_EQ(display_post_text(pending), "Body Quoted post pending");
  pending["quote"]["quoted_status"] = *parse_json(R"({"content": "Q", "account": {"acct": "k"}})");
  EXPECT_EQ(display_post_text(pending), "Body Quoted post by k: Q");

  // Anything but an object must pass through unchanged, not fail or be turned into a record.
  Json not_a_record = "text";
  prepare_post_texts(not_a_record);
  EXPECT_EQ(not_a_record, "text");
}

namespace hostile = testing::hostile;
const std::string cut = CUT_MARKER;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The size is compared first: with a text shorter than `end` the subtraction would wrap round and
// compare would throw.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The marker counts towards the limit. Of "abcdefghijk" at 10 bytes seven letters stay, which
// leaves three for the marker; "abcde" and a three-byte euro sign would need eight, so the sign
// goes. Where not even the marker fits, as at 2 bytes, the result is empty.
TEST(Limits, CapsKeepWholeCharactersAndEndInTheMarker) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string capped;
  } cases[] = {
      {"short", 10, "short"},
      {"exactly10!", 10, "exactly10!"},
      {"abcdefghijk", 10, "abcdefg" + cut},
      // The cut would fall inside the three bytes of the euro sign: the whole sign goes.
      {"abcdef\u20ac\u20ac", 10, "abcdef" + cut},
      {"abcde\u20ac\u20ac", 10, "abcde" + cut},
      // White space before the marker is dropped.
      {"abc     defgh", 10, "abc" + cut},
      {"abcdef", 2, ""},
  };
  for (const auto& c : cases) {
    std::string capped = cap_text(c.text, c.max);
    EXPECT_EQ(capped, c.capped) << c.text;
    EXPECT_LE(capped.size(), c.max);
    EXPECT_TRUE(utf8::is_valid(capped));
  }
}

TEST(Limits, HtmlBeyondTheLimitsIsCutBeforeItIsParsed) {
  // The limit is on elements open at the same time, not on the number of tags. 300 rounds of
  // "<x-a></x-b>" leave 300 elements open and are cut, while 300 lists that each close add up to
  // nothing. The row with a quote before ">" would hide its 300 divs inside an attribute value if
  // that quote were taken to open one.
  struct Case {
    std::string html;
    std::string text;
  } cases[] = {
      {hostile::nested_html("div", MAX_POST_HTML_DEPTH), "text"},
      {hostile::nested_html("div", MAX_POST_HTML_DEPTH + 1), cut},
      {hostile::nested_html("div", 20000), cut},
      {"<b>in</b>" + hostile::nested_html("span/", 20000), "in" + cut},
      // Elements that close themselves or their open sibling do not add up.
      {hostile::nested_html("br", 10000), "text"},
      {hostile::nested_html("p", 20000), "text"},
      {hostile::nested_html("li", 10000), "text"},
      {std::string(20000, '<') + " x", std::string(20000, '<') + " x"},
      // End tags the tree builder ignores (a block element stands above the match, or no
      // element of the name is open) close nothing here either.
      {repeat("<span><div></span>", 300) + "text", cut},
      {repeat("<x-a></x-b>", 300) + "text", cut},
      // A quote opens an attribute value only after "=".
      {"<a x\">" + hostile::nested_html("div", 300), cut},
      {"<a title=\"<b>\" x='>'>in</a>" + hostile::nested_html("b", 255),
       "in" + std::string("text")},
      // An end tag closes the elements that it implies the end of, as the tree builder does.
      {repeat("<ul><li>a<li>b</ul>", 300) + "text", repeat("ab", 300) + "text"},
  };
  for (const auto& c : cases) {
    // Compared as a flag so a failure does not print pages of markup.
    const std::string text = html_to_text(c.html);
    EXPECT_TRUE(text == c.text) << c.html.substr(0, 40) << " gives " << text.substr(0, 40);
  }

  const std::string big = hostile::big_post_html(500 * 1024);
  for (const std::string& text : {html_to_text(big), strip_inline_quote_text(big)}) {
    // The upper bound shows that the size limit took effect, the lower one that the cut did not
    // throw away most of the text with it.
    EXPECT_LT(text.size(), MAX_POST_HTML_BYTES);
    EXPECT_GT(text.size(), MAX_POST_HTML_BYTES / 8);
    EXPECT_TRUE(ends_with(text, cut));
    EXPECT_TRUE(utf8::is_valid(text));
  }
  Json status = Json::object({{"content", big}});
  EXPECT_LT(extract_external_links_from_single_status(status).size(), 5u);
}

TEST(Limits, MarkupThatTripsTheParsersOwnChecksIsReadAsText) {
  // A CDATA section in foreign content foster-parented out of a table ends the process in the
  // HTML parser (an assertion of its own); its opener is read as text instead.
  const std::string html = "<table>a<svg><title><![CDATA[x]]>b";
  EXPECT_EQ(html_to_text(html), "a<![CDATA[x]]>b");
  // The link after the CDATA opener must still be found: reading the opener as text must not end
  // the reading of what follows.
  Json status = Json::object({{"content", html + "<a href=\"https://x.example/\">x</a>"}});
  LinkList expected = {{"x", "https://x.example/"}};
  EXPECT_EQ(extract_external_links(status), expected);
}

TEST(Limits, QuoteChainsAreRenderedToTheLimit) {
  // Each level adds " Quoted post by user n: Level n"; the quote below the last level shown
  // is the marker alone.
  std::string expected = "Level 0";
  for (std::size_t level = 1; level <= MAX_QUOTE_DEPTH; ++level)
    expected +=
        " Quoted post by user " + std::to_string(level) + ": Level " + std::to_string(level);
  // One space and the marker stand for all the levels below, with no heading for the next quote.
  expected += " " + cut;

  // Far deeper than the limit, so whatever walks the quotes has to stop there: a recursive walk
  // down to the last level could exhaust the stack. Text, links and preparation are each tried on
  // the same chain.
  Json chain = hostile::quote_chain(100000);
  EXPECT_EQ(display_post_text(chain), expected);
  EXPECT_EQ(format_status_body(chain, true).find("user " + std::to_string(MAX_QUOTE_DEPTH + 1)),
            std::string::npos);
  EXPECT_TRUE(extract_external_links(chain).empty());
  prepare_post_texts(chain);
  EXPECT_EQ(text_field(chain, PLAIN_TEXT_KEY), expected);

  // A chain that ends before the limit is shown whole and gets no marker.
  Json shallow = hostile::quote_chain(2);
  EXPECT_EQ(display_post_text(shallow),
            "Level 0 Quoted post by user 1: Level 1 Quoted post by user 2: Level 2");
}

TEST(Limits, TheStoredTextOfAHugePostIsCapped) {
  Json status = Json::object({{"content", hostile::big_post_html(500 * 1024)}});
  // Computed before anything is stored, so the checks below show that a row reads the same whether
  // or not its post was prepared.
  const std::string computed = single_line_body(status);
  EXPECT_LE(computed.size(), MAX_ROW_TEXT_BYTES);
  EXPECT_TRUE(ends_with(computed, cut));
  prepare_post_texts(status);
  EXPECT_EQ(text_field(status, PLAIN_TEXT_KEY), computed);
  EXPECT_EQ(display_post_text(status), computed);
  // The reading view keeps more than a row, up to the HTML limit.
  EXPECT_GT(display_post_text(status, false, true).size(), MAX_ROW_TEXT_BYTES);
}

}  // namespace
}  // namespace ferrow
