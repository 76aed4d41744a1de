/*
 * Loads timelines on worker threads, keeps them in one cache per account and fills the posts list
 * from there. Choosing or refreshing an area leads to load_current_area, which shows cached rows
 * at once and then starts a load where the area has one. The worker posts its outcome to the GUI
 * thread, where one of the on_area handlers clears the loading mark, updates the cache and shows
 * the rows if the area is still selected. Results carry the account key they started with, and
 * current_key translates it if the account was renamed meanwhile.
 */
#include "timelines/timeline_engine.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "base/answers.hpp"
#include "base/workers.hpp"
#include "net/client.hpp"
#include "render/post_text.hpp"

namespace ferrow {

namespace {

// The rows already taken into a fill, by the key duplicate_key gives them. The ids and their
// hashes come with the records, so a fill of thousands reads no member of them and copies no id;
// a notification's own ids are kept apart from the posts' instead of prefixed.
class SeenRows {
 public:
  // Either set may end up holding the whole fill, so both get room for it.
  explicit SeenRows(std::size_t count) {
    posts_.reserve(count);
    notifications_.reserve(count);
  }
  // False when a row with the same key came before; a row without an id is always new.
  bool first(const Record& row) {
    RowFacts scratch;
    const RowFacts& facts = row_facts(row, scratch);
    if (facts.duplicate_id.empty()) return true;
    // The key only views the id, so an accepted row must outlive this object's use; the fill keeps
    // it in the row list.
    Key key{facts.duplicate_id, facts.duplicate_hash};
    // A row read the slow way may have spelled its id into the scratch facts.
    if (&facts == &scratch &&
        (!scratch.spelled_duplicate.empty() || !scratch.spelled_shown.empty()))
      key.id = spelled_.emplace_back(facts.duplicate_id);
    return (facts.notification ? notifications_ : posts_).insert(key).second;
  }

 private:
  struct Key {
    std::string_view id;
    std::size_t hash;
    // Ids are compared in full, so two different ids with the same hash both stay.
    bool operator==(const Key& other) const { return id == other.id; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return key.hash; }
  };
  std::unordered_set<Key, KeyHash> posts_, notifications_;
  // Ids spelled out for rows without facts; a deque keeps them where the views point.
  std::deque<std::string> spelled_;
};

}  // namespace

TimelineEngine::TimelineEngine(TimelineHost& host, TimelinesList& timelines, PostsList& posts,
                               SettingsStore& store, UiServices& ui)
    : host_(host), timelines_list_(timelines), posts_list_(posts), store_(store), ui_(ui) {}

// Posted load results and the list's text callback check this reference before they touch the
// engine.
TimelineEngine::~TimelineEngine() { alive_.reset(); }

TimelineCache& TimelineEngine::timeline_cache() { return caches_[store_.active_account_key()]; }

// An unknown key gets an empty cache. The reference leads into the engine's own map, so changes
// made through it are kept.
TimelineCache& TimelineEngine::timeline_cache_for_account(const std::string& key) {
  return caches_[key];
}

// Moves what is stored under the old key to the new one: settings, cache, loading marks and
// reasons for areas not offered. Workers still hold the old key, so the rename is also recorded
// for their results.
void TimelineEngine::rename_account_key(const std::string& old_key, const std::string& new_key) {
  if (old_key == new_key) return;
  Json& all = ensure_member(store_.settings(), "accounts", Json::object());
  // Settings already present under the new key win, and the old entry then stays where it is.
  if (all.contains(old_key) && !all.contains(new_key)) {
    all[new_key] = all[old_key];
    all.erase(old_key);
  }
  if (auto cache = caches_.find(old_key); cache != caches_.end()) {
    // A cache already present under the new key wins, and the old one is dropped.
    if (!caches_.count(new_key)) caches_[new_key] = std::move(cache->second);
    caches_.erase(cache);
  }
  if (auto loading = loading_.find(old_key); loading != loading_.end()) {
    // The marks must move too, because end_load looks for them under the new key.
    loading_[new_key].merge(loading->second);
    loading_.erase(old_key);
  }
  if (auto unoffered = unoffered_.find(old_key); unoffered != unoffered_.end()) {
    unoffered_[new_key].merge(unoffered->second);
    unoffered_.erase(old_key);
  }
  // Earlier renames are pointed at the newest key, so one lookup is enough: after a to b and b to
  // c, a leads straight to c.
  for (auto& [from, to] : renamed_keys_)
    if (to == old_key) to = new_key;
  // A key in use again must not lead elsewhere. After a to b and back to a, only b to a remains.
  renamed_keys_.erase(new_key);
  renamed_keys_[old_key] = new_key;
  if (store_.active_account_key() == old_key) {
    store_.set_active_account_key(new_key);
    store_.settings()["active_account"] = new_key;
  }
}

std::string TimelineEngine::current_key(const std::string& key) const {
  auto renamed = renamed_keys_.find(key);
  return renamed == renamed_keys_.end() ? key : renamed->second;
}

// Gives a pointer into the stored reasons of the active account, or null when the area has not
// been refused there.
const std::string* TimelineEngine::unoffered_reason(const std::string& area) const {
  auto account = unoffered_.find(store_.active_account_key());
  if (account == unoffered_.end()) return nullptr;
  auto reason = account->second.find(area);
  return reason == account->second.end() ? nullptr : &reason->second;
}

std::string TimelineEngine::selected_area() const {
  const auto selected = timelines_list_.selected_timeline_row();
  const int row = selected ? static_cast<int>(*selected) : -1;
  const auto& order = store_.timeline_order();
  // Without a selection, or with a row beyond the stored order, Home is assumed.
  if (row < 0 || static_cast<std::size_t>(row) >= order.size()) return "Home";
  return order[static_cast<std::size_t>(row)];
}

void TimelineEngine::on_area_changed() {
  // A spoken answer still owed to a refresh belonged to the area being left.
  user_refresh_.reset();
  // This must come before set_current_area, because the position is filed under the store's
  // current area. In the other order the old row's id would be saved for the new timeline.
  remember_current_position();
  store_.set_current_area(selected_area());
  store_.remember_selected_timeline();
  host_.update_window_title();
  load_current_area();
}

void TimelineEngine::select_timeline(int row) {
  const auto& order = store_.timeline_order();
  // Rows count from 0 but the message counts from 1, so asking for row 11 of 5 speaks of number
  // 12.
  if (row < 0 || static_cast<std::size_t>(row) >= order.size())
    return answer(host_, no_timeline_number_message(row + 1));
  user_refresh_.reset();
  // As in on_area_changed, the old position is saved while the store still names the old area.
  remember_current_position();
  timelines_list_.select_timeline_row(static_cast<std::size_t>(row));
  const std::string area = order[static_cast<std::size_t>(row)];
  store_.set_current_area(area);
  store_.remember_selected_timeline();
  host_.update_window_title();
  host_.set_status_text(area);
  load_current_area();
}

void TimelineEngine::refresh_current_area() {
  // The request is noted before loading, so whichever step finishes it, at once or after a worker,
  // can speak the result.
  user_refresh_.emplace(store_.active_account_key(), selected_area());
  load_current_area();
}

bool TimelineEngine::say_refresh_result(const std::string& area, const std::string& text) {
  // Answers only the refresh the user asked for, and only while its account is active and the area
  // is the same. The request is cleared, so it is answered once, and the return value tells the
  // caller whether anything was said.
  if (!user_refresh_ || user_refresh_->first != store_.active_account_key() ||
      user_refresh_->second != area)
    return false;
  user_refresh_.reset();
  host_.speak(text);
  return true;
}

void TimelineEngine::load_current_area() {
  if (!host_.timeline_loader()) {
    user_refresh_.reset();
    host_.show_error("Add a Mastodon account before loading timelines.");
    return;
  }
  const std::string area = selected_area();
  store_.set_current_area(area);
  store_.remember_selected_timeline();
  host_.update_window_title();

  TimelineCache& cache = timeline_cache();
  // An area the server refused is not asked for again. Its cached rows, if there are any, are
  // shown with the reason.
  if (const std::string* reason = unoffered_reason(area)) {
    show_failed_area(area);
    host_.set_status_text(*reason);
    say_refresh_result(area, *reason);
    return;
  }
  const bool dynamic = host_.dynamic_timeline_config(area) != nullptr;
  if (auto cached = cache.find(area); cached != cache.end()) {
    // The cache's records are shared with the rows, not copied: a switch costs the rows.
    show_statuses(area, cached->second, /*from_cache=*/true, /*announce=*/false);
    // Base timelines are loaded here and dynamic ones by the host. Any other area has nothing to
    // refresh from, so the cached rows are the final answer to a refresh.
    if (is_base_timeline(area)) {
      host_.set_status_text(area + " loaded from cache. Refreshing.");
      refresh_area_in_background(area, false);
    } else if (dynamic) {
      host_.set_status_text(area + " loaded from cache. Refreshing.");
      host_.refresh_dynamic_timeline(area, false);
    } else {
      host_.set_status_text(area + " loaded from cache.");
      say_refresh_result(area, area + " loaded from cache.");
    }
    return;
  }
  // Rows of the timeline left behind would read as this one's, and act on its posts.
  show_uncached_area(area);
  if (dynamic) {
    host_.refresh_dynamic_timeline(area, true);
    return;
  }
  if (!is_base_timeline(area)) {
    host_.set_status_text(area + " has no cached items.");
    say_refresh_result(area, area + " has no cached items.");
    return;
  }
  host_.set_status_text("Loading " + area + ".");
  refresh_area_in_background(area, true);
}

bool TimelineEngine::begin_load(const std::string& area) {
  // The insert fails when the area is already loading, which keeps a second worker from starting.
  return loading_timelines().insert(area).second;
}

void TimelineEngine::end_load(const std::string& account_key, const std::string& area) {
  // The account may have been renamed during the load, and its marks then moved to the new key.
  loading_[current_key(account_key)].erase(area);
}

void TimelineEngine::refresh_area_in_background(const std::string& area, bool announce) {
  if (unoffered_reason(area)) return;
  TimelineLoader loader = host_.timeline_loader();
  // begin_load comes last in the test, so a missing loader leaves no mark behind that nothing
  // would clear.
  if (!loader || !begin_load(area)) return;
  const std::string key = store_.active_account_key();
  const int limit = store_.platform_timeline_load_limit();
  // The worker gets its own copies of the key, area and limit, since the user may switch timeline
  // or account while it runs.
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, engine = this,
                loader = std::move(loader), key, area, limit, announce]() mutable {
    load_area_worker(alive, ui, engine, std::move(loader), std::move(key), std::move(area), limit,
                     announce);
  });
}

// Turns each way the loader can end into one function for the GUI thread. The last handler catches
// whatever the others do not, so a failed load still gets its loading mark cleared.
void TimelineEngine::load_area_worker(std::weak_ptr<bool> alive, UiServices& ui,
                                      TimelineEngine* engine, TimelineLoader loader,
                                      std::string account_key, std::string area, int limit,
                                      bool announce) {
  std::function<void()> result;
  try {
    std::vector<Json> loaded = loader(area, limit);
    // The plain text of every body is worked out here, so filling the list costs little; the
    // records are shared from here on, so handing them over copies only pointers.
    for (Json& item : loaded) prepare_post_texts(item);
    std::vector<Record> items = make_records(std::move(loaded));
    // The engine pointer is used only inside the posted function and after the alive check,
    // because the engine may be gone by the time the load ends.
    result = [=, items = std::move(items)]() mutable {
      if (alive.lock()) engine->on_area_loaded(account_key, area, std::move(items), announce);
    };
  } catch (const UnsupportedFeatureError& e) {
    std::string reason = e.what();
    result = [=] {
      if (alive.lock()) engine->on_area_unoffered(account_key, area, reason, announce);
    };
  } catch (const LoadDropped&) {
    result = [=] {
      if (alive.lock()) engine->on_area_load_dropped(account_key, area);
    };
  } catch (const std::exception& e) {
    std::string error = e.what();
    result = [=] {
      if (alive.lock()) engine->on_area_load_failed(account_key, area, error, announce);
    };
  } catch (...) {
    result = [=] {
      if (alive.lock()) engine->on_area_load_failed(account_key, area, "Unknown error.", announce);
    };
  }
  ui.post(std::move(result));
}

void TimelineEngine::on_area_loaded(const std::string& account_key, const std::string& area,
                                    std::vector<Record> items, bool announce) {
  // The mark is cleared before the account check, so a load that ends after an account switch does
  // not block the next one.
  end_load(account_key, area);
  const std::string key = current_key(account_key);
  // The account was switched during the load: the items go into its own cache, and the list,
  // status text and startup summary stay untouched.
  if (key != store_.active_account_key()) {
    std::vector<Record>& cached = timeline_cache_for_account(key)[area];
    cached = std::move(items);
    host_.schedule_pending_quote_refreshes(area, cached, key);
    return;
  }
  std::vector<Record>& cached = timeline_cache()[area];
  // The old records are taken out rather than overwritten, so that freeing them can be left to
  // release_later.
  std::vector<Record> replaced = std::exchange(cached, std::move(items));
  host_.check_startup_summary(area, cached);
  host_.schedule_pending_quote_refreshes(area, cached, key);
  // The area may have changed since the load began, and then only the cache is updated. Pending
  // quotes were scheduled just above, so the fill is told not to ask again.
  if (area == selected_area())
    show_statuses(area, cached, /*from_cache=*/false, announce, /*quotes_asked=*/true);
  release_later(std::move(replaced));
}

// Freeing thousands of records takes time, so they are handed to another thread to keep the GUI
// responsive.
void TimelineEngine::release_later(std::vector<Record> doomed) {
  if (doomed.empty()) return;
  try {
    // The task's body is empty on purpose: destroying what it captured is the work.
    releases_.push([doomed = std::make_shared<std::vector<Record>>(std::move(doomed))] {});
  } catch (const std::system_error&) {
    // No thread: they go here after all.
  }
}

// A failure is no reason to drop what was loaded before: the cache and the rows stay, and only
// an area that never loaded shows empty.
void TimelineEngine::on_area_load_failed(const std::string& account_key, const std::string& area,
                                         const std::string& error, bool announce) {
  end_load(account_key, area);
  // A failure in an account no longer on view is dropped without a message.
  if (current_key(account_key) != store_.active_account_key()) return;
  const bool selected = area == selected_area();
  if (selected) show_failed_area(area);
  host_.set_status_text("Could not load " + area + ". " + error);
  // An announced load speaks its failure in any case and clears the request, so it is not answered
  // twice. A quiet load speaks only if the user had asked for a refresh.
  if (selected && announce) {
    user_refresh_.reset();
    host_.speak("Could not load " + area);
  } else if (selected) {
    say_refresh_result(area, "Could not load " + area);
  }
}

void TimelineEngine::on_area_load_dropped(const std::string& account_key, const std::string& area) {
  // Clears the loading mark and nothing else: cache, rows and status text stay, and the area can
  // be loaded again.
  end_load(account_key, area);
}

// What the list held stays when it is this area's; rows of another area (a timeline opened
// from a menu while another was on view) give way to this one's cached items.
void TimelineEngine::show_failed_area(const std::string& area) {
  const TimelineCache& cache = timeline_cache();
  auto cached = cache.find(area);
  if (cached != cache.end() && posts_area_ == area) return;
  // While the flag is set, show_statuses skips its item count message, leaving the status text to
  // the failure.
  failure_fill_ = true;
  show_statuses(area, cached == cache.end() ? std::vector<Record>{} : cached->second,
                /*from_cache=*/cached != cache.end(), /*announce=*/false);
  failure_fill_ = false;
}

void TimelineEngine::show_uncached_area(const std::string& area) {
  // Rows that already belong to this area may stay while it loads.
  if (posts_area_ == area) return;
  // The flag keeps this clearing from being reported as an empty timeline, since the real items
  // are still to come.
  waiting_fill_ = true;
  show_statuses(area, std::vector<Record>{}, /*from_cache=*/false, /*announce=*/false);
  waiting_fill_ = false;
}

void TimelineEngine::on_area_unoffered(const std::string& account_key, const std::string& area,
                                       const std::string& reason, bool announce) {
  end_load(account_key, area);
  const std::string key = current_key(account_key);
  // Kept under the account's present key, so later loads of this area stop at the stored reason.
  unoffered_[key][area] = reason;
  if (key != store_.active_account_key()) return;
  const bool selected = area == selected_area();
  if (selected) show_failed_area(area);
  host_.set_status_text(reason);
  if (selected && announce) {
    user_refresh_.reset();
    host_.speak(reason);
  } else if (selected) {
    say_refresh_result(area, reason);
  }
}

void TimelineEngine::preload_core_timelines() {
  if (!host_.timeline_loader() || store_.active_is_bluesky()) return;
  const std::string selected = selected_area();
  TimelineCache& cache = timeline_cache();
  for (const auto& area : PRELOAD_TIMELINES) {
    // The selected area is left to load_current_area, and a cached one needs no preload.
    if (area == selected || cache.count(area)) continue;
    refresh_area_in_background(area, false);
  }
}

// Runs the loader on the calling thread and returns the items without caching or showing them. A
// refusal is remembered as in the background load, while other exceptions reach the caller.
std::vector<Json> TimelineEngine::load_timeline_items_sync(const std::string& area) {
  TimelineLoader loader = host_.timeline_loader();
  if (!loader) return {};
  if (is_base_timeline(area)) {
    if (unoffered_reason(area)) return {};
    try {
      return loader(area, store_.platform_timeline_load_limit());
    } catch (const UnsupportedFeatureError& e) {
      unoffered_[store_.active_account_key()][area] = e.what();
      return {};
    }
  }
  if (host_.dynamic_timeline_config(area)) return host_.load_dynamic_items_sync(area);
  return {};
}

void TimelineEngine::show_statuses(const std::string& area, const std::vector<Json>& items,
                                   bool from_cache, bool announce) {
  show_statuses(area, make_records(items), from_cache, announce);
}

void TimelineEngine::show_statuses(const std::string& area, const std::vector<Record>& items,
                                   bool from_cache, bool announce, bool quotes_asked) {
  if (area == store_.current_area()) host_.update_window_title();
  // The old rows are taken out before the fill and released only after the list has been given its
  // new ones.
  std::vector<Record> previous = current_statuses_.take();
  current_column_ = 0;
  const bool reverse = store_.reverse_timelines();
  SeenRows seen(items.size());
  current_statuses_.reserve(items.size());
  const bool filtering = host_.filters_items(area);
  auto take = [&](const Record& item) {
    Record row = row_record(item);
    // Filtering comes before the duplicate check, so a hidden row does not use up its id and
    // suppress a later one that would be shown.
    if (filtering && host_.is_item_filtered(*row, area)) return;
    if (!seen.first(row)) return;
    current_statuses_.push_back(std::move(row));
  };
  // Duplicates are dropped in display order. If items 2 and 7 share a key, item 2 stays in normal
  // order and item 7 in reversed order.
  if (reverse)
    std::for_each(items.rbegin(), items.rend(), take);
  else
    std::for_each(items.begin(), items.end(), take);

  // The rows are the loaded items' own posts: a load has asked for them already.
  if (!quotes_asked) host_.schedule_pending_quote_refreshes(area, current_statuses_.records(), {});
  // The rows must be complete by now, because the list receives their count and later asks for
  // texts by index.
  populate_posts_control();
  posts_area_ = area;
  release_later(std::move(previous));
  if (!current_statuses_.empty()) restore_timeline_position();
  if (waiting_fill_) return;
  // An empty list shown after a failure is remembered, so a later load that is also empty does not
  // announce it again.
  if (failure_fill_) {
    if (area == selected_area()) {
      last_shown_area_ = area;
      last_shown_empty_ = current_statuses_.empty();
    }
    return;
  }
  // Gives texts such as "Home refreshed. 40 items." The count is that of the rows left after
  // filtering and duplicate removal.
  const char* source = from_cache ? "from cache" : announce ? "loaded" : "refreshed";
  const std::string status =
      area + " " + source + ". " + std::to_string(current_statuses_.size()) + " items.";
  host_.set_status_text(status);
  // A fill from the cache does not use up the user's refresh request, so the load that follows can
  // still answer it.
  const bool said = !from_cache && say_refresh_result(area, status);
  if (area != selected_area()) return;
  // An empty list gives the screen reader nothing to read; it is said once when it comes into
  // view.
  const bool empty = current_statuses_.empty();
  // Moving to an empty area or losing the last row counts as new; refreshing an area that was
  // already empty does not. If the refresh result was just spoken, the message is left out.
  const bool newly_empty = empty && (area != last_shown_area_ || !last_shown_empty_);
  last_shown_area_ = area;
  last_shown_empty_ = empty;
  if (newly_empty && !said) host_.speak(area + " is empty.");
}

// The rows' texts are rendered as the list asks for them: a fill costs the rows that show.
void TimelineEngine::populate_posts_control() {
  posts_list_.fill_posts(posts_control_name(), current_statuses_.size(), post_row_texts());
}

// The new rows must already stand in current_statuses_, since the list's callback looks texts up
// there by index.
void TimelineEngine::insert_visible_post_rows(std::size_t index, std::size_t count) {
  if (count == 0) return;
  posts_list_.insert_posts(index, count, post_row_texts());
}

PostRowTexts TimelineEngine::post_row_texts() {
  // The list may outlive the engine by a moment as the window closes.
  return [alive = std::weak_ptr<bool>(alive_), this](std::size_t row) {
    // The list may ask with an index from before the rows changed; it then gets an empty text
    // instead of a read past the end.
    if (alive.expired() || row >= current_statuses_.size()) return std::string();
    return host_.row_text(current_statuses_[row]);
  };
}

std::size_t TimelineEngine::posts_count() const { return posts_list_.post_row_count(); }

// Gives -1 when nothing is selected or the selected row lies beyond the list's rows.
int TimelineEngine::actual_selected_post_index() const {
  const auto selected = posts_list_.selected_post_row();
  const int row = selected ? static_cast<int>(*selected) : -1;
  return row >= 0 && static_cast<std::size_t>(row) < posts_count() ? row : -1;
}

// Falls back to row 0 when nothing is selected, and gives -1 only for an empty list. Code that
// saves a position uses actual_selected_post_index, so this assumed row is not stored as the
// user's choice.
int TimelineEngine::selected_post_index() const {
  int row = actual_selected_post_index();
  if (row >= 0) return row;
  return posts_count() > 0 ? 0 : -1;
}

std::string TimelineEngine::posts_control_name() {
  // Rows of two kinds are Posts whatever the others are.
  const std::string_view kind = current_statuses_.sole_result_type();
  // What the rows are goes before what the timeline's configuration says.
  if (kind == "user") return "Users";
  if (kind == "hashtag") return "Hashtags";
  if (const Json* config = host_.dynamic_timeline_config(store_.current_area())) {
    std::string label = text_field(*config, "label");
    // Only these three labels are accepted as the list's name; another label falls through to the
    // kind.
    if (label == "Posts" || label == "Users" || label == "Hashtags") return label;
    if (text_field(*config, "kind") == "search") return "Search results";
  }
  return "Posts";
}

void TimelineEngine::update_posts_control_name() {
  posts_list_.set_posts_name(posts_control_name());
}

void TimelineEngine::remember_current_position() {
  int row = actual_selected_post_index();
  if (row < 0 || static_cast<std::size_t>(row) >= current_statuses_.size()) return;
  // The position is kept as an id, not as an index, so it still finds its post after new rows
  // arrive above it.
  std::string id = display_item_id(current_statuses_[static_cast<std::size_t>(row)]);
  if (id.empty() || store_.current_area().empty()) return;
  store_.timeline_positions()[store_.current_area()] = id;
  store_.save_position_soon();
}

// Looks for the row with the saved id and selects it without taking the focus.
void TimelineEngine::restore_timeline_position() {
  if (current_statuses_.empty()) return;
  const std::string target = text_field(store_.timeline_positions(), store_.current_area());
  int chosen = -1;
  if (!target.empty()) {
    RowFacts scratch;
    for (std::size_t i = 0; i < current_statuses_.size(); ++i) {
      if (row_facts(current_statuses_.record(i), scratch).shown_id == target) {
        chosen = static_cast<int>(i);
        break;
      }
    }
  }
  // Without a saved id, or when its row is gone, the newest end is chosen: of 10 rows, row 9 in a
  // reversed timeline and row 0 otherwise.
  if (chosen < 0)
    chosen = store_.reverse_timelines() ? static_cast<int>(current_statuses_.size()) - 1 : 0;
  select_post_row(chosen, /*focus=*/false);
}

std::string TimelineEngine::row_text(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= current_statuses_.size()) return {};
  return host_.row_text(current_statuses_[static_cast<std::size_t>(index)]);
}

void TimelineEngine::select_post_row(int index, bool focus, bool speak) {
  // The index is checked against the list's own row count, so the list must be filled before a row
  // is selected.
  if (index < 0 || static_cast<std::size_t>(index) >= posts_count()) return;
  posts_list_.select_post_row(static_cast<std::size_t>(index), focus);
  // Selecting from code saves the position too, including the row that restore_timeline_position
  // falls back to.
  remember_current_position();
  if (speak) {
    std::string text = row_text(index);
    host_.set_status_text(text);
    host_.speak(text);
  }
}

}  // namespace ferrow
