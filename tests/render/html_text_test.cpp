#include "render/html_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/files.hpp"
#include "base/limits.hpp"
#include "base/strings.hpp"
#include "render/post_text.hpp"
#include "support/hostile.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

bool subset_reads(std::string_view html) {
  std::string text;
  return html_subset::collect_text(html, text);
}

// Both readers give the same text and the same links.
void expect_readers_agree(const std::string& html) {
  EXPECT_EQ(html_to_text(html), html_to_text_by_parser(html)) << html.substr(0, 60);
  EXPECT_EQ(html_links(html), html_links_by_parser(html)) << html.substr(0, 60);
}

// Contents as servers send them (statuses of a real Home and the shapes Akkoma, Pleroma and
// GoToSocial write): the subset reader takes each of them, and its text is the parser's.
TEST(HtmlSubset, RealContentsReadAsTheParserReadsThem) {
  const Json contents = *parse_json(testing::fixture_text("render/contents.json"));
  ASSERT_GT(contents.size(), 20u);
  for (const Json& content : contents) {
    const std::string html = content.get<std::string>();
    EXPECT_TRUE(subset_reads(html)) << html;
    std::vector<html_subset::Link> links;
    EXPECT_TRUE(html_subset::collect_links(html, links)) << html;
    expect_readers_agree(html);
  }
}

// Every content and image description in the test records, hostile ones included, whichever
// reader takes them.
TEST(HtmlSubset, FixtureRecordsReadAsTheParserReadsThem) {
  std::size_t compared = 0;
  std::function<void(const Json&)> visit = [&](const Json& value) {
    if (value.is_array()) {
      for (const Json& item : value) visit(item);
    } else if (value.is_object()) {
      for (const auto& [key, member] : value.items()) {
        if ((key == "content" || key == "description") && member.is_string()) {
          expect_readers_agree(member.get<std::string>());
          ++compared;
        } else {
          visit(member);
        }
      }
    }
  };
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::filesystem::path(testing::fixtures_dir()))) {
    if (entry.path().extension() != ".json") continue;
    if (auto record = parse_json(*read_file(entry.path()))) visit(*record);
  }
  EXPECT_GT(compared, 20u);
}

// Markup at the edges of the subset: what it takes and what it leaves to the parser, and in
// both cases the same text.
TEST(HtmlSubset, EdgesAgreeWithTheParser) {
  const std::string nbsp = "\xC2\xA0";
  struct Case {
    std::string html;
    bool subset;
  } cases[] = {
      {"<p>a</p><p>b</p>", true},
      {"<P CLASS=x>a</P><BR/>b<br />c", true},
      {"<p>unclosed <b>bold", true},
      {"<p title=\"a>b\" data-x='<p>' checked>t</p>", true},
      {"5 < 6, a<3, x <", true},
      {"a & b, &#38;&#x26;, " + nbsp + "&nbsp;\xE3\x80\x80\xE1\xA0\x8E|\xC2\xA0 ", true},
      {"<ul><li>a<ul><li>b</li></ul></li></ul>", true},
      {testing::hostile::nested_html("div", MAX_POST_HTML_DEPTH), true},
      {"<pre><code>\nkept</code></pre>", true},
      // After "&", letters that no name read without ";" begins are text.
      {"?id=1&ref=fedi AT&T Q&A &Tab", true},
      // Left to the parser: forms it reads otherwise than as written.
      {testing::hostile::nested_html("div", MAX_POST_HTML_DEPTH + 1), false},
      {"a<pre>\nb</pre>", false},
      {"a<pre>\r\nb</pre>", false},
      {"<p>a<b>b</p>c</b>", false},
      {"<b><p>block in inline</p></b>", false},
      {"<p><div>block in paragraph</div></p>", false},
      {"<a href=x>one<a href=y>two</a></a>", false},
      {"<li>a<li>b</li></li>", false},
      {"<span/>x", false},
      {"a</br>b</p>c", false},
      {"a<!-- c -->b<!-->d", false},
      {"<table><td>x</td>y</table>z", false},
      {"<script>a<b>c</script>", false},
      {"<x-custom>t</x-custom>", false},
      {"<p title=a\"b>t</p>", false},
      {"<p title=>t</p>", false},
      {"<p a=\"x\"b>t</p>", false},
      {"</>x</ p>", false},
      {"<p", false},
      {"&copyright", false},
      {"&amp AT&T", false},
      {"&notit", false},
      {"&hellip; &trade;", false},
      {"&#128;&#150;", false},
      {"&#0;&#xD800;&#x110000;&#65", false},
      {"&#1;&#x7F;&#xFFFE;", false},
      {"a\x01"
       "b\x0B"
       "c\x7F",
       false},
      {"a\xC2\x85"
       "b",
       false},
      {"bad \xFF\xFE utf-8 \xE2\x82", false},
      {"\xEF\xBB\xBF"
       "bom",
       false},
      {std::string("nul\0byte", 8), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(subset_reads(c.html), c.subset) << c.html.substr(0, 60);
    expect_readers_agree(c.html);
  }
}

// Links at the edges of the subset: the address as the parser decodes it, the text without the
// spaces a line break gives, a link left open at the end; and what goes to the parser instead.
TEST(HtmlSubset, LinksAgreeWithTheParser) {
  struct Case {
    std::string html;
    bool subset;
    LinkList links;
  } cases[] = {
      {"<p>see <a href=\"https://a.example/?x=1&amp;y=2&z=3\" rel=nofollow>A <b>site</b></a></p>",
       true,
       {{"A site", "https://a.example/?x=1&y=2&z=3"}}},
      {"<A HREF='https://b.example/' href=\"https://ignored.example/\">B</A>",
       true,
       {{"B", "https://b.example/"}}},
      {"<a href=https://c.example/>one<br>two</a> <a href=\"https://d.example/\"><img src=x></a>",
       true,
       {{"onetwo", "https://c.example/"}, {"https://d.example/", "https://d.example/"}}},
      {"<a name=top>no address</a><a href>empty</a><a href=\"https://e.example/\">open at the end",
       true,
       {{"no address", ""}, {"empty", ""}, {"open at the end", "https://e.example/"}}},
      {"<a href=\"https://f.example/&#x41;&#66;\">\r\n  f  \r\n</a>",
       true,
       {{"f", "https://f.example/AB"}}},
      {"<a href=\"?a=1&copy=2\">legacy name in an address</a>",
       false,
       {{"legacy name in an address", "?a=1&copy=2"}}},
      {"<a href=\"&#128;\">remapped number</a>", false, {}},
      {"<p><a href=x>kept</p><p>again</a></p>", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<html_subset::Link> links;
    EXPECT_EQ(html_subset::collect_links(c.html, links), c.subset) << c.html;
    if (!c.links.empty()) {
      EXPECT_EQ(html_links(c.html), c.links) << c.html;
    }
    expect_readers_agree(c.html);
  }
}

// References the first reading leaves are decoded once more; the second reading has its own
// subset and falls back on its own.
TEST(HtmlSubset, SecondDecodingAgreesWithTheParser) {
  for (const char* html : {"AT&amp;amp;T", "&amp;lt;b&amp;gt;", "&amp;copy; &amp;#128;",
                           "&amp;#65;&amp;#x42;", "&amp;&amp;x", "a&#38;#1;b"}) {
    EXPECT_EQ(html_to_text(html), html_to_text_by_parser(html)) << html;
  }
  std::string decoded;
  EXPECT_TRUE(html_subset::decode_references("<b> &lt;&amp;\r\n&#233;", decoded));
  EXPECT_EQ(decoded, "<b> <&\n\xC3\xA9");
  EXPECT_FALSE(html_subset::decode_references("&copy", decoded));
}

TEST(HtmlSubset, TrimmingAsTrimDoes) {
  for (const char* text :
       {"", "plain", " a ",
        "\xC2\xA0"
        "a\xE3\x80\x80",
        "a\xE2\x80\x8B", "\xF0\x9F\x98\x80 emoji \xF0\x9F\x98\x80", "bad \xFF middle",
        "cut \xE2\x82", "\x80lone", "\xE2\x80\xA6", "a\xE1\xA0\x8E",
        "\xC2\x85"
        "x",
        "x\v"}) {
    EXPECT_EQ(html_subset::trim(text), trim(text)) << text;
  }
}

TEST(HtmlSubset, FoldingWhiteSpace) {
  struct Case {
    std::string text;
    std::string folded;
  } cases[] = {
      {"  a \t\r\n b  ", "a b"},
      {"\xC2\xA0"
       "a\xE2\x80\x83\xE3\x80\x80"
       "b\xE1\xA0\x8E",
       "a b"},
      {"a\xC2\x85"
       "b\xE2\x80\xA8",
       "a b"},
      {"\xE2\x80\x8B"
       "zero width stays\xE2\x80\x8B",
       "\xE2\x80\x8B"
       "zero width stays\xE2\x80\x8B"},
      {"", ""},
      {" \n ", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_TRUE(html_subset::fold_white_space(text)) << c.text;
    EXPECT_EQ(text, c.folded) << c.text;
  }
  std::string invalid = " a \xFF ";
  EXPECT_FALSE(html_subset::fold_white_space(invalid));
  EXPECT_EQ(invalid, " a \xFF ");
}

}  // namespace
}  // namespace ferrow
