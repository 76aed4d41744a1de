#pragma once
// The local AT Protocol network the peer checks run against (started by start.sh), and fresh
// accounts on it.

#include <memory>
#include <string>
#include <vector>

#include "net/bluesky_client.hpp"

namespace ferrow::testing {

struct PeerNetwork {
  std::string pds;
  std::string control;
  std::string chat_did;
};

// The network named by $FERROW_BLUESKY_PEER (the ready file start.sh writes); throws without it.
const PeerNetwork& peer_network();

// Waits until the AppView has indexed every write so far.
void wait_for_indexing();

// Handles and search words must not repeat on one network, which outlives a test program under
// ctest --repeat and a test under --gtest_repeat: the whole process id and a per-process count.
std::string unique_name(const std::string& stem);

struct PeerUser {
  std::string handle;
  std::string did;
  Account account;  // as signed in
  std::shared_ptr<BlueskyClient> client;
  std::vector<Account> saved;  // what the session callback was given
};

// A new account on the network, signed in (with the handle padded by blanks, as typed), once
// the AppView knows it: posting answers with the author's profile from the AppView.
std::unique_ptr<PeerUser> new_peer_user(const std::string& stem);

}  // namespace ferrow::testing
