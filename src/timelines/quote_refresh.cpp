/*
 * Runs a chain of delayed fetches for a post whose quote is still pending and puts the fetched
 * post into the caches and the shown rows. A chain goes from schedule_pending_quote_refreshes to a
 * timer, then to a worker, and back to the GUI thread, where the result either starts the next
 * timer or ends the chain. The set of triples marks the chains under way, so a post already being
 * followed is not scheduled twice for the same account and area. Ending a chain has to remove its
 * triple, or that post could not be scheduled there again.
 */
#include "timelines/quote_refresh.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "base/workers.hpp"
#include "render/post_text.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

namespace {

bool has_id(const Json& record, const std::string& id) {
  return record.is_object() && id_field(record, "id") == id;
}

// The post a row or cached item displays: a pair's or notification's status, a boost's post.
const Json& display_status_from_item(const Json& item) {
  const Json& status = member(item, "status");
  const Json& shown = status.is_object() ? status : item;
  const Json& reblog = member(shown, "reblog");
  return reblog.is_object() ? reblog : shown;
}

// Where the post `id` sits in an item; the first match wins.
enum class Slot { none, reblog, item, status_reblog, status };

// Looks at the boosted post before its wrapper on both levels, the item and its status. Callers
// also use it as a cheap test, so that only items holding the post are copied.
Slot find_slot(const Json& item, const std::string& id) {
  if (!item.is_object() || id.empty()) return Slot::none;
  if (has_id(member(item, "reblog"), id)) return Slot::reblog;
  if (has_id(item, id)) return Slot::item;
  const Json& status = member(item, "status");
  if (!status.is_object()) return Slot::none;
  if (has_id(member(status, "reblog"), id)) return Slot::status_reblog;
  if (has_id(status, id)) return Slot::status;
  return Slot::none;
}

}  // namespace

bool replace_status_in_item(Json& item, const std::string& id, const Json& fetched) {
  // Only the matching slot is overwritten, so a boost or notification keeps its own fields around
  // the new post. In the item case the whole item becomes the fetched post.
  switch (find_slot(item, id)) {
    case Slot::none:
      return false;
    case Slot::reblog:
      item["reblog"] = fetched;
      break;
    case Slot::item:
      item = fetched;
      break;
    case Slot::status_reblog:
      item["status"]["reblog"] = fetched;
      break;
    case Slot::status:
      item["status"] = fetched;
      break;
  }
  return true;
}

QuoteRefresh::QuoteRefresh(QuoteRefreshHost& host, TimelineEngine& engine, SettingsStore& store,
                           UiServices& ui)
    : host_(host), engine_(engine), store_(store), ui_(ui) {}

QuoteRefresh::~QuoteRefresh() {
  // Results that workers have already posted find the weak reference expired and return. The
  // timers capture a plain this, so they have to be cancelled as well.
  alive_.reset();
  for (UiServices::TimerId timer : timers_) ui_.cancel_timer(timer);
}

void QuoteRefresh::schedule_pending_quote_refreshes(const std::string& area,
                                                    const std::vector<Record>& items,
                                                    const std::string& key) {
  const std::string account_key = key.empty() ? store_.active_account_key() : key;
  const Account* account = store_.account_by_key(account_key);
  if (!account || account->is_bluesky()) return;
  for (const Record& item : items) {
    if (!item || !may_have_pending_quote(item)) continue;
    // The id followed is that of the displayed post, not of the boost or notification around it.
    const Json& post = display_status_from_item(*item);
    if (!quote_is_pending(post)) continue;
    std::string id = id_field(post, "id");
    if (id.empty()) continue;
    Triple triple{account_key, area, std::move(id)};
    // A failed insert means that a chain for this post is under way, so no second timer is
    // started.
    if (!pending_quote_refreshes_.insert(triple).second) continue;
    start_attempt_timer(triple, 0);
  }
}

// The attempt is an index into the delay table and must be below its size. Attempts 0, 1 and 2
// wait 10, 15 and 30 seconds, each counted from the end of the step before.
void QuoteRefresh::start_attempt_timer(const Triple& triple, std::size_t attempt) {
  // The timer's id is known only once call_later returns, after the callback was built. The shared
  // cell lets the callback read it later and remove itself from timers_.
  auto id = std::make_shared<UiServices::TimerId>(0);
  *id = ui_.call_later(std::chrono::milliseconds(PENDING_QUOTE_REFRESH_DELAYS_MS[attempt]),
                       [this, triple, attempt, id] {
                         timers_.erase(*id);
                         const auto& [key, area, post_id] = triple;
                         refresh_pending_quote_status(key, area, post_id, attempt);
                       });
  timers_.insert(*id);
}

void QuoteRefresh::refresh_pending_quote_status(const std::string& key, const std::string& area,
                                                const std::string& id, std::size_t attempt) {
  // The account is looked up again because it may have gone during the wait. Without an account or
  // a fetcher the chain ends here, which frees its triple.
  const Account* account = store_.account_by_key(key);
  StatusFetcher fetch =
      account && !account->is_bluesky() ? host_.quote_status_fetcher(*account) : StatusFetcher{};
  if (!fetch) {
    finish_pending_quote_refresh(key, area, id);
    return;
  }
  // The worker carries copies of the triple and the fetcher and passes self along without using
  // it. The UI services are held by reference and must outlive the worker.
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, self = this,
                fetch = std::move(fetch), triple = Triple{key, area, id}, attempt]() mutable {
    pending_quote_status_worker(alive, ui, self, std::move(fetch), std::move(triple), attempt);
  });
}

void QuoteRefresh::pending_quote_status_worker(std::weak_ptr<bool> alive, UiServices& ui,
                                               QuoteRefresh* self, StatusFetcher fetch,
                                               Triple triple, std::size_t attempt) {
  std::optional<Json> fetched;
  try {
    Json post = fetch(std::get<2>(triple));
    // An answer that is not an object leaves the result empty and ends the chain, as an exception
    // does. The texts are prepared here to keep that work off the GUI thread.
    if (post.is_object()) {
      prepare_post_texts(post);
      fetched = std::move(post);
    }
  } catch (...) {
    // A failed fetch ends the chain quietly.
  }
  ui.post([alive, self, triple = std::move(triple), fetched = std::move(fetched), attempt] {
    // The check belongs inside the posted function: self may be destroyed between the end of the
    // fetch and this call.
    if (!alive.lock()) return;
    const auto& [key, area, id] = triple;
    if (fetched)
      self->on_pending_quote_status_refreshed(key, area, id, *fetched, attempt);
    else
      self->finish_pending_quote_refresh(key, area, id);
  });
}

void QuoteRefresh::on_pending_quote_status_refreshed(const std::string& key,
                                                     const std::string& area, const std::string& id,
                                                     const Json& fetched, std::size_t attempt) {
  // The same post in the account's other timelines is the same post: every cache holding it
  // takes the fetched one, not only the area this chain was started for.
  bool shown_changed = false;
  // For an account that is not active the selected area stays empty, so its caches are updated but
  // no shown row is touched.
  const bool active = key == store_.active_account_key();
  const std::string selected = active ? engine_.selected_area() : std::string();
  std::vector<std::string> areas;
  for (const auto& [name, items] : engine_.timeline_cache_for_account(key)) areas.push_back(name);
  for (const std::string& name : areas)
    if (replace_status_in_cache(key, name, id, fetched) && name == selected) shown_changed = true;
  if (shown_changed) rerender_rows(id, fetched);
  // Attempts 0 and 1 may lead to another one; after attempt 2 the chain ends even if the quote is
  // still pending.
  if (quote_is_pending(fetched) && attempt + 1 < PENDING_QUOTE_REFRESH_DELAYS_MS.size())
    start_attempt_timer(Triple{key, area, id}, attempt + 1);
  else
    finish_pending_quote_refresh(key, area, id);
}

void QuoteRefresh::rerender_rows(const std::string& id, const Json& fetched) {
  // Only the rows showing the post change; the rest, the filtering and the status bar stay as
  // the user left them: nothing was asked for.
  RowList rows;
  // The new list takes over untouched records as they are and keeps the count and order of rows,
  // which is what makes the old row index valid afterwards.
  rows.reserve(engine_.current_statuses().size());
  bool changed = false;
  for (const Record& row : engine_.current_statuses().records()) {
    if (!row || find_slot(*row, id) == Slot::none) {
      rows.push_back(row);
      continue;
    }
    // The record may also be held by a cache, so the change is made on a copy.
    Json copy = *row;
    replace_status_in_item(copy, id, fetched);
    rows.push_back(prepared_row(std::move(copy)));
    changed = true;
  }
  if (!changed) return;
  // The index is read before the refill, which may disturb the list's selection, and is set again
  // afterwards without moving the focus.
  const int row = engine_.selected_post_index();
  engine_.current_statuses() = std::move(rows);
  engine_.populate_posts_control();
  if (row >= 0) engine_.select_post_row(row, /*focus=*/false);
}

void QuoteRefresh::finish_pending_quote_refresh(const std::string& key, const std::string& area,
                                                const std::string& id) {
  // From here on the same post can be scheduled again, for example by the next load that still
  // finds its quote pending.
  pending_quote_refreshes_.erase(Triple{key, area, id});
}

bool QuoteRefresh::replace_status_in_cache(const std::string& key, const std::string& area,
                                           const std::string& id, const Json& fetched) {
  TimelineCache& cache = engine_.timeline_cache_for_account(key);
  // A lookup with find adds no empty entry for an unknown area; the engine would take such an
  // entry for a loaded timeline.
  auto found = cache.find(area);
  if (found == cache.end()) return false;
  bool changed = false;
  for (Record& item : found->second) {
    if (!item) continue;
    if (find_slot(*item, id) == Slot::none) continue;
    // Records are shared with the rows and never changed: a changed item is a new record.
    Json copy = *item;
    replace_status_in_item(copy, id, fetched);
    item = prepared_record(std::move(copy));
    changed = true;
  }
  return changed;
}

void QuoteRefresh::forget_account(const std::string& key) {
  // Only the marks are removed. Timers and workers of the account are not cancelled, and their
  // later erase of a missing triple does nothing.
  std::erase_if(pending_quote_refreshes_,
                [&](const Triple& triple) { return std::get<0>(triple) == key; });
}

}  // namespace ferrow
