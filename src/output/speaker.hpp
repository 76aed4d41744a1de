#pragma once
// Everything the program says goes through `speaker`: the text is spoken by the screen reader
// and mirrored to the braille display through a status file and a screen-reader script run.
// A burst of messages leads to one script run showing the latest text.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "output/output_timer.hpp"
#include "platform/braille_runner.hpp"
#include "platform/speech.hpp"

namespace ferrow {

inline constexpr const char* BRAILLE_STATUS_SCRIPT = "BrailleFerrowSocialStatus";
inline constexpr int BRAILLE_DEBOUNCE_MS = 1800;
inline constexpr double BRAILLE_REPEAT_SECONDS = 5.0;

// BrailleSupport under the companion data root, read afresh on each call.
std::filesystem::path BRAILLE_STATUS_DIR();
std::filesystem::path BRAILLE_STATUS_FILE();
std::filesystem::path BRAILLE_STATUS_LOG();

// Runs of white space become one space, ends trimmed: texts that differ only in spacing are the
// same text to the repeat rule.
std::string normalize_braille_text(std::string_view text);
// The status file's bytes: a UTF-16LE byte-order mark, the text in UTF-16LE, every line break
// (LF, CR LF or a lone CR) written as CR LF.
std::string braille_status_bytes(std::string_view text);

class Speaker {
 public:
  // The platform's speech, script runner and background timer.
  Speaker();
  // Any part may be null: that side then does nothing.
  Speaker(std::unique_ptr<platform::SpeechOutput> output,
          std::unique_ptr<platform::BrailleScriptRunner> runner,
          std::shared_ptr<OutputTimer> timer);
  ~Speaker();
  // Swaps every backend and forgets the braille state, for tests that drive code speaking
  // through the global `speaker`. Not while another thread speaks.
  void replace_backends(std::unique_ptr<platform::SpeechOutput> output,
                        std::unique_ptr<platform::BrailleScriptRunner> runner,
                        std::shared_ptr<OutputTimer> timer);
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Writes the braille status and speaks `text` without interrupting speech in progress.
  // Empty text does nothing. Never throws, never blocks.
  void speak(const std::string& text);

  // Hands the status file's new content to a background writer (a burst of messages writes
  // the latest once) and starts the debounce of the script run.
  void send_to_braille_status(const std::string& text);
  // Waits until the status file holds the last text handed over.
  void flush_status_file();
  // The debounce timer's step; runs the script unless the pending text repeats the last run.
  void flush_braille_status();

  platform::SpeechOutput* output() { return output_.get(); }

 private:
  struct Braille;

  std::unique_ptr<platform::SpeechOutput> output_;
  // Shared with pending timer calls, so a timer firing while the program ends finds it alive.
  std::shared_ptr<Braille> braille_;
};

// The one instance, created before the application object.
extern Speaker speaker;

}  // namespace ferrow
