/*
 * Reduces each account to a set of case-folded names and treats two accounts as the same when
 * their sets meet. The difference and the removal of the own account both test accounts against
 * one collected set and keep the rest in input order. Graph reads are shared by key: the first
 * caller fetches on its own thread, and callers arriving meanwhile wait for its result or
 * exception.
 */
#include "timelines/follow_graph.hpp"

#include <exception>
#include <optional>

#include "base/strings.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "compose/posting.hpp"
#include "model/account.hpp"

namespace ferrow {

namespace {

bool shares_key(const Json& account, const std::set<std::string>& keys) {
  for (const std::string& key : follow_graph_account_keys(account))
    if (keys.count(key)) return true;
  return false;
}

}  // namespace

std::set<std::string> follow_graph_account_keys(const Json& account) {
  std::set<std::string> keys;
  for (const char* field : {"id", "acct", "username"}) {
    const std::string value = trim(id_field(account, field));
    if (value.empty()) continue;
    const std::string folded = utf8::fold_case(value);
    const std::string bare = strip_leading_at(folded);
    keys.insert(folded);
    keys.insert(bare);
    keys.insert(bare.substr(0, bare.find('@')));
  }
  if (const std::optional<UrlParts> url = parse_url(text_field(account, "url"))) {
    std::string path = url->path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (!url->host.empty() && !path.empty()) {
      const std::string last =
          utf8::fold_case(strip_leading_at(path.substr(path.find_last_of('/') + 1)));
      if (!last.empty()) {
        keys.insert(last);
        keys.insert(last + "@" + utf8::fold_case(url->host));
      }
    }
  }
  // A lone "@" strips down to nothing, and an empty key would make unrelated accounts match.
  keys.erase("");
  return keys;
}

std::vector<Json> follow_graph_difference(const std::vector<Json>& primary,
                                          const std::vector<Json>& subtract) {
  std::set<std::string> taken;
  for (const Json& account : subtract) taken.merge(follow_graph_account_keys(account));
  std::vector<Json> kept;
  for (const Json& account : primary)
    if (!shares_key(account, taken)) kept.push_back(account);
  return kept;
}

std::set<std::string> own_follow_graph_keys(const std::string& own_id, const Account& active,
                                            const Json& verified) {
  std::set<std::string> keys;
  keys.insert(utf8::fold_case(own_id));
  auto add = [&](const std::string& value) {
    const std::string name = utf8::fold_case(strip_leading_at(trim(value)));
    keys.insert(name);
    keys.insert(name.substr(0, name.find('@')));
  };
  add(active.account_id);
  add(active.display_name);
  for (const char* field : {"id", "acct", "username"}) add(id_field(verified, field));
  keys.erase("");
  return keys;
}

std::vector<Json> exclude_own_account_from_follow_graph(std::vector<Json> accounts,
                                                        const std::set<std::string>& own_keys) {
  std::vector<Json> kept;
  kept.reserve(accounts.size());
  for (Json& account : accounts)
    if (!shares_key(account, own_keys)) kept.push_back(std::move(account));
  return kept;
}

std::vector<Json> FollowGraphReads::read(const std::string& key, const Fetch& fetch) {
  std::shared_future<std::vector<Json>> running;
  std::promise<std::vector<Json>> mine;
  {
    std::lock_guard lock(mutex_);
    auto found = running_.find(key);
    if (found != running_.end())
      running = found->second;
    else
      running_.emplace(key, mine.get_future().share());
  }
  // Waits with the mutex released, since the fetching thread needs it in finish. For the same
  // reason fetch must not read its own key: it would wait for itself.
  if (running.valid()) return running.get();
  auto finish = [&] {
    std::lock_guard lock(mutex_);
    running_.erase(key);
  };
  try {
    std::vector<Json> accounts = fetch();
    // Published before the entry is erased, so a reader finding the entry gets this answer and one
    // arriving after the erase fetches afresh.
    mine.set_value(accounts);
    finish();
    return accounts;
  } catch (...) {
    mine.set_exception(std::current_exception());
    finish();
    throw;
  }
}

}  // namespace ferrow
