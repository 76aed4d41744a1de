/*
 * Checks the spelling logic without any window: finding and editing words, settings, speech forms
 * and real Enchant dictionaries. A session is driven by find_next, which makes a word the current
 * issue; the replace, ignore and add calls then act on that word before the next search. Session
 * tests use a fixed word set and a temporary directory, so installed dictionaries do not affect
 * them. The Enchant tests that need en_US are skipped when it cannot be opened.
 */
#include "compose/spelling.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

#include "base/files.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

using testing::TempDir;

// Accepts a fixed set of words; suggests "<word>-fix".
class WordSet final : public SpellDictionary {
 public:
  explicit WordSet(std::set<std::string> words) : words_(std::move(words)) {}
  // The match is exact, so any case folding seen in the tests comes from the session and not from
  // this dictionary.
  bool check(const std::string& word) override { return words_.count(word) > 0; }
  std::vector<std::string> suggest(const std::string& word) override {
    std::vector<std::string> out;
    // Gives "word-0" to "word-14" in order. The context test relies on "-0" coming first and on
    // there being at least MAX_SUGGESTIONS entries.
    for (int i = 0; i < 15; ++i) out.push_back(word + "-" + std::to_string(i));
    return out;
  }

 private:
  std::set<std::string> words_;
};

// "café" is listed but "naïve" is not, so one test text shows an accented word accepted and
// another flagged.
const std::set<std::string> KNOWN = {"the", "a",   "is",  "there", "hello", "can't",
                                     "abc", "see", "and", "good",  "day",   "café"};

// Sessions made with the same directory share one personal word file, which is how an added word
// reaches the next session.
SpellSession session(const std::string& text, const TempDir& dir) {
  return SpellSession(text, std::make_unique<WordSet>(KNOWN), dir / "words" / "personal_words.txt");
}

// find_next moves past the last issue even when nothing was done with it, so the loop ends at the
// end of the text.
std::vector<std::string> flagged(SpellSession& s) {
  std::vector<std::string> words;
  while (auto issue = s.find_next()) words.push_back(issue->word);
  return words;
}

TEST(SpellSessionTest, FindsTheWordsThatAreChecked) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"the", {}},
      {"can't see", {}},  // an apostrophe joins one word
      {"cann't helo", {"cann't", "helo"}},
      {"abc123 xyz", {"xyz"}},            // digits end a word
      {"well-known", {"well", "known"}},  // a hyphen separates words
      {"@anna helo #hashtg https://exmple.org/pth www.exmple.com", {"helo"}},
      {"(@anna) \"#tagg\" see", {}},
      {"the naïve café", {"naïve"}},  // accented letters stay inside their word
      {"wordd'", {"wordd"}},          // a trailing apostrophe is not part of the word
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps personal words from carrying over.
    TempDir dir;
    SpellSession s = session(c.text, dir);
    EXPECT_EQ(flagged(s), c.words) << c.text;
  }
}

// "día" ends at 3, though it takes 4 bytes in UTF-8. Replacing it with 6 characters moves "ñuño"
// from 4 to 7, and cutting "ñuño" to 2 then puts "wrld" at 7 + 2 + 1 + 3 + 1 = 14.
TEST(SpellSessionTest, OffsetsAreCodePointsAndFollowReplacements) {
  TempDir dir;
  SpellSession s = session("día ñuño the wrld", dir);
  auto first = s.find_next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->word, "día");
  EXPECT_EQ(first->start, 0u);
  EXPECT_EQ(first->end, 3u);
  s.replace_current("dayyyy");  // longer, and fewer bytes than code points differ
  auto second = s.find_next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->word, "ñuño");
  EXPECT_EQ(second->start, 7u);
  EXPECT_EQ(second->end, 11u);
  s.replace_current("ño");
  auto third = s.find_next();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->word, "wrld");
  EXPECT_EQ(third->start, 14u);
  EXPECT_EQ(s.text(), "dayyyy ño the wrld");
  EXPECT_FALSE(s.find_next());
  // Running off the end also clears the current issue.
  EXPECT_FALSE(s.current_issue());
}

TEST(SpellSessionTest, ChangeAllReplacesLaterOccurrencesCaseFolded) {
  TempDir dir;
  SpellSession s = session("teh cat. Teh dog teh", dir);
  ASSERT_EQ(s.find_next()->word, "teh");
  s.replace_current_all("the");
  auto next = s.find_next();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->word, "cat");
  // Replacing a word with itself leaves the text unchanged and lets the search go on.
  s.replace_current("cat");
  auto dog = s.find_next();
  ASSERT_TRUE(dog);
  EXPECT_EQ(dog->word, "dog");
  // Later occurrences are changed as the search passes them, so the last "teh" is still there.
  // "Teh" became "the": the replacement goes in as given, without copying the capital.
  EXPECT_EQ(s.text(), "the cat. the dog teh");
  s.replace_current("dog");
  // This search reaches the last "teh", replaces it and finds nothing more to report.
  EXPECT_FALSE(s.find_next());
  EXPECT_EQ(s.text(), "the cat. the dog the");
}

TEST(SpellSessionTest, IgnoreAllPassesOverLaterOccurrences) {
  TempDir dir;
  SpellSession s = session("zork the Zork and zork, blah", dir);
  ASSERT_EQ(s.find_next()->word, "zork");
  s.ignore_current_all();
  // "Zork" is passed over too, so the ignored word is compared without regard to case.
  EXPECT_EQ(s.find_next()->word, "blah");
  EXPECT_EQ(s.text(), "zork the Zork and zork, blah");
}

TEST(SpellSessionTest, ContextSentenceAndSuggestions) {
  TempDir dir;
  const std::string long_before(100, 'x');
  SpellSession s = session(long_before + " First one. The\r\nsecnd   one!  Third.", dir);
  // Before the first find_next there is no current issue, and both calls answer with something
  // empty.
  EXPECT_TRUE(s.suggestions().empty());
  EXPECT_EQ(s.sentence_for_current(), "");
  s.find_next();  // the run of x
  s.replace_current("a");
  // "First" and "one" are not in KNOWN, so they are flagged on the way to "secnd".
  auto issue = s.find_next();
  while (issue && issue->word != "secnd") issue = s.find_next();
  ASSERT_TRUE(issue);
  EXPECT_EQ(s.sentence_for_current(), "secnd one!");  // a line feed ends a sentence
  // In the context, CR and LF each become one space and runs of blanks are kept, whereas the
  // sentence above reduces its blanks to one.
  EXPECT_EQ(s.context_for_current(), "a First one. The  secnd   one!  Third.");
  EXPECT_EQ(s.suggestions().size(), MAX_SUGGESTIONS);
  EXPECT_EQ(s.suggestions().front(), "secnd-0");
}

TEST(SpellSessionTest, ContextIsCutToEightyCharactersEachSide) {
  TempDir dir;
  const std::string side(90, 'b');  // one long "word" each side, accepted by ignore-all
  SpellSession s = session(side + " wrd " + side, dir);
  ASSERT_EQ(s.find_next()->word, side);
  s.ignore_current_all();
  ASSERT_EQ(s.find_next()->word, "wrd");
  // The blank beside "wrd" counts towards the eighty, which leaves 79 letters on each side.
  std::string expected(79, 'b');
  expected.append(" wrd ").append(79, 'b');
  EXPECT_EQ(s.context_for_current(), expected);
}

TEST(SpellSessionTest, AddedWordIsAcceptedByTheNextSessionAndAppended) {
  TempDir dir;
  const auto file = dir / "words" / "personal_words.txt";
  std::filesystem::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary);
    out << "\xEF\xBB\xBF"
        << "Ferrow\r\nmastodon";  // BOM, CR LF, no final line break
  }
  {
    SpellSession s = session("ferrow Mastodon fediverse toots", dir);
    // The first two words are accepted from the file, so the BOM and the CR are not taken as part
    // of a word, and case does not matter.
    ASSERT_EQ(s.find_next()->word, "fediverse");
    s.add_current_to_dictionary();
    EXPECT_EQ(s.find_next()->word, "toots");
  }
  // The old bytes stay as they were. A line feed goes in before the new word because the last line
  // had none; otherwise the two would join as "mastodonfediverse".
  EXPECT_EQ(*read_file(file),
            "\xEF\xBB\xBF"
            "Ferrow\r\nmastodon\nfediverse\n");
  SpellSession next = session("Fediverse toots", dir);
  EXPECT_EQ(flagged(next), std::vector<std::string>{"toots"});
}

TEST(SpellCheckSettingsTest, LanguageFallsBackToBritishEnglish) {
  struct Case {
    const char* body;  // nullptr: no file
    const char* language;
  };
  // A missing file, broken JSON, a non-object, an empty string and a number all give the default;
  // only a non-empty string is used.
  const Case cases[] = {{nullptr, "en_GB"},
                        {"not json", "en_GB"},
                        {"[\"en_US\"]", "en_GB"},
                        {"{\"language\": \"\"}", "en_GB"},
                        {"{\"language\": 3}", "en_GB"},
                        {"{\"language\": \"en_US\"}", "en_US"}};
  for (const Case& c : cases) {
    TempDir dir;
    if (c.body) std::ofstream(dir / "settings.json") << c.body;
    EXPECT_EQ(load_spell_check_settings(dir.path()).language, c.language) << (c.body ? c.body : "");
  }
}

TEST(SpellTextTest, SpeechFormsAndLeadingMentions) {
  EXPECT_EQ(spell_for_speech("helo"), "helo, h e l o");
  // Letters are split by character and not by byte, so "í" stays whole.
  EXPECT_EQ(spell_for_speech("día"), "día, d í a");
  EXPECT_EQ(spell_for_speech(""), "");
  EXPECT_EQ(letters_for_speech("ab"), "a b");

  const SpellCheckParts parts = spell_check_text_parts("@anna @ben@x.org  helo there");
  // The prefix keeps both blanks, so prefix and rest joined give the original text again.
  EXPECT_EQ(parts.prefix, "@anna @ben@x.org  ");
  EXPECT_EQ(parts.rest, "helo there");
  EXPECT_EQ(spell_check_text_parts("@anna @ben ").rest, "");
  EXPECT_EQ(spell_check_text_parts("@anna").prefix, "");  // no blank after it: checked
  // Mentions count only at the very start of the text.
  EXPECT_EQ(spell_check_text_parts("hi @anna").prefix, "");
}

// The en_US dictionary (hunspell-en-us is what the build machines carry), or null with the
// reason in `missing`.
std::unique_ptr<SpellDictionary> us_english(std::string& missing) {
  try {
    return open_enchant_dictionary("en_US");
  } catch (const std::exception& e) {
    // The reason is kept so that the calling test can show it when it skips.
    missing = e.what();
    return nullptr;
  }
}

TEST(EnchantTest, RealDictionaryChecksAndSuggests) {
  std::string missing;
  std::unique_ptr<SpellDictionary> dict = us_english(missing);
  if (!dict) GTEST_SKIP() << missing;
  EXPECT_TRUE(dict->check("hello"));
  EXPECT_TRUE(dict->check("don't"));
  EXPECT_FALSE(dict->check("helo"));
  const auto suggestions = dict->suggest("helo");
  // Only the presence of "hello" is checked, since the order of suggestions is up to the installed
  // dictionary.
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "hello"), suggestions.end());
}

// Whether Enchant's dictionary providers are loaded in this process, read from its mappings.
bool enchant_providers_loaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/enchant-2/enchant_") != std::string::npos) return true;
  return false;
}

TEST(EnchantTest, EnchantIsFreedWithTheLastDictionaryAndStartsAgain) {
  std::string missing;
  std::unique_ptr<SpellDictionary> first = us_english(missing);
  if (!first) GTEST_SKIP() << missing;
  // Shows that the probe does find loaded providers; without this, the later checks that they are
  // gone could pass for nothing.
  ASSERT_TRUE(enchant_providers_loaded());
  std::unique_ptr<SpellDictionary> second = open_enchant_dictionary("en_US");
  first.reset();
  // The other dictionary still checks on the broker they share.
  EXPECT_TRUE(second->check("hello"));
  EXPECT_TRUE(enchant_providers_loaded());
  second.reset();
  // Releasing the first dictionary left the providers loaded; releasing the last one unloads them.
  EXPECT_FALSE(enchant_providers_loaded());

  // A failed opening leaves nothing started; the next one starts Enchant afresh.
  EXPECT_THROW(open_enchant_dictionary("xx_YY"), std::runtime_error);
  EXPECT_FALSE(enchant_providers_loaded());
  // The temporary dictionary is destroyed at the end of this statement, so the providers are
  // already gone on the next line.
  EXPECT_FALSE(open_enchant_dictionary("en_US")->check("helo"));
  EXPECT_FALSE(enchant_providers_loaded());
}

TEST(EnchantTest, MissingDictionaryNamesTheLanguageAndPackage) {
  try {
    open_enchant_dictionary("xx_YY");
    // Reached only if nothing was thrown, so a silent success fails the test.
    FAIL() << "opened a dictionary that does not exist";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("No spelling dictionary for xx_YY is installed. "
                                         "Install the Debian package hunspell-xx-yy."),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace ferrow
