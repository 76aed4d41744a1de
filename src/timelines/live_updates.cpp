#include "timelines/live_updates.hpp"

#include <deque>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/utf8.hpp"
#include "model/records.hpp"

namespace ferrow {

namespace {

// startup_item_id(item) == id without copying the id out, as ids from servers are text.
bool has_startup_id(const Json& item, const std::string& id) {
  const Json& own = member(item, "id");
  if (own.is_string() && !own.get_ref<const std::string&>().empty())
    return own.get_ref<const std::string&>() == id;
  return startup_item_id(item) == id;
}

// What the drain needs of an event beyond its data, made on the producer's thread: the ids the
// caches know it by and the records its rows and the Messages cache hold. The data comes as a
// record made by prepared_record, so the rows carry the facts a delivered row carries and cost
// the GUI thread no more.
void ready_live_event(StreamEvent& event) {
  const Record& data = event.data;
  if (!data->is_object()) return;
  event.id = startup_item_id(*data);
  if (event.name != "notification") {
    event.row = data;
    return;
  }
  event.row = row_record(data);
  const Json& status = member(*data, "status");
  const std::string type = text_field(*data, "type");
  if ((type == "reply" || type == "mention") && status.is_object() &&
      utf8::ascii_lower(text_field(status, "visibility")) == "direct") {
    // The post itself, sharing the delivered notification rather than copying it.
    event.message = prepared_member(data, status);
    event.message_id = startup_item_id(status);
  }
}

}  // namespace

// One event as the drain handles it.
struct LiveUpdates::Arrival {
  const StreamEvent& event;
  const std::string& key;
  bool active;
};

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
  std::vector<Record> dropped;  // cut from the caches, to be freed elsewhere

  // Each (account, area) cache the drain touched, held while the burst goes in: its items with
  // their ids, newest first, so an arrival goes on top and the oldest falls off without moving
  // the rest, and the ids counted, so a burst checks each arrival against them at once instead
  // of against every cached item. The items go back into the cache when the burst is in.
  struct CacheIndex {
    std::vector<Record>* items = nullptr;
    std::deque<std::pair<std::string, Record>> entries;
    std::unordered_map<std::string, std::size_t> ids;
  };
  std::map<std::pair<std::string, std::string>, CacheIndex> caches;
  void put_caches_back();
  // Whatever ends the drain, no cache is left without its items.
  ~Drain() { put_caches_back(); }
  // Read once per account and area.
  std::map<std::pair<std::string, std::string>, bool> speech;
  // The own ids of accounts whose worker did not send one, from the account records.
  std::map<std::string, std::string> own_ids;
};

LiveUpdates::LiveUpdates(LiveUpdatesHost& host, TimelineEngine& engine, SettingsStore& store,
                         std::shared_ptr<StreamEventQueue> queue)
    : host_(host), engine_(engine), store_(store), queue_(std::move(queue)) {
  if (!queue_) queue_ = std::make_shared<StreamEventQueue>();
  queue_->set_ready(ready_live_event, prepared_record);
}

// Workers outlive this object only until they next look at the signal.
LiveUpdates::~LiveUpdates() { stop_->set(); }

int LiveUpdates::start_streaming() {
  const std::vector<Account>& accounts = store_.accounts();
  if (accounts.empty()) {
    host_.show_error("Add an account before starting streaming.");
    return 0;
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
  if (started == 0) return 0;
  const std::size_t n = threads_.size();
  host_.set_status_text("Streaming " + std::to_string(n) + " account" + (n == 1 ? "" : "s") + ".");
  return started;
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
  std::vector<StreamEvent> events = queue_->take_events();
  if (events.empty()) return;
  const std::string active_key = store_.active_account_key();
  std::set<std::string> keys;
  for (const Account& account : store_.accounts()) keys.insert(account_key(account));
  Drain drain;
  drain.selected_area = engine_.selected_area();
  for (StreamEvent& event : events) {
    std::string key = event.account_key.empty() ? active_key : event.account_key;
    if (auto renamed = renamed_keys_.find(key); renamed != renamed_keys_.end())
      key = renamed->second;
    if (!key.empty() && !keys.count(key)) continue;  // the account was deleted meanwhile
    const std::string& name = event.name;
    if (name == "stream_error") {
      drain.stream_error = true;
    } else if (name == "stream_paused") {
      drain.notice = "Live updates for " + account_name_for(key) +
                     " paused. The server keeps refusing; trying again every few minutes.";
    } else if (name == "stream_resumed") {
      drain.notice = "Live updates for " + account_name_for(key) + " resumed.";
    } else if (!event.data->is_object()) {
      continue;
    } else {
      // Pushed before the queue knew this step: readied here instead.
      if (!event.ready) ready_live_event(event);
      const Arrival arrival{event, key, key == active_key};
      if (name == "update")
        handle_update(drain, arrival);
      else if (name == "notification")
        handle_notification(drain, arrival);
      else if (name == "message")
        handle_message(drain, arrival);
    }
  }
  drain.put_caches_back();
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
  // The events, and what fell out of the caches, are freed on the background thread where no
  // row or cache holds them.
  auto doomed = std::make_shared<std::pair<std::vector<StreamEvent>, std::vector<Record>>>(
      std::move(events), std::move(drain.dropped));
  try {
    releases_.push([doomed = std::move(doomed)] {});
  } catch (const std::system_error&) {
    // No thread: they go here after all.
  }
}

bool LiveUpdates::cache_item(Drain& drain, const std::string& area, const Record& item,
                             const std::string& id, const std::string& key) {
  Drain::CacheIndex& index = drain.caches[{key, area}];
  if (!index.items) {
    TimelineCache& cache = key.empty() || key == store_.active_account_key()
                               ? engine_.timeline_cache()
                               : engine_.timeline_cache_for_account(key);
    index.items = &cache[area];
    // Room for a full cache now, so putting the items back never asks for memory.
    index.items->reserve(LIVE_CACHE_LIMIT);
    // Shared, not moved: the cache stays whole until its items go back.
    for (const Record& present : *index.items) {
      std::string known = startup_item_id(*present);
      if (!known.empty()) ++index.ids[known];
      index.entries.emplace_back(std::move(known), present);
    }
  }
  if (!id.empty() && index.ids.count(id)) return false;
  if (!id.empty()) ++index.ids[id];
  index.entries.emplace_front(id, item);
  // What falls off the end is no longer there to be a duplicate of.
  while (index.entries.size() > LIVE_CACHE_LIMIT) {
    auto& [gone, record] = index.entries.back();
    if (!gone.empty()) {
      auto entry = index.ids.find(gone);
      if (entry != index.ids.end() && --entry->second == 0) index.ids.erase(entry);
    }
    drain.dropped.push_back(std::move(record));
    index.entries.pop_back();
  }
  return true;
}

void LiveUpdates::Drain::put_caches_back() {
  for (auto& [where, index] : caches) {
    std::vector<Record>& items = *index.items;
    items.clear();
    for (auto& entry : index.entries) items.push_back(std::move(entry.second));
  }
  caches.clear();
}

bool LiveUpdates::filtered(Drain& drain, const Arrival& arrival, const Json& row,
                           const std::string& area) {
  const std::string* own_id = &arrival.event.own_id;
  if (own_id->empty()) {
    auto known = drain.own_ids.find(arrival.key);
    if (known == drain.own_ids.end()) {
      const Account* account = store_.account_by_key(arrival.key);
      known =
          drain.own_ids.emplace(arrival.key, account ? account->account_id : std::string()).first;
    }
    own_id = &known->second;
  }
  return host_.is_live_item_filtered(row, area, arrival.key, *own_id);
}

bool LiveUpdates::speaks(Drain& drain, const std::string& area, const std::string& key) {
  auto [entry, fresh] = drain.speech.try_emplace({key, area}, false);
  if (fresh) entry->second = store_.should_speak_timeline(area, key);
  return entry->second;
}

void LiveUpdates::handle_update(Drain& drain, const Arrival& arrival) {
  const Record& status = arrival.event.data;
  const std::string& key = arrival.key;
  const bool added = cache_item(drain, "Home", status, arrival.event.id, key);
  if (!added || filtered(drain, arrival, *status, "Home")) return;
  host_.play_timeline_sound("home", "Home", key);
  if (speaks(drain, "Home", key))
    drain.announce([&] { return host_.stream_announcement("home post", *status, key); });
  if (arrival.active && drain.selected_area == "Home") drain.rows.push_back(status);
}

void LiveUpdates::handle_notification(Drain& drain, const Arrival& arrival) {
  const StreamEvent& event = arrival.event;
  const std::string& key = arrival.key;
  const Record& notification = event.data;
  const Json& record = *notification;
  const std::string type = text_field(record, "type");
  const Json& status = member(record, "status");
  const Record& pair = event.row;
  if ((type == "reply" || type == "mention") && status.is_object()) {
    const Record& message = event.message;
    const bool direct = message != nullptr;
    const bool added = cache_item(drain, "Mentions", notification, event.id, key);
    const bool shown = added && !filtered(drain, arrival, *pair, "Mentions");
    const bool message_shown = direct &&
                               cache_item(drain, "Messages", message, event.message_id, key) &&
                               !filtered(drain, arrival, *message, "Messages");
    if (direct) {
      // A direct message is announced once, as a message, never with the mention sound.
      if (message_shown) {
        host_.play_timeline_sound("messages", "Messages", key);
        if (speaks(drain, "Messages", key))
          drain.announce([&] { return host_.stream_announcement("direct message", status, key); });
      }
    } else if (shown) {
      host_.play_timeline_sound("mentions", "Mentions", key);
      if (speaks(drain, "Mentions", key))
        drain.announce([&] { return host_.stream_announcement("mention", status, key); });
    }
    std::string id = id_field(record, "id");
    if (id.empty()) id = id_field(status, "id");
    store_.last_seen_startup_items(key)["Mentions"] = id;
    if (arrival.active && drain.selected_area == "Mentions" && shown) drain.rows.push_back(pair);
    if (arrival.active && drain.selected_area == "Messages" && message_shown)
      drain.rows.push_back(message);
    drain.save = true;
    return;
  }
  const bool shown = cache_item(drain, "Notifications", notification, event.id, key) &&
                     !filtered(drain, arrival, *pair, "Notifications");
  if (shown) {
    host_.play_timeline_sound("notification", "Notifications", key);
    if (speaks(drain, "Notifications", key))
      drain.announce([&] { return host_.notification_announcement(record, key); });
  }
  store_.last_seen_startup_items(key)["Notifications"] = id_field(record, "id");
  if (arrival.active && drain.selected_area == "Notifications" && shown) drain.rows.push_back(pair);
  drain.save = true;
}

void LiveUpdates::handle_message(Drain& drain, const Arrival& arrival) {
  const Record& message = arrival.event.data;
  const std::string& key = arrival.key;
  if (!cache_item(drain, "Messages", message, arrival.event.id, key) ||
      filtered(drain, arrival, *message, "Messages"))
    return;
  host_.play_timeline_sound("messages", "Messages", key);
  if (speaks(drain, "Messages", key))
    drain.announce([&] { return host_.stream_announcement("direct message", *message, key); });
  if (arrival.active && drain.selected_area == "Messages") drain.rows.push_back(message);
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
