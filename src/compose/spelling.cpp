/*
 * Walks the misspelled words of a text one at a time and lets each be replaced, ignored or
 * learned. The text is held as code points so that offsets index it directly, and goes back to
 * UTF-8 for the dictionary and the caller. `find_next` moves a cursor forward and sets the current
 * issue, which the suggestion, context and answer methods then work on; without one they do
 * nothing or return empty. Words in the personal list, kept case-folded, are accepted before the
 * dictionary is asked. With Enchant built in, the open dictionaries share one broker, counted
 * under a mutex.
 */
#include "compose/spelling.hpp"

#if FERROW_HAVE_ENCHANT
#include <enchant.h>
#endif
#include <utf8proc.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "platform/paths.hpp"

namespace ferrow {

namespace fs = std::filesystem;

namespace {

std::u32string to_u32(const std::string& text) {
  const std::vector<char32_t> points = utf8::decode(text);
  return std::u32string(points.begin(), points.end());
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) out += utf8::encode(c);
  return out;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters of other scripts belong to a word too, so an accented word is checked whole and its
// offsets stay those of the whole word.
bool is_letter(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c);
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    // Combining marks count as letters, so an "e" followed by a separate accent mark does not
    // break the word in two.
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
      return true;
    default:
      return false;
  }
}

// U+2019 is the curly apostrophe that many keyboards and editors put in for the straight one.
bool is_apostrophe(char32_t c) { return c == U'\'' || c == U'\u2019'; }

bool is_blank(char32_t c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return true;
  // The space separators beyond ASCII, such as the no-break space U+00A0, also end a token.
  return c >= 0x80 && utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

bool ends_sentence(char32_t c) { return c == '.' || c == '!' || c == '?' || c == '\n'; }

// A word of a mention, a hashtag or a link is not language and is passed over.
bool in_skipped_token(const std::u32string& text, std::size_t start, std::size_t end) {
  std::size_t from = start;
  while (from > 0 && !is_blank(text[from - 1])) --from;
  std::size_t to = end;
  while (to < text.size() && !is_blank(text[to])) ++to;
  const std::u32string token = text.substr(from, to - from);
  // Opening brackets and quotes are stepped over, so "(@bob)" is still seen as a mention.
  std::size_t lead = 0;
  while (lead < token.size() && (token[lead] == '(' || token[lead] == '"' || token[lead] == '\''))
    ++lead;
  if (lead < token.size() && (token[lead] == '@' || token[lead] == '#')) return true;
  if (token.find(U"://") != std::u32string::npos) return true;
  std::u32string lowered;
  for (std::size_t i = lead; i < token.size() && i < lead + 4; ++i)
    lowered += (token[i] >= 'A' && token[i] <= 'Z') ? token[i] + 32 : token[i];
  return lowered == U"www.";
}

// The next word at or after `from`: letters, optionally one apostrophe and more letters.
std::optional<std::pair<std::size_t, std::size_t>> next_word(const std::u32string& text,
                                                             std::size_t from) {
  std::size_t i = from;
  while (i < text.size()) {
    if (!is_letter(text[i])) {
      ++i;
      continue;
    }
    // A word starts only where the letter run starts.
    const std::size_t start = i;
    while (i < text.size() && is_letter(text[i])) ++i;
    // The apostrophe joins only when a letter follows: "don't" is one word, while "dogs'" ends
    // before its apostrophe. Only one is taken, so "rock'n'roll" gives "rock'n" and then "roll".
    if (i + 1 < text.size() && is_apostrophe(text[i]) && is_letter(text[i + 1])) {
      ++i;
      while (i < text.size() && is_letter(text[i])) ++i;
    }
    return std::make_pair(start, i);
  }
  return std::nullopt;
}

// Each break character becomes one blank, so the number of characters stays the same and CR LF
// gives two blanks.
std::string flatten_line_breaks(std::u32string text) {
  for (char32_t& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return to_utf8(text);
}

#if FERROW_HAVE_ENCHANT
// --- Enchant --------------------------------------------------------------------------------

// The broker lives while a dictionary is open on it and is freed with the last one, so it is
// never freed under a check, on whichever thread that runs, nor left to the end of the program.
std::mutex broker_mutex;
EnchantBroker* broker = nullptr;    // guarded by broker_mutex
std::size_t open_dictionaries = 0;  // guarded by broker_mutex

// The broker, started when there is none; broker_mutex is held.
EnchantBroker* started_broker() {
  if (!broker) broker = enchant_broker_init();
  if (!broker) throw std::runtime_error("The spelling dictionary component is not available.");
  return broker;
}

// Frees the broker when no dictionary is open on it; broker_mutex is held.
void free_idle_broker() {
  // Does nothing while a dictionary is still counted, so callers can run it after any step that
  // may have left the broker unused.
  if (!broker || open_dictionaries > 0) return;
  enchant_broker_free(broker);
  broker = nullptr;
}

class EnchantDictionary final : public SpellDictionary {
 public:
  // broker_mutex is held.
  explicit EnchantDictionary(EnchantDict* dict) : dict_(dict) { ++open_dictionaries; }
  // The dictionary must go back while its broker still exists, so it is freed first, then the
  // count drops, and only then may the broker go.
  ~EnchantDictionary() override {
    std::lock_guard lock(broker_mutex);
    enchant_broker_free_dict(broker, dict_);
    --open_dictionaries;
    free_idle_broker();
  }
  EnchantDictionary(const EnchantDictionary&) = delete;
  EnchantDictionary& operator=(const EnchantDictionary&) = delete;

  // Enchant returns 0 for a known word, a positive number for an unknown one and a negative number
  // on an error, so an error counts as misspelled.
  bool check(const std::string& word) override {
    return enchant_dict_check(dict_, word.data(), static_cast<ssize_t>(word.size())) == 0;
  }
  // The strings belong to Enchant: they are copied before the list is freed. A null list gives no
  // suggestions.
  std::vector<std::string> suggest(const std::string& word) override {
    std::size_t count = 0;
    char** list =
        enchant_dict_suggest(dict_, word.data(), static_cast<ssize_t>(word.size()), &count);
    std::vector<std::string> out;
    for (std::size_t i = 0; list && i < count; ++i) out.emplace_back(list[i]);
    if (list) enchant_dict_free_string_list(dict_, list);
    return out;
  }

 private:
  EnchantDict* dict_;
};

#endif
}  // namespace

fs::path spell_check_data_dir() { return platform::companion_data_root() / "FerrowSpellCheck"; }
fs::path personal_words_path() { return spell_check_data_dir() / "personal_words.txt"; }

// Each failure on the way (no file, broken JSON, no object, a language that is no string or is
// blank) leaves the default language in place.
SpellCheckSettings load_spell_check_settings(const fs::path& folder) {
  SpellCheckSettings settings;
  const std::optional<std::string> body = read_file(folder / "settings.json");
  if (!body) return settings;
  // With exceptions turned off, broken JSON gives a discarded value, which the object check below
  // turns away.
  const Json parsed = Json::parse(*body, nullptr, false);
  if (!parsed.is_object()) return settings;
  const auto language = parsed.find("language");
  if (language != parsed.end() && language->is_string()) {
    const std::string tag = trim(language->get<std::string>());
    if (!tag.empty()) settings.language = tag;
  }
  return settings;
}

std::vector<std::string> read_personal_words(const fs::path& file) {
  std::vector<std::string> words;
  std::optional<std::string> body = read_file(file);
  if (!body) return words;
  std::string_view rest(*body);
  // A byte-order mark left in place would become part of the first word, which would then never
  // match.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    // The last line may lack a line break; then the whole rest is taken, which ends the loop.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const std::string word = trim(line);
    if (!word.empty()) words.push_back(utf8::sanitize(word));
  }
  return words;
}

// Throws when the file cannot be opened or written. A failure to create the folder is not reported
// by itself; it shows when the file does not open.
void append_personal_word(const fs::path& file, const std::string& word) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  // A last line without its line break gets one first, so the new word stands on its own line.
  bool needs_break = false;
  {
    // Opened at its end, so the position is the size: a missing or empty file needs no break.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) {
      in.seekg(-1, std::ios::end);
      char last = 0;
      in.get(last);
      needs_break = last != '\n';
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) throw std::runtime_error("Could not write the personal word list.");
  if (needs_break) out << '\n';
  out << word << '\n';
  // Output is buffered, so a write error may show only after the flush; the check below depends on
  // it.
  out.flush();
  if (!out) throw std::runtime_error("Could not write the personal word list.");
}

// Goes by code points, not bytes, so "été" gives "é t é" when its accents are precomposed.
std::string letters_for_speech(const std::string& word) {
  std::string out;
  for (char32_t c : utf8::decode(word)) {
    if (!out.empty()) out += ' ';
    out += utf8::encode(c);
  }
  return out;
}

std::string spell_for_speech(const std::string& word) {
  if (word.empty()) return word;
  return word + ", " + letters_for_speech(word);
}

// Takes "@name" tokens from the start as long as each is followed by a blank. "@ann @bob hi"
// splits after 10 bytes into "@ann @bob " and "hi". A lone "@", or a mention that ends the text
// without a blank, stays in the rest. Prefix and rest together always give back the whole text.
SpellCheckParts spell_check_text_parts(const std::string& text) {
  std::size_t kept = 0;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < text.size() && text[i] == '@') {
    std::size_t j = i + 1;
    while (j < text.size() && !blank(text[j])) ++j;
    if (j == i + 1) break;
    std::size_t k = j;
    while (k < text.size() && blank(text[k])) ++k;
    if (k == j) break;
    kept = i = k;
  }
  return {text.substr(0, kept), text.substr(kept)};
}

// Underscores become hyphens and letters are lowered, as Debian package names have no underscores
// or capitals.
std::string dictionary_package_for(const std::string& language) {
  std::string package = "hunspell-";
  for (char c : language) package += c == '_' ? '-' : static_cast<char>(std::tolower(c));
  return package;
}

#if FERROW_HAVE_ENCHANT
// Throws when the broker does not start. A broker started just for this test is freed again at
// once; one that serves open dictionaries stays.
void ensure_spelling_component() {
  std::lock_guard lock(broker_mutex);
  started_broker();
  free_idle_broker();
}

std::unique_ptr<SpellDictionary> open_enchant_dictionary(const std::string& language) {
  std::lock_guard lock(broker_mutex);
  EnchantDict* dict = enchant_broker_request_dict(started_broker(), language.c_str());
  if (!dict) {
    // The reason is the broker's own string, so it has to be copied into the message before the
    // idle broker is freed below.
    const char* reason = enchant_broker_get_error(broker);
    std::string message = "No spelling dictionary for " + language +
                          " is installed. Install the Debian package " +
                          dictionary_package_for(language) + ".";
    if (reason && *reason) message += std::string(" (") + reason + ")";
    free_idle_broker();
    throw std::runtime_error(message);
  }
  // The constructor counts the dictionary while the lock is still held, so no other thread can
  // free the broker in between.
  return std::make_unique<EnchantDictionary>(dict);
}
#else
// No Enchant in this build (Windows): every check reports the component missing.
void ensure_spelling_component() {
  throw std::runtime_error("The spelling dictionary component is not available.");
}

std::unique_ptr<SpellDictionary> open_enchant_dictionary(const std::string&) {
  // This always throws here, so the return below is not reached.
  ensure_spelling_component();
  return nullptr;
}
#endif

// --- session --------------------------------------------------------------------------------

SpellSession::SpellSession(std::string text, const std::string& language,
                           fs::path personal_words_file)
    : SpellSession(std::move(text), open_enchant_dictionary(language),
                   std::move(personal_words_file)) {}

// Both constructors end up here; the one that takes a language opens its dictionary first, so a
// missing dictionary throws before a session exists.
SpellSession::SpellSession(std::string text, std::unique_ptr<SpellDictionary> dictionary,
                           fs::path personal_words_file)
    : text_(to_u32(text)),
      dictionary_(std::move(dictionary)),
      personal_words_file_(std::move(personal_words_file)) {
  // A folder that cannot be created does not stop the check; adding a word reports the trouble
  // later.
  std::error_code ec;
  if (personal_words_file_.has_parent_path())
    fs::create_directories(personal_words_file_.parent_path(), ec);
  load_personal_words();
}

void SpellSession::load_personal_words() {
  for (const std::string& word : read_personal_words(personal_words_file_))
    personal_.insert(utf8::fold_case(word));
}

// Without a dictionary, only the words of the personal list are accepted.
bool SpellSession::accepted(const std::string& word) {
  if (personal_.count(utf8::fold_case(word))) return true;
  return dictionary_ && dictionary_->check(word);
}

// Loops until a word needs an answer or the text ends. Words with a "change all" answer are
// replaced on the way without being reported, and a finished text clears the current issue.
std::optional<SpellingIssue> SpellSession::find_next() {
  while (true) {
    const auto found = next_word(text_, cursor_);
    if (!found) {
      current_.reset();
      return std::nullopt;
    }
    const auto [start, end] = *found;
    const std::string word = to_utf8(std::u32string_view(text_).substr(start, end - start));
    const std::string folded = utf8::fold_case(word);
    if (auto change = change_all_.find(folded); change != change_all_.end()) {
      // The cursor lands behind the inserted text, so the replacement is not checked again and
      // cannot match its own rule forever.
      replace_range(start, end, change->second);
      continue;
    }
    if (ignore_all_.count(folded) || in_skipped_token(text_, start, end) || accepted(word)) {
      cursor_ = end;
      continue;
    }
    current_ = SpellingIssue{word, start, end};
    // The cursor is already past the issue, so calling again without an answer simply skips this
    // one occurrence.
    cursor_ = end;
    return current_;
  }
}

std::vector<std::string> SpellSession::suggestions() {
  if (!current_ || !dictionary_) return {};
  std::vector<std::string> all = dictionary_->suggest(current_->word);
  if (all.size() > MAX_SUGGESTIONS) all.resize(MAX_SUGGESTIONS);
  return all;
}

std::string SpellSession::context_for_current() const {
  if (!current_) return {};
  // Offsets are unsigned, so the subtraction needs this guard. An issue at 100 to 105 in a text of
  // 150 characters gives the range 20 to 150.
  const std::size_t from =
      current_->start > CONTEXT_CHARACTERS ? current_->start - CONTEXT_CHARACTERS : 0;
  const std::size_t to = std::min(text_.size(), current_->end + CONTEXT_CHARACTERS);
  return flatten_line_breaks(text_.substr(from, to - from));
}

// Runs from behind the previous sentence end up to and including the next one, with runs of blanks
// made one and outer blanks dropped. In "Hi. Teh  cat sat. Bye" with "Teh" current, it gives "Teh
// cat sat."
std::string SpellSession::sentence_for_current() const {
  if (!current_) return {};
  std::size_t from = current_->start;
  while (from > 0 && !ends_sentence(text_[from - 1])) --from;
  std::size_t to = current_->end;
  while (to < text_.size() && !ends_sentence(text_[to])) ++to;
  if (to < text_.size()) ++to;
  std::u32string sentence;
  bool in_blank = false;
  for (std::size_t i = from; i < to; ++i) {
    if (is_blank(text_[i])) {
      in_blank = true;
      continue;
    }
    if (in_blank && !sentence.empty()) sentence += U' ';
    in_blank = false;
    sentence += text_[i];
  }
  return to_utf8(sentence);
}

// The issue is copied and cleared first, since its offsets no longer fit once the text changes; a
// second call does nothing.
void SpellSession::replace_current(const std::string& replacement) {
  if (!current_) return;
  const SpellingIssue issue = *current_;
  current_.reset();
  replace_range(issue.start, issue.end, replacement);
}

void SpellSession::replace_current_all(const std::string& replacement) {
  if (!current_) return;
  // Stored before `replace_current` clears the issue. The key is case-folded, so an answer for
  // "teh" also covers "Teh", with the replacement put in exactly as given.
  change_all_[utf8::fold_case(current_->word)] = replacement;
  replace_current(replacement);
}

void SpellSession::ignore_current_all() {
  if (current_) ignore_all_.insert(utf8::fold_case(current_->word));
}

void SpellSession::add_current_to_dictionary() {
  if (!current_) return;
  // The file comes first: if writing throws, the word is not taken as known in this session
  // either.
  append_personal_word(personal_words_file_, current_->word);
  personal_.insert(utf8::fold_case(current_->word));
}

void SpellSession::replace_range(std::size_t start, std::size_t end,
                                 const std::string& replacement) {
  // The start is limited first because it is the lower bound for the end; a range beyond the text
  // becomes an insertion at its end.
  start = std::min(start, text_.size());
  end = std::clamp(end, start, text_.size());
  const std::u32string with = to_u32(replacement);
  text_.replace(start, end - start, with);
  // Offsets count code points: replacing 4 to 7 with five characters leaves the cursor at 9.
  cursor_ = start + with.size();
}

std::string SpellSession::text() const { return to_utf8(text_); }

}  // namespace ferrow
