#include "output/speaker.hpp"

#include <atomic>
#include <fstream>

#include "base/file_writer.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "platform/paths.hpp"

namespace ferrow {

std::filesystem::path BRAILLE_STATUS_DIR() {
  return platform::companion_data_root() / "BrailleSupport";
}
std::filesystem::path BRAILLE_STATUS_FILE() {
  return BRAILLE_STATUS_DIR() / "FerrowSocialStatus.txt";
}
std::filesystem::path BRAILLE_STATUS_LOG() {
  return BRAILLE_STATUS_DIR() / "FerrowSocialJfwApiStatus.log";
}

std::string normalize_braille_text(std::string_view text) { return join(split_words(text), " "); }

std::string braille_status_bytes(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines += "\r\n";
    } else if (text[i] == '\n') {
      lines += "\r\n";
    } else {
      lines += text[i];
    }
  }
  return "\xFF\xFE" + utf8::to_utf16le(lines);
}

struct Speaker::Braille {
  std::unique_ptr<platform::BrailleScriptRunner> runner;
  std::shared_ptr<OutputTimer> timer;
  std::mutex lock;  // guards the four fields below
  std::string last_braille_text;
  double last_braille_time = 0;
  std::string pending_braille_text;
  OutputTimer::Id braille_timer = 0;
  // Set by the writer: a status file that cannot be written runs no script.
  std::atomic<bool> status_write_failed = false;
  // Last member, so it finishes its writes before the rest goes.
  FileWriter writer;

  void write_status(const std::string& text);
  bool repeats_last_run(const std::string& text, double now) const {
    return text == last_braille_text && now - last_braille_time < BRAILLE_REPEAT_SECONDS;
  }
  void flush(const OutputTimer::Id& started_by);
};

Speaker::Speaker()
    : Speaker(platform::make_speech_output(),
              platform::make_braille_script_runner(BRAILLE_STATUS_LOG()), make_background_timer()) {
}

Speaker::Speaker(std::unique_ptr<platform::SpeechOutput> output,
                 std::unique_ptr<platform::BrailleScriptRunner> runner,
                 std::shared_ptr<OutputTimer> timer) {
  replace_backends(std::move(output), std::move(runner), std::move(timer));
}

Speaker::~Speaker() { replace_backends(nullptr, nullptr, nullptr); }

void Speaker::replace_backends(std::unique_ptr<platform::SpeechOutput> output,
                               std::unique_ptr<platform::BrailleScriptRunner> runner,
                               std::shared_ptr<OutputTimer> timer) {
  if (braille_) {
    std::lock_guard lock(braille_->lock);
    if (braille_->timer && braille_->braille_timer)
      braille_->timer->cancel(braille_->braille_timer);
    braille_->braille_timer = 0;
  }
  output_ = std::move(output);
  braille_ = std::make_shared<Braille>();
  braille_->runner = std::move(runner);
  braille_->timer = std::move(timer);
}

void Speaker::speak(const std::string& text) {
  if (text.empty()) return;
  send_to_braille_status(text);
  if (!output_) return;
  try {
    output_->speak(text);
  } catch (...) {
    // Speech never reports its own failures.
  }
}

void Speaker::Braille::write_status(const std::string& text) {
  const auto dir = BRAILLE_STATUS_DIR();
  writer.run("braille status", [this, dir, bytes = braille_status_bytes(text)] {
    // A plain write, not the atomic one of the data files: this file is a mirror rewritten on
    // every message and nothing is lost when a crash cuts it short.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool written = !ec;
    if (written) {
      std::ofstream file(dir / "FerrowSocialStatus.txt", std::ios::binary | std::ios::trunc);
      file << bytes;
      file.close();
      written = static_cast<bool>(file);
    }
    status_write_failed = !written;
  });
}

void Speaker::flush_status_file() { braille_->writer.flush(); }

void Speaker::send_to_braille_status(const std::string& text) {
  Braille& braille = *braille_;
  try {
    const std::string normalized = normalize_braille_text(text);
    const double now = braille.timer ? braille.timer->now_seconds() : 0;
    // The GUI thread must not wait for the disk: the writer thread writes the file.
    braille.write_status(text);
    if (!braille.timer) return;
    std::lock_guard lock(braille.lock);
    if (braille.repeats_last_run(normalized, now)) return;
    braille.pending_braille_text = normalized;
    if (braille.braille_timer) braille.timer->cancel(braille.braille_timer);
    braille.braille_timer = 0;
    std::weak_ptr<Braille> weak = braille_;
    // The id is known only once the timer exists; the call reads it back under the lock.
    auto id = std::make_shared<OutputTimer::Id>(0);
    braille.braille_timer =
        braille.timer->call_later(std::chrono::milliseconds(BRAILLE_DEBOUNCE_MS), [weak, id] {
          if (auto alive = weak.lock()) alive->flush(*id);
        });
    *id = braille.braille_timer;
  } catch (...) {
    // Braille never reports its own failures; speech goes on.
  }
}

void Speaker::flush_braille_status() {
  OutputTimer::Id id;
  {
    std::lock_guard lock(braille_->lock);
    id = braille_->braille_timer;
  }
  braille_->flush(id);
}

// `started_by` names the timer this flush belongs to (read under the lock: it is filled in just
// after the timer starts). A flush whose timer was replaced while it was firing leaves the
// pending text to the newer timer, so the script still runs 1.8 s after the last message.
void Speaker::Braille::flush(const OutputTimer::Id& started_by) {
  // The script shows the file's text: it runs once the file holds it, and not at all when the
  // file could not be written. This waits on the timer's thread, never the GUI thread.
  writer.flush();
  std::string text;
  {
    std::lock_guard guard(lock);
    if (braille_timer != started_by) return;
    text = std::move(pending_braille_text);
    pending_braille_text.clear();
    braille_timer = 0;
    const double now = timer ? timer->now_seconds() : 0;
    if (text.empty() || status_write_failed || repeats_last_run(text, now)) return;
    last_braille_text = text;
    last_braille_time = now;
  }
  try {
    if (runner) runner->run_script(BRAILLE_STATUS_SCRIPT);
  } catch (...) {
    // A failing script run is as silent as a missing one.
  }
}

Speaker speaker;

}  // namespace ferrow
