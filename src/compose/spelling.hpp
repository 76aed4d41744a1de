#pragma once
// The spell check of a post or a message: one session walks the misspelled words of a text,
// one at a time, over an Enchant dictionary and the personal word list shared with the
// companion suite. Offsets are code point offsets into the session's current text.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ferrow {

struct SpellingIssue {
  std::string word;
  std::size_t start = 0;  // code points, into the current text
  std::size_t end = 0;    // exclusive
};

inline constexpr const char* DEFAULT_SPELL_LANGUAGE = "en_GB";
inline constexpr std::size_t MAX_SUGGESTIONS = 12;
inline constexpr std::size_t CONTEXT_CHARACTERS = 80;

// FerrowSpellCheck under the companion data root.
std::filesystem::path spell_check_data_dir();
std::filesystem::path personal_words_path();

struct SpellCheckSettings {
  std::string language = DEFAULT_SPELL_LANGUAGE;
};
// settings.json of `folder`; anything missing or damaged gives the default language.
SpellCheckSettings load_spell_check_settings(const std::filesystem::path& folder);

// The personal word list: UTF-8, one word a line. Reading accepts a byte-order mark and CR LF;
// adding appends one line, so a list another program holds open is never rewritten.
std::vector<std::string> read_personal_words(const std::filesystem::path& file);
void append_personal_word(const std::filesystem::path& file, const std::string& word);

// "{word}, {letters}" and the letters alone, separated by blanks.
std::string spell_for_speech(const std::string& word);
std::string letters_for_speech(const std::string& word);

// The leading mentions kept out of a check, and the rest.
struct SpellCheckParts {
  std::string prefix;
  std::string rest;
};
SpellCheckParts spell_check_text_parts(const std::string& text);

// What a session asks of a dictionary (Enchant in the program, a word set in tests).
class SpellDictionary {
 public:
  virtual ~SpellDictionary() = default;
  virtual bool check(const std::string& word) = 0;
  virtual std::vector<std::string> suggest(const std::string& word) = 0;
};

// Starts Enchant to see that it works; throws "The spelling dictionary component is not
// available." when it cannot.
void ensure_spelling_component();
// The Enchant dictionary for `language`; a missing one throws a text naming the language and
// the Debian package that brings it. Enchant stays started while a dictionary is open and is
// freed with the last one.
std::unique_ptr<SpellDictionary> open_enchant_dictionary(const std::string& language);
// "hunspell-en-gb" for "en_GB".
std::string dictionary_package_for(const std::string& language);

class SpellSession {
 public:
  // Opens the Enchant dictionary for `language`; creates the word list's folder.
  SpellSession(std::string text, const std::string& language,
               std::filesystem::path personal_words_file);
  // Over a given dictionary (tests).
  SpellSession(std::string text, std::unique_ptr<SpellDictionary> dictionary,
               std::filesystem::path personal_words_file);

  std::optional<SpellingIssue> find_next();
  std::vector<std::string> suggestions();
  std::string context_for_current() const;
  std::string sentence_for_current() const;
  void replace_current(const std::string& replacement);
  void replace_current_all(const std::string& replacement);
  void ignore_current_all();
  void add_current_to_dictionary();
  void replace_range(std::size_t start, std::size_t end, const std::string& replacement);

  std::string text() const;
  const std::optional<SpellingIssue>& current_issue() const { return current_; }
  std::size_t cursor() const { return cursor_; }

 private:
  bool accepted(const std::string& word);
  void load_personal_words();

  std::u32string text_;
  std::unique_ptr<SpellDictionary> dictionary_;
  std::filesystem::path personal_words_file_;
  std::set<std::string> personal_;  // case-folded
  std::set<std::string> ignore_all_;
  std::map<std::string, std::string> change_all_;
  std::size_t cursor_ = 0;
  std::optional<SpellingIssue> current_;
};

}  // namespace ferrow
