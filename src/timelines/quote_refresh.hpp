#pragma once
// Mastodon posts that quote a post the server has not resolved yet (the quote is "pending") are
// fetched again after 10 s, then 15 s and 30 s more; a fetched post replaces the old one in the
// account's caches, and the shown rows that display it are drawn again without moving the
// selection or the focus, and without a word in the status bar.
// Timers and replacement run on the GUI thread; only the fetch runs on a worker.

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "model/settings_store.hpp"
#include "timelines/areas.hpp"

namespace ferrow {

class TimelineEngine;

inline constexpr std::array<int, 3> PENDING_QUOTE_REFRESH_DELAYS_MS = {10000, 15000, 30000};

// Fetches one post by id; runs on a worker thread, so it owns what it uses.
using StatusFetcher = std::function<Json(const std::string& id)>;

class QuoteRefreshHost {
 public:
  virtual ~QuoteRefreshHost() = default;
  // A fetcher with a fresh client of the Mastodon account `account`; empty when there is none.
  virtual StatusFetcher quote_status_fetcher(const Account& account) = 0;
};

// Replaces the post `id` inside one cached item by `fetched`; first match wins: the item's
// boosted post, the item itself, its status's boosted post, its status. False when nothing
// matched (or the item is not an object).
bool replace_status_in_item(Json& item, const std::string& id, const Json& fetched);

class QuoteRefresh {
 public:
  using Triple = std::tuple<std::string, std::string, std::string>;  // account key, area, post id

  QuoteRefresh(QuoteRefreshHost& host, TimelineEngine& engine, SettingsStore& store,
               UiServices& ui);
  ~QuoteRefresh();
  QuoteRefresh(const QuoteRefresh&) = delete;
  QuoteRefresh& operator=(const QuoteRefresh&) = delete;

  // Starts one chain per pending post of `items` shown in `area` (an empty key: the active
  // account); only for Mastodon accounts.
  void schedule_pending_quote_refreshes(const std::string& area, const std::vector<Record>& items,
                                        const std::string& key = {});
  void refresh_pending_quote_status(const std::string& key, const std::string& area,
                                    const std::string& id, std::size_t attempt);
  void on_pending_quote_status_refreshed(const std::string& key, const std::string& area,
                                         const std::string& id, const Json& fetched,
                                         std::size_t attempt);
  void finish_pending_quote_refresh(const std::string& key, const std::string& area,
                                    const std::string& id);
  // Replaces the post in every item of the account's cache of `area`; true when anything changed.
  bool replace_status_in_cache(const std::string& key, const std::string& area,
                               const std::string& id, const Json& fetched);
  // The account became active again: its chains may be started anew by the next load, while
  // chains under way run to their end.
  void forget_account(const std::string& key);

  const std::set<Triple>& pending_quote_refreshes() const { return pending_quote_refreshes_; }

 private:
  void start_attempt_timer(const Triple& triple, std::size_t attempt);
  // The shown rows that display the post `id` take `fetched` and are drawn again; the selection
  // stays on its row and the focus where it is.
  void rerender_rows(const std::string& id, const Json& fetched);
  static void pending_quote_status_worker(std::weak_ptr<bool> alive, UiServices& ui,
                                          QuoteRefresh* self, StatusFetcher fetch, Triple triple,
                                          std::size_t attempt);

  QuoteRefreshHost& host_;
  TimelineEngine& engine_;
  SettingsStore& store_;
  UiServices& ui_;
  std::set<Triple> pending_quote_refreshes_;
  std::set<UiServices::TimerId> timers_;
  // Workers hold a weak reference: a fetch that ends after the refresher is gone is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
