/*
 * Converts a compose draft to JSON and back, and keeps one file per account key in the store's
 * folder. Loading reads the same keys that saving writes, fills in defaults where an empty value
 * would not do, and treats a draft with nothing worth restoring as absent. The path comes from the
 * account key alone, so saving, loading and removing agree on it without an index.
 */
#include "compose/drafts.hpp"

#include <system_error>

#include "base/crypto.hpp"
#include "base/strings.hpp"
#include "model/json_files.hpp"

namespace ferrow {

// These keys are the ones draft_from_json reads; a key renamed on one side only would make that
// field load as empty.
Json draft_to_json(const Draft& draft) {
  const ComposeFields& f = draft.fields;
  Json options = Json::array();
  for (const std::string& option : f.poll_options) options.push_back(option);
  return Json{{"saved_at", draft.saved_at},
              {"text", f.text},
              {"visibility", f.visibility},
              {"content_warning", f.content_warning},
              {"warning_text", f.warning_text},
              {"thread_mode", f.thread_mode},
              {"schedule", f.schedule},
              {"schedule_date", f.schedule_date},
              {"schedule_hour", f.schedule_hour},
              {"schedule_minute", f.schedule_minute},
              {"schedule_ampm", f.schedule_ampm},
              {"poll", f.poll},
              {"poll_options", options},
              {"option_text", f.option_text},
              {"poll_duration", f.poll_duration},
              {"poll_multiple", f.poll_multiple},
              {"poll_hide_totals", f.poll_hide_totals},
              {"media_path", f.media_path},
              {"alt_text", f.alt_text}};
}

Draft draft_from_json(const Json& value) {
  Draft draft;
  ComposeFields& f = draft.fields;
  draft.saved_at = text_field(value, "saved_at");
  f.text = text_field(value, "text");
  f.visibility = text_field(value, "visibility");
  // An absent visibility becomes "Public", so the restored dialog has a choice to show.
  if (f.visibility.empty()) f.visibility = "Public";
  f.content_warning = bool_field(value, "content_warning");
  f.warning_text = text_field(value, "warning_text");
  f.thread_mode = bool_field(value, "thread_mode");
  f.schedule = bool_field(value, "schedule");
  f.schedule_date = text_field(value, "schedule_date");
  f.schedule_hour = text_field(value, "schedule_hour");
  f.schedule_minute = text_field(value, "schedule_minute");
  f.schedule_ampm = text_field(value, "schedule_ampm");
  f.poll = bool_field(value, "poll");
  // Entries that are not strings are skipped: ["Yes", 3, "No"] loads as two options, in that
  // order.
  for (const Json& option : array_field(value, "poll_options"))
    if (option.is_string()) f.poll_options.push_back(option.get<std::string>());
  f.option_text = text_field(value, "option_text");
  f.poll_duration = text_field(value, "poll_duration");
  if (f.poll_duration.empty()) f.poll_duration = DEFAULT_POLL_DURATION;
  f.poll_multiple = bool_field(value, "poll_multiple");
  f.poll_hide_totals = bool_field(value, "poll_hide_totals");
  f.media_path = text_field(value, "media_path");
  f.alt_text = text_field(value, "alt_text");
  return draft;
}

std::filesystem::path DraftStore::file(const std::string& account_key) const {
  // Account keys hold characters no file name may; a digest names the file instead.
  return folder_ / (sha256_hex(account_key).substr(0, 32) + ".json");
}

void DraftStore::save(const std::string& account_key, const Draft& draft) {
  save_json(file(account_key), draft_to_json(draft));
}

std::optional<Draft> DraftStore::load(const std::string& account_key) const {
  // The null fallback is not an object, so it ends as "no draft" at the next check.
  const Json value = load_json(file(account_key), Json());
  if (!value.is_object()) return std::nullopt;
  Draft draft = draft_from_json(value);
  const ComposeFields& f = draft.fields;
  // A poll counts by its options, not its flag, so a draft holding only a warning text or a poll
  // without options is not offered.
  if (trim(f.text).empty() && trim(f.media_path).empty() && f.poll_options.empty())
    return std::nullopt;
  return draft;
}

void DraftStore::remove(const std::string& account_key) {
  // With the error_code overload a file system failure does not throw, and removing a draft that
  // was never saved is harmless.
  std::error_code ec;
  std::filesystem::remove(file(account_key), ec);
}

}  // namespace ferrow
