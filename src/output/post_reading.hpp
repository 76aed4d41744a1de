#pragma once
// What happens in the Posts list under the keyboard: row sounds, boundary sounds, reading
// positions and the Home marker, column reading, find, copy, the context of a reply, and
// where am I in the main window.

#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "base/answers.hpp"
#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "model/settings_store.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

enum class PostKey { Up, Down, Home, End, Left, Right, Delete, Enter, Other };
enum class FocusPlace { Accounts, Timelines, Posts, Elsewhere };

// What reading needs from the window and the other subsystems.
class ReadingHost {
 public:
  virtual ~ReadingHost() = default;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  // Plays an event through the current timeline's sound switch.
  virtual void play_timeline_sound_event(const std::string& event) = 0;
  virtual double monotonic_seconds() = 0;

  // Callables for worker threads; empty without a client.
  virtual std::function<void(const std::string& id)> home_marker_saver() = 0;
  virtual std::function<Json(const std::string& id)> status_loader() = 0;

  // Rendering of records.
  virtual bool has_image_attachments(const Json& post) = 0;
  virtual bool has_audio_attachments(const Json& post) = 0;
  virtual bool has_playable_media(const Json& /*post*/) { return false; }
  virtual std::vector<std::string> status_columns(const Json& row) = 0;
  virtual std::string copyable_post_text(const Json& post, const Json* notification) = 0;

  // The single-field "Find" dialog holding `initial`; nullopt when cancelled. OK runs `check` on
  // the typed text and keeps the dialog open when it answers.
  virtual std::optional<std::string> ask_find_text(const std::string& initial,
                                                   const FieldCheck& check) = 0;

  // Commands the keys of the list reach.
  virtual void on_delete_post() {}
  virtual void on_play_media() {}
  virtual void on_view_post() {}
};

// The window as reading sees it; the window implements it.
class ReadingView {
 public:
  virtual ~ReadingView() = default;
  // Plain text on the clipboard, kept after the program ends; false when it cannot be opened.
  virtual bool put_on_clipboard(const std::string& text) = 0;
  virtual FocusPlace focus_place() const = 0;
  // The focused control's name as the toolkit reports it.
  virtual std::string focused_control_name() const = 0;
  virtual std::string selected_account_row_text() const = 0;
};

class PostReading {
 public:
  static constexpr double FOCUS_REPEAT_GUARD_SECONDS = 0.25;

  PostReading(ReadingHost& host, ReadingView& view, TimelineEngine& engine, SettingsStore& store,
              UiServices& ui);
  ~PostReading();

  void on_post_selected(int index);
  void handle_post_focus(int index);
  void play_row_sound(const Json& post);
  bool status_mentions_active_account(const Json& post) const;
  void play_boundary_sound_if_needed(std::optional<int> index = std::nullopt, bool force = false);
  void maybe_sync_home_marker(const std::string& id);
  // True when the key goes on to the list.
  bool on_post_key(PostKey key, bool ctrl);
  void move_spoken_column(int direction);

  void on_find();
  void on_find_next();
  void on_find_previous();
  void find_in_current_list(bool forward, bool start_after = true);
  void on_copy_post();
  void on_speak_reference_post();
  void speak_reference_post_result(const std::string& text, const std::string& error);
  void on_where_am_i();

  // Forgotten when the account changes.
  void reset_home_marker() { last_home_marker_synced_.clear(); }
  const std::string& find_text() const { return find_text_; }

 private:
  const Json* row_at(int index) const;
  // The list's selection as the selection accessors take it.
  std::optional<std::size_t> list_selection() const;

  ReadingHost& host_;
  ReadingView& view_;
  TimelineEngine& engine_;
  SettingsStore& store_;
  UiServices& ui_;
  std::optional<std::tuple<std::string, int, std::string>> last_handled_post_focus_;
  double last_handled_post_focus_time_ = 0;
  std::optional<std::pair<std::string, int>> last_boundary_sound_position_;
  std::string last_home_marker_synced_;
  std::string find_text_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
