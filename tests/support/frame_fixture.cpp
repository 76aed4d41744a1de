/*
 * Keeps what the main window's core shows, asks and starts in plain fields, and writes chosen
 * steps to the caller's log, so a test can check both the last state and the order of events.
 * View, prompts and frame can share one log, which then interleaves their lines in call order.
 * Answers come from fields the test sets beforehand. The helpers at the end write account records
 * below whatever folder read_data_folder() gives at the time of the call.
 */
#include "support/frame_fixture.hpp"

#include <stdexcept>

#include "app/data_folder.hpp"
#include "model/json_files.hpp"
#include "support/checked_field.hpp"

namespace ferrow::testing {

void FakeMainView::set_status_text(const std::string& text) {
  status = text;
  statuses.push_back(text);
  note("status " + text);
}

void FakeMainView::set_accounts(const std::vector<std::string>& labels, std::size_t selected,
                                bool shown) {
  accounts = labels;
  accounts_selected = selected;
  accounts_shown = shown;
}

void FakeMainView::set_timelines(const std::vector<std::string>& names,
                                 std::optional<std::size_t> selected) {
  timelines = names;
  timeline_row = selected;
}

std::optional<std::size_t> FakeMainView::selected_timeline_row() const {
  if (broken) throw std::runtime_error("list gone");
  return timeline_row;
}

void FakeMainView::set_posts(const std::string& name, const std::vector<std::string>& rows) {
  posts_name = name;
  posts = rows;
  // A row number from the old list means nothing in the new one, so the selection is dropped until
  // someone selects again.
  post_row.reset();
}

void FakeMainView::insert_post_row(std::size_t index, const std::string& text) {
  // The index must be at most the row count; equal to it, the row is appended. post_row is not
  // shifted: with row 2 selected, an insert at 0 leaves it at 2, which now names the text that was
  // in row 1.
  posts.insert(posts.begin() + static_cast<long>(index), text);
}

std::optional<std::size_t> FakeMainView::selected_post_row() const {
  if (broken) throw std::runtime_error("list gone");
  return post_row;
}

bool FakeMainView::put_on_clipboard(const std::string& text) {
  clipboard = text;
  return true;
}

void FakeMainView::post_command(CommandId id) {
  // Only the name is logged. The command does not run, so a test that wants its effect has to
  // start it itself.
  note(std::string("posted ") + command_info(id).name);
}

void FakePrompts::show_message(const std::string& text, const std::string& caption, MessageIcon) {
  boxes.push_back(text);
  note("box " + caption + ": " + text);
}

bool FakePrompts::ask_yes_no(const std::string& text, const std::string& caption) {
  note("ask " + caption + ": " + text);
  return yes;
}

std::optional<std::string> FakePrompts::ask_single_field(const std::string& title,
                                                         const std::string& label,
                                                         const std::string&,
                                                         const FieldCheck& check) {
  note("ask " + title + ": " + label);
  // Without a scripted answer press_ok() returns nullopt and the check never runs, so the log
  // shows the "ask" line alone.
  return press_ok(check, field_answer, [this](std::string line) { note(std::move(line)); });
}

std::optional<SearchAnswer> FakePrompts::ask_search(const FieldCheck& check) {
  if (!search) return std::nullopt;
  // The result serves only as a yes or no: the query is what gets checked, but the whole scripted
  // answer is returned.
  if (!press_ok(check, search->query, [this](std::string line) { note(std::move(line)); }))
    return std::nullopt;
  return search;
}

std::optional<CommandId> FakePrompts::run_command_palette(const std::vector<PaletteCommand>& rows) {
  note("palette " + std::to_string(rows.size()));
  return palette_choice;
}

ComposeResult FakePrompts::compose(const ComposeRequest& request) {
  // Counted before the base class takes over, so an attempt that throws there is counted too.
  ++composes;
  return Prompts::compose(request);
}

std::unique_ptr<LiveWorker> idle_live_worker(const Account&, std::shared_ptr<StreamEventQueue>,
                                             std::shared_ptr<StopSignal>) {
  return std::make_unique<IdleLiveWorker>();
}

void RecordingFrame::stop_live_updates() {
  // Logged before the throw, so the attempt shows in the log even when stop_fails is set.
  log.push_back("stop live updates");
  if (stop_fails) throw std::runtime_error("workers stuck");
}

Json mastodon_record(const std::string& instance, const std::string& account_id,
                     const std::string& display_name, const std::string& access_token) {
  Json record{{"instance", instance},         {"client_id", "id"},
              {"client_secret", "secret"},    {"access_token", access_token},
              {"display_name", display_name}, {"platform", "mastodon"}};
  if (!account_id.empty()) record["account_id"] = account_id;
  return record;
}

std::filesystem::path settings_folder() { return read_data_folder() / "Settings"; }

void save_accounts(const Json& records) { save_json(settings_folder() / "accounts.json", records); }

}  // namespace ferrow::testing
