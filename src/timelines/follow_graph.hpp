#pragma once
// Who follows whom: the names an account goes by in a follow graph, the differences of two
// graphs, and leaving the own account out of them. Pure functions, apart from the shared record
// of graph reads that run, which any thread may use.

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace ferrow {

struct Account;

// Follow graphs are read and compared up to this many accounts (the first ones in the service's
// order).
inline constexpr int FOLLOW_GRAPH_COMPARE_LIMIT = 2000;

// The names an account goes by (id, handle, bare name, profile address name), case-folded, so a
// service's id, a full address and a local name all meet. Never holds the empty key.
std::set<std::string> follow_graph_account_keys(const Json& account);

// The accounts of `primary`, in its order, none of whose keys belongs to an account of
// `subtract`. Two accounts with one local name on different servers count as the same.
std::vector<Json> follow_graph_difference(const std::vector<Json>& primary,
                                          const std::vector<Json>& subtract);

// The names the own account goes by: `own_id`; the stored account's id and name; and the id,
// acct and username of `verified` (the server's record of the own account, or null).
std::set<std::string> own_follow_graph_keys(const std::string& own_id, const Account& active,
                                            const Json& verified);

// Removes every account that shares a key with `own_keys`.
std::vector<Json> exclude_own_account_from_follow_graph(std::vector<Json> accounts,
                                                        const std::set<std::string>& own_keys);

// The graph reads in flight. A read of a graph that is already being read waits for that read's
// answer instead of making the same requests again.
class FollowGraphReads {
 public:
  using Fetch = std::function<std::vector<Json>()>;

  // Reads the graph named `key` through `fetch`, or waits for the read of it that runs. A
  // failure reaches every reader of that read.
  std::vector<Json> read(const std::string& key, const Fetch& fetch);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_future<std::vector<Json>>> running_;
};

}  // namespace ferrow
