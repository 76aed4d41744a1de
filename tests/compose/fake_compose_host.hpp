#pragma once
// What the compose and action hosts of the tests share: the scripted client, the active account
// (me@home.social, id 42), and the host's output logged as "status TEXT", "speak TEXT", "error
// TEXT", "sound EVENT". `Hosts` are the host interfaces the test's host implements.

#include <memory>
#include <string>
#include <vector>

#include "model/account.hpp"
#include "net/client.hpp"

namespace ferrow::testing {

template <typename Client, typename... Hosts>
struct LoggingHost : Hosts... {
  std::shared_ptr<SocialClient> client() const override { return fake; }
  const Account* active_account() override { return &account; }
  void set_status_text(const std::string& text) override { log.push_back("status " + text); }
  void speak(const std::string& text) override { log.push_back("speak " + text); }
  void show_error(const std::string& text) override { log.push_back("error " + text); }
  void play_sound_event(const std::string& event) override { log.push_back("sound " + event); }

  std::shared_ptr<Client> fake = std::make_shared<Client>();
  Account account{"https://home.social", "", "", "", "me@home.social", "42"};
  std::vector<std::string> log;
};

}  // namespace ferrow::testing
