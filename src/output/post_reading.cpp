/*
 * Turns selection changes and keys in the posts list into sounds, speech, status text and saved
 * reading positions. A selection change passes a repeat guard, stores the position, may send the
 * Home marker to a worker, and then plays the row and boundary sounds. Find, copy and column
 * reading work on the engine's current rows. The context of a reply is loaded on a worker, and its
 * result is posted back through UiServices before it is rendered and spoken.
 */
#include "output/post_reading.hpp"

#include <algorithm>

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "base/workers.hpp"
#include "model/records.hpp"
#include "render/rows.hpp"

namespace ferrow {

PostReading::PostReading(ReadingHost& host, ReadingView& view, TimelineEngine& engine,
                         SettingsStore& store, UiServices& ui)
    : host_(host), view_(view), engine_(engine), store_(store), ui_(ui) {}

// A context load may finish after this object is gone. Its posted result holds only a weak pointer
// to alive_, finds it expired and returns before using self.
PostReading::~PostReading() { alive_.reset(); }

// The range is tested before the cast, since a negative index would turn into a huge one. The
// result points into the engine's rows, so it must not be kept once they change.
const Json* PostReading::row_at(int index) const {
  const auto& rows = engine_.current_statuses();
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
  return &rows[static_cast<std::size_t>(index)];
}

void PostReading::on_post_selected(int index) {
  // A negative index carries no row, so the list's real selection is used. If that is negative
  // too, row_at gives null and nothing happens.
  if (index < 0) index = engine_.actual_selected_post_index();
  handle_post_focus(index);
}

void PostReading::handle_post_focus(int index) {
  const Json* row = row_at(index);
  if (!row) return;
  const Json& post = displayed_status(*row);
  const std::string id = id_field(post, "id");
  // A row without an id skips the guard, the stored position and the marker, but still gets its
  // sounds.
  if (!id.empty()) {
    auto identity = std::make_tuple(store_.current_area(), index, id);
    const double now = host_.monotonic_seconds();
    // The same area, row and post within 0.25 seconds counts as one focus. After a focus handled
    // at 10.00, one at 10.20 is dropped and one at 10.30 is handled, because a dropped repeat does
    // not move the stored time.
    if (last_handled_post_focus_ == identity &&
        now - last_handled_post_focus_time_ < FOCUS_REPEAT_GUARD_SECONDS)
      return;
    last_handled_post_focus_ = identity;
    last_handled_post_focus_time_ = now;
    store_.timeline_positions()[store_.current_area()] = id;
    store_.save_position_soon();
    maybe_sync_home_marker(id);
  }
  play_row_sound(post);
  play_boundary_sound_if_needed(index);
}

// The first match wins, so one row gives at most one of these sounds: a post with both an image
// and a poll plays only "image". The mention sound comes last and is limited to Home.
void PostReading::play_row_sound(const Json& post) {
  // The timeline's sound switch is applied by play_timeline_sound_event.
  if (host_.has_image_attachments(post)) {
    host_.play_timeline_sound_event("image");
  } else if (host_.has_audio_attachments(post) || host_.has_playable_media(post)) {
    host_.play_timeline_sound_event("media");
  } else if (member(post, "poll").is_object()) {
    host_.play_timeline_sound_event("poll");
  } else if (store_.current_area() == "Home" && status_mentions_active_account(post)) {
    host_.play_timeline_sound_event("focus_over_mention");
  }
}

// Compares without regard to case, against the whole account name and the part before "@":
// "Ann@host" matches a mention of "ann@host" or "ann". A name without "@" stays whole, as find
// returns npos.
bool PostReading::status_mentions_active_account(const Json& post) const {
  const Account* account = store_.active_account();
  if (!account) return false;
  const std::string full = utf8::fold_case(account->display_name);
  const std::string local = full.substr(0, full.find('@'));
  for (const Json& mention : array_field(post, "mentions")) {
    for (const char* key : {"acct", "username"}) {
      std::string name = utf8::fold_case(text_field(mention, key));
      if (!name.empty() && (name == full || name == local)) return true;
    }
  }
  return false;
}

// Sounds once on arriving at the first or last row and stays quiet for repeats there until a row
// in between clears the memory. The area is part of the remembered position, so the same row
// number in another timeline sounds again. In a list of one post, row 0 is both edges.
void PostReading::play_boundary_sound_if_needed(std::optional<int> index, bool force) {
  const int count = static_cast<int>(engine_.posts_count());
  if (count == 0) return;
  const int at = index ? *index : engine_.actual_selected_post_index();
  if (at != 0 && at != count - 1) {
    last_boundary_sound_position_.reset();
    return;
  }
  auto position = std::make_pair(store_.current_area(), at);
  if (!force && last_boundary_sound_position_ == position) return;
  last_boundary_sound_position_ = position;
  host_.play_timeline_sound_event("boundary");
}

void PostReading::maybe_sync_home_marker(const std::string& id) {
  if (store_.current_area() != "Home") return;
  auto saver = host_.home_marker_saver();
  if (!saver) return;
  if (!bool_field(store_.reading_settings(), "sync_home_position")) return;
  if (id == last_home_marker_synced_) return;
  // Remembered only after the checks above pass, so a post seen while syncing is off can still be
  // sent later. It holds just the latest id: focusing A, A, B, A starts three saves.
  last_home_marker_synced_ = id;
  start_worker([saver = std::move(saver), id] {
    try {
      saver(id);
    } catch (...) {
      // The marker is a convenience; a failure is not worth a word or a retry.
    }
  });
}

// The moving keys go on to the list, which changes the selection itself; here they only sound the
// edge when there is nowhere to go. With no selection (-1), Up counts as stuck but Down does not.
bool PostReading::on_post_key(PostKey key, bool ctrl) {
  const int count = static_cast<int>(engine_.posts_count());
  const int selected = engine_.actual_selected_post_index();
  switch (key) {
    case PostKey::Up:
    case PostKey::Down:
    case PostKey::Home:
    case PostKey::End: {
      bool stuck = false;
      if (count > 0) {
        if (key == PostKey::Up) stuck = selected <= 0;
        if (key == PostKey::Down) stuck = selected == count - 1;
        if (key == PostKey::Home) stuck = selected == 0;
        if (key == PostKey::End) stuck = selected == count - 1;
      }
      // Forced, because reaching this edge already recorded it and the repeat would otherwise be
      // silent. The max turns a missing selection into row 0.
      if (stuck) play_boundary_sound_if_needed(std::max(selected, 0), /*force=*/true);
      return true;
    }
    case PostKey::Left:
    case PostKey::Right:
      move_spoken_column(key == PostKey::Left ? -1 : 1);
      return false;
    case PostKey::Delete:
      host_.on_delete_post();
      return false;
    case PostKey::Enter:
      if (ctrl)
        host_.on_play_media();
      else
        host_.on_view_post();
      return false;
    case PostKey::Other:
      return true;
  }
  return true;
}

void PostReading::move_spoken_column(int direction) {
  if (engine_.posts_count() == 0) return answer(host_, NO_POST_SELECTED_MESSAGE);
  const std::vector<std::string> chosen = store_.post_columns();
  const int last = static_cast<int>(chosen.size()) - 1;
  engine_.set_current_column(std::clamp(engine_.current_column() + direction, 0, last));
  const Json* row = row_at(engine_.selected_post_index());
  if (!row) return answer(host_, NO_POST_SELECTED_MESSAGE);
  const std::string& heading = chosen[static_cast<std::size_t>(engine_.current_column())];
  // The values are looked up in POST_COLUMNS order, not in the chosen order: if the first chosen
  // column stands third in POST_COLUMNS, values[2] is read. An index beyond the values leaves the
  // heading to be spoken alone.
  const auto index = static_cast<std::size_t>(
      std::find(POST_COLUMNS.begin(), POST_COLUMNS.end(), heading) - POST_COLUMNS.begin());
  const std::vector<std::string> values = host_.status_columns(*row);
  const std::string value = index < values.size() ? values[index] : std::string();
  const std::string text = value.empty() ? heading : heading + ": " + value;
  host_.set_status_text(text);
  host_.speak(text);
  engine_.remember_current_position();
}

void PostReading::on_find() {
  // Empty text is in every row: there would be nothing to find.
  auto entered = host_.ask_find_text(find_text_, refuse_blank(NO_FIND_TEXT_MESSAGE));
  if (!entered) return;
  if (trim(*entered).empty()) return answer(host_, NO_FIND_TEXT_MESSAGE);
  // Kept as typed, since trimming served only the blank test: spaces around a word are part of the
  // search.
  find_text_ = *entered;
  find_in_current_list(/*forward=*/true);
}

void PostReading::on_find_next() {
  if (find_text_.empty()) return on_find();
  find_in_current_list(true);
}

void PostReading::on_find_previous() {
  // With no search text yet, the dialog opens first, and the search it starts runs forward.
  if (find_text_.empty()) return on_find();
  find_in_current_list(false);
}

// Tests each row at most once and wraps around the ends. With five rows and row 3 selected, a
// forward search tries 4, 0, 1, 2, 3, so by default the selected row comes last and can be found
// again.
void PostReading::find_in_current_list(bool forward, bool start_after) {
  const int count = static_cast<int>(engine_.posts_count());
  if (count == 0) {
    host_.show_error("No posts to search.");
    return;
  }
  const std::string needle = utf8::fold_case(find_text_);
  const int selected = engine_.selected_post_index();
  const int step = forward ? 1 : -1;
  int index = start_after ? selected + step : selected;
  for (int tested = 0; tested < count; ++tested, index += step) {
    // The remainder keeps its sign in C++: stepping back from row 0 of five gives -1, which
    // becomes 4 after adding the count.
    index = ((index % count) + count) % count;
    if (utf8::fold_case(engine_.row_text(index)).find(needle) != std::string::npos) {
      engine_.select_post_row(index, /*focus=*/true);
      host_.speak("Found " + find_text_);
      return;
    }
  }
  host_.speak("Not found");
  host_.set_status_text("Not found.");
}

std::optional<std::size_t> PostReading::list_selection() const {
  const int row = engine_.actual_selected_post_index();
  return row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
}

void PostReading::on_copy_post() {
  const auto& rows = engine_.current_statuses();
  const Json* post = selected_status(rows, list_selection(), /*boost_context=*/true);
  if (!post) return answer(host_, NO_POST_SELECTED_MESSAGE);
  const Json* notification = selected_notification(rows, list_selection());
  // The copy is announced only once the clipboard has accepted the text.
  if (!view_.put_on_clipboard(host_.copyable_post_text(*post, notification)))
    return host_.show_error("Could not copy the post to the clipboard.");
  host_.speak("Post copied");
  host_.set_status_text("Post copied.");
}

void PostReading::on_speak_reference_post() {
  auto loader = host_.status_loader();
  const Json* post = selected_status(engine_.current_statuses(), list_selection());
  if (!loader) return host_.show_error(NO_ACCOUNT_MESSAGE);
  if (!post) return answer(host_, NO_POST_SELECTED_MESSAGE);
  // Taken as a string of its own, so the worker needs no pointer into the engine's rows.
  const std::string reference = id_field(*post, "in_reply_to_id");
  if (reference.empty()) {
    host_.set_status_text("This post is not a reply.");
    host_.speak("This post is not a reply");
    return;
  }
  host_.set_status_text("Loading context.");
  // The text is built on the GUI thread from the loaded record: rendering reads settings.
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, self = this,
                loader = std::move(loader), reference] {
    Json loaded;
    std::string error;
    try {
      loaded = loader(reference);
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Unknown error.";
    }
    // A result that is not an object and has no error text leaves the text empty, which is then
    // reported as context that could not be read.
    ui.post([alive, self, loaded = std::move(loaded), error] {
      if (!alive.lock()) return;
      std::string text;
      if (error.empty() && loaded.is_object())
        text = self->host_.copyable_post_text(loaded, nullptr);
      self->speak_reference_post_result(text, error);
    });
  });
}

void PostReading::speak_reference_post_result(const std::string& text, const std::string& error) {
  if (!error.empty()) {
    host_.show_error("Could not load context. " + error);
    return;
  }
  if (trim(text).empty()) {
    host_.show_error("Context could not be read.");
    return;
  }
  host_.set_status_text("Context.");
  host_.speak(text);
}

void PostReading::on_where_am_i() {
  const Account* account = store_.active_account();
  std::string name = "No account";
  if (account) name = account_name(*account);
  const std::string timeline = engine_.selected_area();
  std::string location;
  switch (view_.focus_place()) {
    case FocusPlace::Accounts: {
      std::string row = view_.selected_account_row_text();
      location = row.empty() ? "accounts list" : "accounts list, " + row;
      break;
    }
    case FocusPlace::Timelines:
      location = timeline + " timeline";
      break;
    case FocusPlace::Posts: {
      const auto count = engine_.posts_count();
      // The row index starts at 0 and the spoken number at 1: index 4 of 20 in Home gives "Home
      // timeline, post 5 of 20". An empty list has no post to number, so the list itself is named.
      location = count == 0 ? timeline + " timeline, posts list"
                            : timeline + " timeline, post " +
                                  std::to_string(engine_.selected_post_index() + 1) + " of " +
                                  std::to_string(count);
      break;
    }
    case FocusPlace::Elsewhere: {
      std::string control = view_.focused_control_name();
      location = control.empty() ? timeline + " timeline" : timeline + " timeline, " + control;
      break;
    }
  }
  const std::string message = "Account name " + name + ", " + location;
  host_.set_status_text(message);
  host_.speak(message);
}

}  // namespace ferrow
