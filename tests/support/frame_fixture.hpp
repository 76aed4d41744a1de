#pragma once
// The main window's core with stand-ins around it: a window, prompts and feedback that keep what
// the core shows, asks and says (and, given a log, write each step there in order), and a fixture
// with the data root, the hand-driven worker queue and GUI loop, and the stored accounts.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/main_frame.hpp"
#include "support/fake_feedback.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_queue.hpp"

namespace ferrow::testing {

using Log = std::vector<std::string>;

// The window: lists and status bar as plain fields. Logged: "menu", "ui", "accelerators",
// "status TEXT", "posted COMMAND", "close", "destroy".
struct FakeMainView : MainView {
  FakeMainView() = default;
  explicit FakeMainView(Log& log) : log_(&log) {}

  void create_menu_bar() override { note("menu"); }
  void build_ui() override { note("ui"); }
  void install_accelerators() override { note("accelerators"); }
  void set_title(const std::string& text) override { title = text; }
  void set_status_text(const std::string& text) override;
  void set_accounts(const std::vector<std::string>& labels, std::size_t selected,
                    bool shown) override;
  void set_timelines(const std::vector<std::string>& names,
                     std::optional<std::size_t> selected) override;
  void select_timeline_row(std::size_t row) override { timeline_row = row; }
  std::optional<std::size_t> selected_timeline_row() const override;
  void set_posts(const std::string& name, const std::vector<std::string>& rows) override;
  void insert_post_row(std::size_t index, const std::string& text) override;
  void set_posts_name(const std::string& name) override { posts_name = name; }
  void select_post_row(std::size_t row, bool) override { post_row = row; }
  std::optional<std::size_t> selected_post_row() const override;
  std::size_t post_row_count() const override { return posts.size(); }
  bool focus_in_window() const override { return focused; }
  FocusPlace focus_place() const override { return place; }
  std::string focused_control_name() const override { return {}; }
  std::string selected_account_row_text() const override { return {}; }
  bool put_on_clipboard(const std::string& text) override;
  void show_context_menu() override {}
  void post_command(CommandId id) override;
  void close() override { note("close"); }
  void destroy() override { note("destroy"); }

  std::string title, status;
  std::vector<std::string> statuses;  // every status text, in order
  std::vector<std::string> accounts, timelines, posts;
  std::size_t accounts_selected = 99;
  bool accounts_shown = false;
  std::optional<std::size_t> timeline_row, post_row;
  std::string posts_name, clipboard;
  bool focused = true;
  FocusPlace place = FocusPlace::Posts;
  bool broken = false;  // reading a selection throws, as a list already gone

 private:
  void note(std::string line) {
    if (log_) log_->push_back(std::move(line));
  }
  Log* log_ = nullptr;
};

// Scripted answers. Logged: "box CAPTION: TEXT", "ask CAPTION: TEXT" (Yes/No), "ask TITLE:
// LABEL" (one field), "refuse ANSWER" (OK refused by the prompt's check), "palette ROWS".
struct FakePrompts : Prompts {
  FakePrompts() = default;
  explicit FakePrompts(Log& log) : log_(&log) {}

  void show_message(const std::string& text, const std::string& caption, MessageIcon) override;
  bool ask_yes_no(const std::string& text, const std::string& caption) override;
  // The scripted text goes through the check as OK would take it (support/checked_field.hpp).
  std::optional<std::string> ask_single_field(const std::string& title, const std::string& label,
                                              const std::string&, const FieldCheck& check) override;
  std::optional<CommandId> run_command_palette(const std::vector<PaletteCommand>& rows) override;
  ComposeResult compose(const ComposeRequest& request) override;
  std::optional<SearchAnswer> ask_search(const FieldCheck& check) override;

  std::vector<std::string> boxes;  // the texts of the message boxes
  bool yes = true;
  std::optional<std::string> field_answer;
  std::optional<CommandId> palette_choice;
  std::optional<SearchAnswer> search;
  int composes = 0;

 protected:
  void note(std::string line) {
    if (log_) log_->push_back(std::move(line));
  }
  Log* log_ = nullptr;
};

// A live-update worker that never connects anywhere.
class IdleLiveWorker : public LiveWorker {
 public:
  void start() override { running_ = true; }
  bool running() const override { return running_; }

 private:
  bool running_ = false;
};

// Services::live_worker_factory making idle workers.
std::unique_ptr<LiveWorker> idle_live_worker(const Account&, std::shared_ptr<StreamEventQueue>,
                                             std::shared_ptr<StopSignal>);

// The frame with the hooks of live updates, hotkeys, tray, preloading and the browser logged
// instead of run: "start live updates", "stop live updates", "unregister hotkeys", "remove tray
// icon", "preload", "browser URL".
struct RecordingFrame : MainFrame {
  RecordingFrame(Services services, MainView& view, Log& sink)
      : MainFrame(std::move(services), view), log(sink) {}
  void stop_live_updates() override;
  void unregister_global_hotkeys() override { log.push_back("unregister hotkeys"); }
  void remove_tray_icon() override { log.push_back("remove tray icon"); }
  void start_live_updates() override { log.push_back("start live updates"); }
  void preload_core_timelines() override { log.push_back("preload"); }
  void open_in_browser(const std::string& url) override { log.push_back("browser " + url); }

  Log& log;
  bool stop_fails = false;  // stopping the live updates throws
};

// A stored Mastodon account record; an empty `account_id` leaves the id out, as a record that
// has not learned it yet.
Json mastodon_record(const std::string& instance, const std::string& account_id,
                     const std::string& display_name, const std::string& access_token = "token");

// The Settings folder of the data folder the program reads.
std::filesystem::path settings_folder();
// Writes `records` as the stored accounts.
void save_accounts(const Json& records);

// The fixture, with prompts of type `Answers` (FakePrompts or one that scripts more dialogs).
template <typename Answers>
class FrameFixtureWith : public DataRootTest {
 protected:
  // The fakes of this fixture, and the file secret store under the data root.
  MainFrame::Services services() {
    return MainFrame::Services{loop_, prompts_, feedback_,
                               platform::make_file_secret_store(root_ / "secrets.json")};
  }
  // Runs every waiting worker and posted call, and whatever they start, until none is left.
  void settle() {
    while (workers_.run_one() || loop_.run_pending() > 0) {
    }
  }
  bool heard(const std::string& text) {
    std::lock_guard lock(feedback_.mutex);
    return std::find(feedback_.spoken.begin(), feedback_.spoken.end(), text) !=
           feedback_.spoken.end();
  }

  Log log_;
  WorkerQueue workers_;  // loads wait here and never reach the network
  ManualUiLoop loop_;
  FakeMainView view_{log_};
  Answers prompts_{log_};
  FakeFeedback feedback_{log_};
};

using FrameFixture = FrameFixtureWith<FakePrompts>;

}  // namespace ferrow::testing
