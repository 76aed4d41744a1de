/*
 * Reads the ready file of a running network once and hands its addresses to the tests, then signs
 * up and signs in fresh accounts there over HTTP. A new user goes through account creation, login
 * and a wait for indexing, in that order. The parsed addresses and the name counter are shared by
 * the whole process.
 */
#include "peer/peer_network.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/strings.hpp"
#include "net/http.hpp"

namespace ferrow::testing {

const PeerNetwork& peer_network() {
  // If the lambda throws, nothing is kept and the next call tries again.
  static const PeerNetwork found = [] {
    const char* file = std::getenv("FERROW_BLUESKY_PEER");
    if (!file)
      throw std::runtime_error("FERROW_BLUESKY_PEER names no network: run tests/peer/run.sh");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    Json ready = Json::parse(text.str());
    return PeerNetwork{text_field(ready, "pds"), text_field(ready, "control"),
                       text_field(ready, "chat_did")};
  }();
  return found;
}

void wait_for_indexing() { http_json_request(peer_network().control + "/process"); }

std::string unique_name(const std::string& stem) {
  static std::atomic<int> counter{0};
  // The "n" keeps id and count apart: without it, process 12 with count 34 and process 123 with
  // count 4 would both give 1234.
  return stem + std::to_string(getpid()) + "n" + std::to_string(++counter);
}

std::unique_ptr<PeerUser> new_peer_user(const std::string& stem) {
  auto user = std::make_unique<PeerUser>();
  user->handle = unique_name(stem) + ".test";
  const std::string password = "pw-" + user->handle;
  http_json_request(peer_network().pds + "/xrpc/com.atproto.server.createAccount", "POST", "",
                    Json{{"handle", user->handle},
                         {"email", user->handle + "@mail.test"},
                         {"password", password}});
  user->account = BlueskyClient::login(" " + user->handle + " ", password, peer_network().pds);
  user->did = user->account.account_id;
  // The callback holds a raw pointer, which stays valid when the unique_ptr is returned because
  // the PeerUser itself does not move. The client must not renew its session once the PeerUser is
  // gone.
  user->client = std::make_shared<BlueskyClient>(
      user->account, [raw = user.get()](const Account& renewed) { raw->saved.push_back(renewed); },
      BlueskyClientOptions{"", peer_network().chat_did, ""});
  wait_for_indexing();
  return user;
}

}  // namespace ferrow::testing
