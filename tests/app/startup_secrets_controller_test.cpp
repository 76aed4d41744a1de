// The window opens before the keyring answers: the accounts' secrets are read on a worker, the
// first load and the live updates wait for them, and a command that needs them waits.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/main_frame.hpp"
#include "compose/fake_posting_client.hpp"
#include "model/account_store.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

using Texts = std::vector<std::string>;

struct View : MainView {
  void create_menu_bar() override {}
  void build_ui() override {}
  void install_accelerators() override {}
  void set_title(const std::string&) override {}
  void set_status_text(const std::string& text) override { statuses.push_back(text); }
  void set_accounts(const Texts& labels, std::size_t, bool) override { accounts = labels; }
  void set_timelines(const Texts& names, std::optional<std::size_t> selected) override {
    timelines = names;
    timeline_row = selected;
  }
  void select_timeline_row(std::size_t row) override { timeline_row = row; }
  std::optional<std::size_t> selected_timeline_row() const override { return timeline_row; }
  void set_posts(const std::string&, const Texts& rows) override { posts = rows; }
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t, bool) override {}
  std::optional<std::size_t> selected_post_row() const override { return std::nullopt; }
  std::size_t post_row_count() const override { return posts.size(); }
  bool focus_in_window() const override { return true; }
  FocusPlace focus_place() const override { return FocusPlace::Posts; }
  std::string focused_control_name() const override { return {}; }
  std::string selected_account_row_text() const override { return {}; }
  bool put_on_clipboard(const std::string&) override { return true; }
  void show_context_menu() override {}
  void post_command(CommandId) override {}
  void close() override {}
  void destroy() override {}

  Texts statuses, accounts, timelines, posts;
  std::optional<std::size_t> timeline_row;
};

struct Answers : Prompts {
  void show_message(const std::string& text, const std::string&, MessageIcon) override {
    boxes.push_back(text);
  }
  bool ask_yes_no(const std::string&, const std::string&) override { return true; }
  std::optional<std::string> ask_single_field(const std::string&, const std::string&,
                                              const std::string&) override {
    return std::nullopt;
  }
  std::optional<CommandId> run_command_palette(const std::vector<PaletteCommand>&) override {
    return std::nullopt;
  }
  ComposeResult compose(const ComposeRequest&) override {
    ++composes;
    return {};
  }
  Texts boxes;
  int composes = 0;
};

struct Heard : Feedback {
  void speak(const std::string& text) override {
    std::lock_guard lock(mutex);
    spoken.push_back(text);
  }
  void play_sound_event(const std::string&) override {}
  std::mutex mutex;
  Texts spoken;
};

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

class StartupSecretsTest : public testing::DataRootTest {
 protected:
  StartupSecretsTest() {
    const auto settings = read_data_folder() / "Settings";
    std::filesystem::create_directories(settings);
    auto file = platform::make_file_secret_store(root_ / "secrets.json");
    std::vector<Account> accounts;
    for (const char* id : {"1", "2"}) {
      Account account;
      account.instance = "https://m.example";
      account.client_id = "c";
      account.client_secret = std::string("secret ") + id;
      account.access_token = std::string("token ") + id;
      account.account_id = id;
      account.display_name = std::string("user") + id;
      accounts.push_back(account);
    }
    AccountStore(settings / "accounts.json", *file).save(accounts);
  }

  std::unique_ptr<MainFrame> make_frame() {
    auto secrets =
        std::make_unique<SlowKeyring>(platform::make_file_secret_store(root_ / "secrets.json"));
    keyring_ = secrets.get();
    MainFrame::Services services{loop_, prompts_, feedback_, std::move(secrets)};
    services.secrets_in_background = true;
    services.client_factory = [this](const Account& account) {
      clients_made_.push_back(account.access_token);
      return client_;
    };
    services.live_worker_factory = [this](const Account& account, std::shared_ptr<StreamEventQueue>,
                                          std::shared_ptr<StopSignal>) {
      streamed_with_.push_back(account.access_token);
      return std::unique_ptr<LiveWorker>();
    };
    return std::make_unique<MainFrame>(std::move(services), view_);
  }

  bool heard(const std::string& text) {
    std::lock_guard lock(feedback_.mutex);
    return std::find(feedback_.spoken.begin(), feedback_.spoken.end(), text) !=
           feedback_.spoken.end();
  }

  testing::WorkerQueue workers_;
  testing::ManualUiLoop loop_;
  View view_;
  Answers prompts_;
  Heard feedback_;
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
  frame->run_command(CommandId::ID_QUOTE);
  frame->run_command(CommandId::ID_NEW_POST);
  frame->run_command(CommandId::ID_NEW_POST);
  EXPECT_FALSE(keyring_->asked);
  EXPECT_EQ(std::count(feedback_.spoken.begin(), feedback_.spoken.end(), WAITING), 3);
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
  EXPECT_EQ(ran, Texts{"ID_NEW_POST"});  // the newest, once; the quote was replaced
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

}  // namespace
}  // namespace ferrow
