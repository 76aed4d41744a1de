#include "timelines/live_updates.hpp"

#include <set>

#include "base/utf8.hpp"
#include "model/records.hpp"

namespace ferrow {

namespace {

// startup_item_id(item) == id without copying the id out, as ids from servers are text: a burst
// compares every arrival with every cached item.
bool has_startup_id(const Json& item, const std::string& id) {
  const Json& own = member(item, "id");
  if (own.is_string() && !own.get_ref<const std::string&>().empty())
    return own.get_ref<const std::string&>() == id;
  return startup_item_id(item) == id;
}

}  // namespace

struct LiveUpdates::Drain {
  std::string selected_area;
  // Only the spoken few are worded; the rest are counted.
  std::vector<std::string> announcements;
  std::size_t announcement_count = 0;
  template <class Words>
  void announce(Words words) {
    if (announcements.size() < SPOKEN_ANNOUNCEMENT_LIMIT) announcements.push_back(words());
    ++announcement_count;
  }
  std::vector<Record> rows;  // to insert, in arrival order
  std::string notice;        // paused or resumed, the last one wins
  bool stream_error = false;
  bool save = false;
};

LiveUpdates::LiveUpdates(LiveUpdatesHost& host, TimelineEngine& engine, PostsList& posts,
                         SettingsStore& store, std::shared_ptr<StreamEventQueue> queue)
    : host_(host), engine_(engine), posts_(posts), store_(store), queue_(std::move(queue)) {
  if (!queue_) queue_ = std::make_shared<StreamEventQueue>();
}

// Workers outlive this object only until they next look at the signal.
LiveUpdates::~LiveUpdates() { stop_->set(); }

void LiveUpdates::start_streaming() {
  const std::vector<Account>& accounts = store_.accounts();
  if (accounts.empty()) {
    host_.show_error("Add an account before starting streaming.");
    return;
  }
  if (stop_->is_set()) stop_ = std::make_shared<StopSignal>();
  std::set<std::string> keys;
  for (const Account& account : accounts) keys.insert(account_key(account));
  for (auto entry = threads_.begin(); entry != threads_.end();) {
    if (!entry->second->running() || !keys.count(entry->first))
      entry = threads_.erase(entry);
    else
      ++entry;
  }
  int started = 0;
  for (const Account& account : accounts) {
    const std::string key = account_key(account);
    if (threads_.count(key)) continue;
    std::unique_ptr<LiveWorker> worker = host_.make_live_worker(account, queue_, stop_);
    if (!worker) continue;
    worker->start();
    threads_[key] = std::move(worker);
    ++started;
  }
  if (started == 0) return;
  const std::size_t n = threads_.size();
  host_.set_status_text("Streaming " + std::to_string(n) + " account" + (n == 1 ? "" : "s") + ".");
}

void LiveUpdates::stop_streaming() {
  stop_->set();
  threads_.clear();
  host_.set_status_text("Streaming stopped.");
  host_.speak("Streaming stopped");
}

void LiveUpdates::stop_workers() {
  stop_->set();
  threads_.clear();
}

void LiveUpdates::rename_account_key(const std::string& old_key, const std::string& new_key) {
  if (old_key == new_key) return;
  for (auto& [from, to] : renamed_keys_)
    if (to == old_key) to = new_key;
  renamed_keys_[old_key] = new_key;
  if (auto worker = threads_.find(old_key); worker != threads_.end()) {
    if (!threads_.count(new_key)) threads_[new_key] = std::move(worker->second);
    threads_.erase(worker);
  }
}

void LiveUpdates::stop_streaming_for_account(const std::string& key) {
  if (!threads_.count(key)) return;
  stop_->set();
  threads_.clear();
}

bool LiveUpdates::add_item_to_cache(const std::string& area, const Record& item,
                                    const std::string& key) {
  TimelineCache& cache = key.empty() || key == store_.active_account_key()
                             ? engine_.timeline_cache()
                             : engine_.timeline_cache_for_account(key);
  std::vector<Record>& items = cache[area];
  const std::string id = startup_item_id(*item);
  if (!id.empty()) {
    for (const Record& present : items)
      if (has_startup_id(*present, id)) return false;
  }
  items.insert(items.begin(), item);
  if (items.size() > LIVE_CACHE_LIMIT) items.resize(LIVE_CACHE_LIMIT);
  return true;
}

std::string LiveUpdates::account_name_for(const std::string& key) const {
  for (const Account& account : store_.accounts())
    if (account_key(account) == key) return account_label(account);
  return key;
}

void LiveUpdates::process_stream_events() {
  std::vector<Json> events = queue_->take_all();
  if (events.empty()) return;
  const std::string active_key = store_.active_account_key();
  std::set<std::string> keys;
  for (const Account& account : store_.accounts()) keys.insert(account_key(account));
  Drain drain;
  drain.selected_area = engine_.selected_area();
  for (Json& event : events) {
    std::string key = text_field(event, "account_key");
    if (key.empty()) key = active_key;
    if (auto renamed = renamed_keys_.find(key); renamed != renamed_keys_.end())
      key = renamed->second;
    if (!key.empty() && !keys.count(key)) continue;  // the account was deleted meanwhile
    const bool active = key == active_key;
    const std::string name = text_field(event, "event");
    Json data = event.is_object() && event.contains("data") ? std::move(event["data"]) : Json();
    if (name == "stream_error") {
      drain.stream_error = true;
    } else if (name == "stream_paused") {
      drain.notice = "Live updates for " + account_name_for(key) +
                     " paused. The server keeps refusing; trying again every few minutes.";
    } else if (name == "stream_resumed") {
      drain.notice = "Live updates for " + account_name_for(key) + " resumed.";
    } else if (!data.is_object()) {
      continue;
    } else if (name == "update") {
      handle_update(drain, key, active, std::move(data));
    } else if (name == "notification") {
      handle_notification(drain, key, active, std::move(data));
    } else if (name == "message") {
      handle_message(drain, key, active, std::move(data));
    }
  }
  insert_rows(drain.rows);
  if (drain.save) store_.save_settings();
  if (!drain.announcements.empty()) {
    const std::size_t n = drain.announcement_count;
    host_.set_status_text(std::to_string(n) + " new social update" + (n == 1 ? "" : "s") + ".");
    for (const std::string& words : drain.announcements) host_.speak(words);
  } else if (!drain.notice.empty()) {
    host_.set_status_text(drain.notice);
  } else if (drain.stream_error) {
    host_.set_status_text("Streaming connection will retry.");
  }
}

void LiveUpdates::handle_update(Drain& drain, const std::string& key, bool active, Json data) {
  Record status = std::make_shared<const Json>(std::move(data));
  const bool added = add_item_to_cache("Home", status, key);
  if (!added || host_.is_live_item_filtered(*status, "Home", key)) return;
  host_.play_timeline_sound("home", "Home", key);
  if (store_.should_speak_timeline("Home", key))
    drain.announce([&] { return host_.stream_announcement("home post", *status, key); });
  if (active && drain.selected_area == "Home") drain.rows.push_back(status);
}

void LiveUpdates::handle_notification(Drain& drain, const std::string& key, bool active,
                                      Json data) {
  Record notification = std::make_shared<const Json>(std::move(data));
  const Json& record = *notification;
  const std::string type = text_field(record, "type");
  const Json& status = member(record, "status");
  Record pair = row_record(notification);
  if ((type == "reply" || type == "mention") && status.is_object()) {
    const bool direct = utf8::ascii_lower(text_field(status, "visibility")) == "direct";
    const bool added = add_item_to_cache("Mentions", notification, key);
    const bool shown = added && !host_.is_live_item_filtered(*pair, "Mentions", key);
    Record message;
    bool message_shown = false;
    if (direct) {
      message = std::make_shared<const Json>(status);
      message_shown = add_item_to_cache("Messages", message, key) &&
                      !host_.is_live_item_filtered(*message, "Messages", key);
    }
    if (direct) {
      // A direct message is announced once, as a message, never with the mention sound.
      if (message_shown) {
        host_.play_timeline_sound("messages", "Messages", key);
        if (store_.should_speak_timeline("Messages", key))
          drain.announce([&] { return host_.stream_announcement("direct message", status, key); });
      }
    } else if (shown) {
      host_.play_timeline_sound("mentions", "Mentions", key);
      if (store_.should_speak_timeline("Mentions", key))
        drain.announce([&] { return host_.stream_announcement("mention", status, key); });
    }
    std::string id = id_field(record, "id");
    if (id.empty()) id = id_field(status, "id");
    store_.last_seen_startup_items(key)["Mentions"] = id;
    if (active && drain.selected_area == "Mentions" && shown) drain.rows.push_back(pair);
    if (active && drain.selected_area == "Messages" && message_shown) drain.rows.push_back(message);
    drain.save = true;
    return;
  }
  const bool shown = add_item_to_cache("Notifications", notification, key) &&
                     !host_.is_live_item_filtered(*pair, "Notifications", key);
  if (shown) {
    host_.play_timeline_sound("notification", "Notifications", key);
    if (store_.should_speak_timeline("Notifications", key))
      drain.announce([&] { return host_.notification_announcement(record, key); });
  }
  store_.last_seen_startup_items(key)["Notifications"] = id_field(record, "id");
  if (active && drain.selected_area == "Notifications" && shown) drain.rows.push_back(pair);
  drain.save = true;
}

void LiveUpdates::handle_message(Drain& drain, const std::string& key, bool active, Json data) {
  Record message = std::make_shared<const Json>(std::move(data));
  if (!add_item_to_cache("Messages", message, key) ||
      host_.is_live_item_filtered(*message, "Messages", key))
    return;
  host_.play_timeline_sound("messages", "Messages", key);
  if (store_.should_speak_timeline("Messages", key))
    drain.announce([&] { return host_.stream_announcement("direct message", *message, key); });
  if (active && drain.selected_area == "Messages") drain.rows.push_back(message);
}

// A burst becomes one insertion into the list, its rows rendered once: inserting them one by
// one would redraw and re-announce the list for each.
void LiveUpdates::insert_rows(const std::vector<Record>& rows) {
  if (rows.empty()) return;
  RowList fresh;
  fresh.reserve(rows.size());
  const bool reverse = store_.reverse_timelines();
  if (reverse)
    for (const Record& row : rows) fresh.push_back(row);
  else
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) fresh.push_back(*row);
  RowList& current = engine_.current_statuses();
  const std::size_t at = reverse ? current.size() : 0;
  RowList merged;
  merged.reserve(current.size() + fresh.size());
  if (reverse) {
    for (const Record& row : current.records()) merged.push_back(row);
    for (const Record& row : fresh.records()) merged.push_back(row);
  } else {
    for (const Record& row : fresh.records()) merged.push_back(row);
    for (const Record& row : current.records()) merged.push_back(row);
  }
  current = std::move(merged);
  engine_.insert_visible_post_rows(at, fresh.size());
}

}  // namespace ferrow
