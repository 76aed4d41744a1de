// The window opens before the keyring answers: the accounts' secrets are read on a worker, the
// first load and the live updates wait for them, and a command that needs them waits.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "app/data_folder.hpp"
#include "app/main_frame.hpp"
#include "base/files.hpp"
#include "compose/fake_posting_client.hpp"
#include "support/fake_keyring.hpp"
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
  StartupSecretsTest() { store_two_accounts(); }

  void store_two_accounts() {
    const auto settings = read_data_folder() / "Settings";
    std::filesystem::create_directories(settings);
    auto file = platform::make_file_secret_store(root_ / "secrets.json");
    testing::save_signed_in_accounts(settings / "accounts.json", *file);
  }

  // Over `secrets`, or by default over a keyring that answers once the test opens it.
  std::unique_ptr<MainFrame> make_frame(std::unique_ptr<platform::SecretStore> secrets = nullptr) {
    if (!secrets) {
      auto slow =
          std::make_unique<SlowKeyring>(platform::make_file_secret_store(root_ / "secrets.json"));
      keyring_ = slow.get();
      secrets = std::move(slow);
    }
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

const char* const WAITING = "Waiting for the keyring to give the account sign-ins.";

// A locked keyring never freezes the window: a command that needs the sign-ins is answered at
// once and the newest one runs, once, when they arrive.
TEST_F(StartupSecretsTest, ACommandThatNeedsTheSignInIsAnsweredAtOnceAndRunsWhenTheKeyringOpens) {
  auto frame = make_frame();
  Texts ran;
  frame->set_command_observer([&](CommandId id) { ran.push_back(command_info(id).name); });
  // The keyring's worker has not even begun: nothing here may wait for it or read it.
  frame->run_command(CommandId::ID_EXPORT_ALL_TIMELINES);
  frame->run_command(CommandId::ID_QUOTE);
  frame->run_command(CommandId::ID_NEW_POST);
  frame->run_command(CommandId::ID_NEW_POST);
  EXPECT_FALSE(keyring_->asked);
  EXPECT_EQ(std::count(feedback_.spoken.begin(), feedback_.spoken.end(), WAITING), 4);
  EXPECT_EQ(view_.statuses.back(), WAITING);
  EXPECT_TRUE(prompts_.boxes.empty());  // no "add an account first"
  // However long the keyring takes, nothing runs without the sign-ins.
  loop_.advance(std::chrono::minutes(10));
  EXPECT_TRUE(clients_made_.empty());
  EXPECT_EQ(prompts_.composes, 0);

  ran.clear();
  std::thread reading([this] { workers_.run_one(); });
  keyring_->open();
  reading.join();
  while (loop_.run_pending() > 0 || workers_.run_one()) {
  }
  EXPECT_EQ(clients_made_, Texts{"token 1"});
  EXPECT_EQ(ran, Texts{"ID_NEW_POST"});  // the newest, once; the others were replaced
  EXPECT_EQ(prompts_.composes, 1);
  EXPECT_TRUE(prompts_.boxes.empty());
}

// Moving to another account or timeline while the keyring is locked drops the waiting command,
// which would otherwise act on something the user did not choose, and says so.
TEST_F(StartupSecretsTest, AWaitingCommandIsDroppedWithAWordWhenTheUserMovesOn) {
  struct Case {
    const char* move;
    std::function<void(MainFrame&)> act;
    Texts clients;
  };
  // In this order: each case starts where the one before left the saved settings.
  const std::vector<Case> cases = {
      {"timeline",
       [](MainFrame& frame) { frame.run_command(select_timeline_command(1)); },
       {"token 1"}},
      {"account",
       [](MainFrame& frame) { frame.run_command(select_account_command(1)); },
       {"token 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    clients_made_.clear();
    prompts_.composes = 0;
    auto frame = make_frame();
    frame->run_command(CommandId::ID_NEW_POST);
    c.act(*frame);
    // A client is never made with the blank secrets, whatever asks for one.
    frame->create_client();
    EXPECT_TRUE(clients_made_.empty());
    std::thread reading([this] { workers_.run_one(); });
    keyring_->open();
    reading.join();
    while (loop_.run_pending() > 0 || workers_.run_one()) {
    }
    EXPECT_EQ(clients_made_, c.clients);
    EXPECT_EQ(prompts_.composes, 0);
    EXPECT_TRUE(heard("New Post did not run: the selection changed while the keyring answered."));
    frame.reset();
  }
}

// The user left the first account before the keyring answered and came back once it had: the
// load begun for it then ends without a word, and the one the return started shows.
TEST_F(StartupSecretsTest, ALoadLeftBehindWhileTheKeyringWasLockedEndsQuietly) {
  auto frame = make_frame();
  frame->run_command(select_account_command(1));
  std::thread reading([this] { workers_.run_one(); });
  keyring_->open();
  reading.join();
  loop_.run_pending();
  EXPECT_EQ(clients_made_, Texts{"token 2"});
  frame->run_command(select_account_command(0));
  settle();
  EXPECT_EQ(clients_made_, (Texts{"token 2", "token 1"}));
  EXPECT_EQ(view_.statuses,
            (Texts{"Account loaded: user1", "Loading Home.", "Account selected: user2 on m.example",
                   "Loading Home.", "Account selected: user1 on m.example", "Loading Home.",
                   "Home loaded. 1 items."}));
  EXPECT_EQ(view_.posts.size(), 1u);
  for (const std::string& said : feedback_.spoken) EXPECT_EQ(said.find("Could not"), said.npos);
  EXPECT_TRUE(prompts_.boxes.empty());
}

// Closing, saving the options or moving the data folder while the keyring still asks for its
// password waits for nothing; an account removed meanwhile is saved as removed, and the secrets the
// keyring holds for the other stay.
TEST_F(StartupSecretsTest, ClosingOrSavingTheOptionsWhileTheKeyringIsLockedWaitsForNothing) {
  const std::filesystem::path moved = root_ / "Moved";
  struct Case {
    const char* name;
    std::function<void(MainFrame&)> act;
    std::filesystem::path accounts_file;
  };
  const std::vector<Case> cases = {
      {"close", [](MainFrame& frame) { frame.on_close(); },
       read_data_folder() / "Settings" / "accounts.json"},
      {"options saved",
       [](MainFrame& frame) {
         OptionsValues values = read_options(frame.store());
         values.data_folder = frame.data_folder().string();
         frame.options().apply(values);
       },
       read_data_folder() / "Settings" / "accounts.json"},
      {"move the data folder",
       [&](MainFrame& frame) { static_cast<OptionsHost&>(frame).change_data_folder(moved); },
       moved / "Settings" / "accounts.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_two_accounts();
    log_.clear();
    clients_made_.clear();
    auto frame = make_frame();
    loop_.run_pending();  // the event loop runs once the window is up
    std::thread reading([this] { workers_.run_one(); });  // stuck in the keyring
    while (!keyring_->asked) std::this_thread::yield();
    frame->store().accounts().pop_back();
    frame->store().save_accounts();
    c.act(*frame);
    EXPECT_TRUE(frame->store().secrets_pending());
    if (log_.back() == "destroy") frame.reset();  // nor does the window's core, going away
    keyring_->open();
    reading.join();
    loop_.run_pending();  // the secrets are in before the load that waits for them goes on
    settle();
    if (frame) {
      // The save that waited goes to the folder in use once the secrets are in.
      EXPECT_EQ(clients_made_, Texts{"token 1"});
      EXPECT_EQ(frame->store().accounts().size(), 1u);
      frame->store().flush_saves();
    }
    auto secrets = platform::make_file_secret_store(root_ / "secrets.json");
    const std::vector<Account> saved = AccountStore(c.accounts_file, *secrets).load();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].access_token, "token 1");
    EXPECT_TRUE(prompts_.boxes.empty());
    frame.reset();
  }
}

// An account with neither id nor name is keyed by its token: the window opens without reading
// the keyring, and once the token is in the account shows the timelines it saved, with a load by
// its client.
TEST_F(StartupSecretsTest, AnAccountKeyedByItsTokenOpensAtOnceAndThenShowsItsSavedTimelines) {
  const auto settings = read_data_folder() / "Settings";
  std::vector<Account> accounts = {{.instance = "https://m.example",
                                    .client_id = "c",
                                    .client_secret = "secret t",
                                    .access_token = "token t"}};
  {
    auto file = platform::make_file_secret_store(root_ / "secrets.json");
    AccountStore(settings / "accounts.json", *file).save(accounts);
  }
  const std::string key = account_key(accounts[0]);
  Json saved = Json::object();
  saved["active_account"] = key;
  saved["accounts"][key] = {{"timeline_order", {"Home", "Sent", "Mentions", "Notifications"}},
                            {"messages_timeline_seen", true},
                            {"selected_timeline", "Sent"}};
  std::ofstream(settings / "settings.json") << saved.dump();

  auto frame = make_frame();
  EXPECT_FALSE(keyring_->asked);
  EXPECT_EQ(view_.accounts, Texts{"https://m.example on m.example"});
  std::thread reading([this] { workers_.run_one(); });
  keyring_->open();
  reading.join();
  loop_.run_pending();  // the secrets are in before the load that waits for them goes on
  settle();
  EXPECT_EQ(view_.timelines, (Texts{"Home", "Sent", "Mentions", "Notifications"}));
  ASSERT_TRUE(view_.timeline_row);
  EXPECT_EQ(view_.timelines[*view_.timeline_row], "Sent");
  EXPECT_EQ(clients_made_, Texts{"token t"});
  EXPECT_EQ(frame->store().active_account_key(), key);
  EXPECT_EQ(view_.posts.size(), 1u);
  EXPECT_TRUE(prompts_.boxes.empty());
  const Json written = parse_json(read_file(settings / "settings.json").value()).value();
  EXPECT_EQ(written["accounts"].size(), 1u) << written.dump();
  EXPECT_EQ(text_field(written, "active_account"), key);
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

// Accounts whose sign-ins the locked keyring would not give (none in the private file) send no
// request with blank tokens: the user hears why the active one cannot load, a command is answered
// the same way, and once the keyring is unlocked the sign-ins are read and the account loads.
class KeyringStartupTest : public StartupSecretsTest {
 protected:
  // The two accounts with their sign-ins in the keyring, none in the private file.
  KeyringStartupTest() {
    auto saving = layered();
    testing::save_signed_in_accounts(read_data_folder() / "Settings" / "accounts.json", *saving);
  }
  std::unique_ptr<platform::SecretStore> layered() {
    return platform::make_layered_secret_store(std::make_unique<testing::FakeKeyring>(contents_),
                                               read_data_folder() / "Settings" / "secrets.json");
  }
  void settle() {
    while (loop_.run_pending() > 0 || workers_.run_one()) {
    }
  }
  int heard(const std::string& text) {
    return static_cast<int>(std::count(feedback_.spoken.begin(), feedback_.spoken.end(), text));
  }

  std::shared_ptr<testing::KeyringContents> contents_ =
      std::make_shared<testing::KeyringContents>();
};

TEST_F(KeyringStartupTest, AnAccountWithoutItsSignInSendsNothingAndLoadsOnceTheKeyringOpens) {
  auto& contents = contents_;
  contents->reads_refused_while_locked = true;
  contents->set_locked(true);
  auto frame = make_frame(layered());
  settle();
  const std::string why =
      "user1 on m.example cannot load: the keyring is locked. It loads once the keyring is "
      "unlocked.";
  EXPECT_TRUE(clients_made_.empty());
  EXPECT_TRUE(streamed_with_.empty());
  EXPECT_EQ(heard(why), 1);
  EXPECT_EQ(view_.statuses.back(), why);
  frame->run_command(CommandId::ID_NEW_POST);
  EXPECT_EQ(view_.statuses.back(), why);
  EXPECT_EQ(prompts_.composes, 0);
  EXPECT_TRUE(prompts_.boxes.empty());  // no "add an account first"
  // Switching to the other account says its own reason, once, and back again the first's.
  frame->run_command(select_account_command(1));
  settle();
  EXPECT_EQ(heard("user2 on m.example cannot load: the keyring is locked. It loads once the "
                  "keyring is unlocked."),
            1);
  frame->run_command(select_account_command(0));
  settle();
  EXPECT_EQ(heard(why), 3);
  // Still locked: asked whether it opened, never for a sign-in.
  loop_.advance(std::chrono::milliseconds(SIGN_IN_RETRY_MS));
  settle();
  EXPECT_TRUE(clients_made_.empty());

  contents->set_locked(false);
  loop_.advance(std::chrono::milliseconds(SIGN_IN_RETRY_MS));
  settle();
  EXPECT_EQ(clients_made_, Texts{"token 1"});
  EXPECT_EQ(streamed_with_, (Texts{"token 1", "token 2"}));
  EXPECT_EQ(std::count(feedback_.spoken.begin(), feedback_.spoken.end(),
                       "The keyring gave the sign-in of user1 on m.example."),
            1);
  EXPECT_EQ(view_.posts.size(), 1u);
  EXPECT_EQ(heard(why), 3);
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

// Moving the data folder asks the keyring nothing: with one that stopped answering since the
// start, the accounts keep their sign-ins, the client is made again with them, and the moved
// folder holds them.
TEST_F(KeyringStartupTest, MovingTheDataFolderAsksTheKeyringNothing) {
  auto frame = make_frame(layered());
  settle();
  ASSERT_EQ(clients_made_, Texts{"token 1"});
  contents_->set_unanswering(true);
  OptionsValues values = read_options(frame->store());
  values.data_folder = (root_ / "Moved").string();
  frame->options().apply(values);
  settle();
  EXPECT_EQ(clients_made_, (Texts{"token 1", "token 1"}));
  EXPECT_EQ(heard("Data location changed"), 1);
  for (const std::string& said : feedback_.spoken) EXPECT_EQ(said.find("keyring"), said.npos);
  EXPECT_TRUE(prompts_.boxes.empty());
  ASSERT_EQ(frame->store().accounts().size(), 2u);
  EXPECT_EQ(frame->store().accounts()[1].access_token, "token 2");
  EXPECT_NE(frame->data_folder(), read_data_folder().parent_path());
  contents_->set_unanswering(false);
  const auto saved =
      AccountStore(frame->data_folder() / "Settings" / "accounts.json", *layered()).load();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].access_token, "token 2");
}

}  // namespace
}  // namespace ferrow
