// The window opens before the keyring answers: the accounts' secrets are read on a worker, the
// first load and the live updates wait for them, and a command that needs them waits.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/data_folder.hpp"
#include "app/main_frame.hpp"
#include "compose/fake_posting_client.hpp"
#include "support/frame_fixture.hpp"
#include "support/store_fixture.hpp"

namespace ferrow {
namespace {

using Texts = std::vector<std::string>;

using View = testing::FakeMainView;
using Answers = testing::FakePrompts;
using Heard = testing::FakeFeedback;

class Client : public testing::FakePostingClient {
 public:
  Json timeline(const std::string&, int) override {
    return Json::array({{{"id", "1"},
                         {"content", "<p>hello</p>"},
                         {"created_at", "2024-01-01T00:00:00Z"},
                         {"account", {{"id", "7"}, {"acct", "zoe"}}}}});
  }
};

// A keyring that answers only once the test opens it, as one waiting for its password.
class SlowKeyring final : public platform::SecretStore {
 public:
  explicit SlowKeyring(std::unique_ptr<platform::SecretStore> inner) : inner_(std::move(inner)) {}
  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    asked = true;
    opened_.wait();
    return inner_->load(id, field);
  }
  void store(const std::string& id, const std::string& field, const std::string& value) override {
    inner_->store(id, field, value);
  }
  void remove(const std::string& id, const std::string& field) override {
    inner_->remove(id, field);
  }
  std::string name() const override { return "slow keyring"; }
  void open() { opening_.set_value(); }
  std::atomic<bool> asked = false;

 private:
  std::unique_ptr<platform::SecretStore> inner_;
  std::promise<void> opening_;
  std::shared_future<void> opened_ = opening_.get_future().share();
};

class StartupSecretsTest : public testing::FrameFixture {
 protected:
  StartupSecretsTest() {
    const auto settings = read_data_folder() / "Settings";
    std::filesystem::create_directories(settings);
    auto file = platform::make_file_secret_store(root_ / "secrets.json");
    testing::save_signed_in_accounts(settings / "accounts.json", *file);
  }

  std::unique_ptr<MainFrame> make_frame() {
    auto secrets =
        std::make_unique<SlowKeyring>(platform::make_file_secret_store(root_ / "secrets.json"));
    keyring_ = secrets.get();
    MainFrame::Services frame_services = services();
    frame_services.secrets = std::move(secrets);
    frame_services.secrets_in_background = true;
    frame_services.client_factory = [this](const Account& account) {
      clients_made_.push_back(account.access_token);
      return client_;
    };
    frame_services.live_worker_factory = [this](const Account& account,
                                                std::shared_ptr<StreamEventQueue>,
                                                std::shared_ptr<StopSignal>) {
      streamed_with_.push_back(account.access_token);
      return std::unique_ptr<LiveWorker>();
    };
    return std::make_unique<MainFrame>(std::move(frame_services), view_);
  }

  SlowKeyring* keyring_ = nullptr;
  std::shared_ptr<Client> client_ = std::make_shared<Client>();
  Texts clients_made_, streamed_with_;
};

TEST_F(StartupSecretsTest, TheWindowOpensBeforeTheKeyringAnswersAndTheFirstLoadWaitsForIt) {
  auto frame = make_frame();
  // Everything that needs no secret is there at once.
  EXPECT_EQ(view_.accounts, (Texts{"user1 on m.example", "user2 on m.example"}));
  EXPECT_EQ(view_.timelines.front(), "Home");
  EXPECT_EQ(view_.timeline_row, 0u);
  EXPECT_EQ(view_.statuses, (Texts{"Account loaded: user1", "Loading Home."}));
  // No client with blank secrets, and nothing streams yet.
  loop_.run_pending();
  EXPECT_TRUE(clients_made_.empty());
  EXPECT_TRUE(streamed_with_.empty());
  ASSERT_EQ(workers_.size(), 2u);  // the secrets, then the first load

  std::thread reading([this] { workers_.run_one(); });
  keyring_->open();
  reading.join();
  loop_.run_pending();
  EXPECT_EQ(clients_made_, Texts{"token 1"});
  EXPECT_EQ(streamed_with_, (Texts{"token 1", "token 2"}));
  EXPECT_TRUE(workers_.run_one());  // the first load, with the client the secrets made
  loop_.run_pending();
  EXPECT_EQ(view_.posts.size(), 1u);
  EXPECT_TRUE(prompts_.boxes.empty());
}

TEST_F(StartupSecretsTest, ACommandThatNeedsTheSignInWaitsForItAndSaysWhatItWaitsFor) {
  auto frame = make_frame();
  std::thread reading([this] { workers_.run_one(); });
  while (!keyring_->asked) std::this_thread::yield();
  // The keyring opens while the command already waits for it.
  std::thread unlocking([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(SECRETS_WAIT_MS + 300));
    keyring_->open();
  });
  frame->run_command(CommandId::ID_NEW_POST);
  unlocking.join();
  reading.join();
  EXPECT_TRUE(heard("Waiting for the keyring to give the account sign-ins."));
  EXPECT_TRUE(prompts_.boxes.empty());  // no "add an account first"
  EXPECT_EQ(clients_made_, Texts{"token 1"});
  // The command went on: the compose window opens once the server's limits are read.
  while (workers_.run_one() || loop_.run_pending() > 0) {
  }
  EXPECT_EQ(prompts_.composes, 1);
  EXPECT_EQ(clients_made_, Texts{"token 1"});  // the worker's own hand-over changes nothing
}

}  // namespace
}  // namespace ferrow
