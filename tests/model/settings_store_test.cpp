#include "model/settings_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "base/files.hpp"
#include "support/fake_keyring.hpp"
#include "support/private_files.hpp"
#include "support/store_fixture.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void write_settings(const std::string& text) {
    fs::create_directories(store_.settings_path().parent_path());
    std::ofstream(store_.settings_path(), std::ios::binary) << text;
  }
  Json saved() {
    store_.flush_saves();
    return parse_json(read_file(store_.settings_path()).value_or("")).value_or(Json());
  }
  Account account(const std::string& id, const std::string& platform = "mastodon") {
    Account a;
    a.instance = platform == "bluesky" ? "https://bsky.social" : "https://m.example";
    a.client_id = "c";
    a.client_secret = "s";
    a.access_token = "t";
    a.account_id = id;
    a.platform = platform;
    return a;
  }
  void use_accounts(std::vector<Account> accounts) {
    store_.accounts() = std::move(accounts);
    store_.set_active_account_key(store_.initial_active_account_key());
  }

  testing::StoreFixture fixture_;
  testing::ManualUiLoop& ui_ = fixture_.ui;
  testing::TempDir& temp_ = fixture_.temp;
  platform::SecretStore& secrets_ = *fixture_.secrets;
  SettingsStore& store_ = fixture_.store;
};

TEST_F(SettingsStoreTest, MissingDamagedOrForeignSettingsGiveTheStartupDefaults) {
  const Json defaults = *parse_json(R"({"reverse_timelines": false, "condense_mentions": false})");
  store_.load_settings();
  EXPECT_EQ(store_.settings(), defaults);
  for (const char* text : {"[1, 2]", "{broken", "\"text\""}) {
    write_settings(text);
    store_.load_settings();
    EXPECT_EQ(store_.settings(), defaults) << text;
  }
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(store_.settings_path().parent_path()))
    kept += entry.path().filename().string().rfind("settings.json.damaged-", 0) == 0;
  EXPECT_GE(kept, 1);
}

TEST_F(SettingsStoreTest, ActiveAccountFallsBackToTheFirstAndIsWrittenBack) {
  write_settings(R"({"active_account": "https://gone.example|9"})");
  store_.load_settings();
  use_accounts({account("1"), account("2")});
  EXPECT_EQ(store_.active_account_key(), "https://m.example|1");
  store_.settings()["active_account"] = "https://m.example|2";
  EXPECT_EQ(store_.initial_active_account_key(), "https://m.example|2");
  store_.settings()["active_account"] = 5;
  EXPECT_EQ(store_.initial_active_account_key(), "https://m.example|1");
  store_.accounts().clear();
  EXPECT_EQ(store_.initial_active_account_key(), "");
  EXPECT_EQ(store_.active_account(), nullptr);
}

TEST_F(SettingsStoreTest, TimelineLimitIsClampedAndBlueskyCappedAt100) {
  struct Case {
    const char* stored;
    int limit;
  } cases[] = {{"500", 200},  {"10", 40},   {"\"abc\"", 100}, {"0", 100},    {"\"\"", 100},
               {"null", 100}, {"160", 160}, {"\"80\"", 80},   {"true", 100}, {"120.0", 120}};
  use_accounts({account("1")});
  for (const auto& c : cases) {
    store_.settings()["timeline_limit"] = *parse_json(c.stored);
    EXPECT_EQ(store_.timeline_load_limit(), c.limit) << c.stored;
  }
  store_.settings().erase("timeline_limit");
  EXPECT_EQ(store_.timeline_load_limit(), 100);
  store_.settings()["timeline_limit"] = 160;
  EXPECT_EQ(store_.platform_timeline_load_limit(), 160);
  use_accounts({account("did:plc:x", "bluesky")});
  EXPECT_EQ(store_.platform_timeline_load_limit(), 100);
}

TEST_F(SettingsStoreTest, AccessorsCreateDefaultsAndReplaceWrongTypes) {
  use_accounts({account("1")});
  Json& state = store_.account_settings();
  state["speech_timelines"] = "wrong";
  state["post_columns"] = Json::array({"Bogus", "Other"});
  state["reading"] = Json::array();
  state["sounds"] = *parse_json(R"({"pack": "Default", "volume": "loud"})");

  EXPECT_TRUE(store_.should_speak_timeline("Home"));
  store_.speech_timelines()["Home"] = false;
  EXPECT_FALSE(store_.should_speak_timeline("Home"));
  EXPECT_EQ(store_.post_columns(), POST_COLUMNS);
  EXPECT_EQ(state["post_columns"], Json::array({"Bogus", "Other"}));  // not rewritten
  state["post_columns"] = Json::array({"Date", 3, "Author", "Date"});
  EXPECT_EQ(store_.post_columns(), (Names{"Date", "Author"}));
  store_.set_post_columns({"Nope"});
  EXPECT_EQ(store_.post_columns(), POST_COLUMNS);

  EXPECT_EQ(store_.reading_settings(), *parse_json(R"({"content_warning_mode": "text_only",
      "remove_unicode": false, "ctrl_enter_to_send": false, "sync_home_position": false})"));
  Json& sounds = store_.sound_settings();
  EXPECT_EQ(sounds["pack"], "Default");
  EXPECT_EQ(sounds["volume"], 70);
  EXPECT_TRUE(sounds["timelines"].is_object());
  state["sounds"] = Json::object();
  EXPECT_EQ(store_.sound_settings()["pack"], "Default");  // a new account hears the shipped pack
  state["sounds"]["pack"] = "";
  EXPECT_EQ(store_.sound_settings()["pack"], "");  // a stored choice of none stays

  store_.set_nicknames(*parse_json(R"([{"original": " @zoe ", "substitute": " Zo ", "extra": 1},
      {"original": "x", "substitute": "  "}, "text", {"original": "y"}])"));
  EXPECT_EQ(store_.nicknames(), *parse_json(R"([{"original": "@zoe", "substitute": "Zo"}])"));
  store_.set_local_filters(*parse_json(R"([{"text": "a"}, 3, [1]])"));
  EXPECT_EQ(store_.local_filters(), *parse_json(R"([{"text": "a"}])"));

  EXPECT_TRUE(store_.should_provide_confirmations());
  store_.settings()["provide_confirmations"] = false;
  EXPECT_FALSE(store_.should_provide_confirmations());
  store_.settings()["global_shortcuts"] = 1;
  EXPECT_TRUE(store_.global_shortcuts().is_object());
  EXPECT_TRUE(store_.last_seen_startup_items().is_object());
  EXPECT_TRUE(store_.timeline_positions().is_object());
}

TEST_F(SettingsStoreTest, LegacyGlobalsMigrateIntoTheFirstAccountStateOnly) {
  write_settings(R"({"timeline_order": ["Home", "Local", "Mentions"],
                     "timeline_positions": {"Home": "42"}, "speech_timelines": []})");
  store_.load_settings();
  use_accounts({account("1"), account("2")});
  Json& first = store_.account_settings();
  EXPECT_EQ(first["timeline_order"], Json::array({"Home", "Local", "Mentions"}));
  EXPECT_EQ(first["timeline_positions"]["Home"], "42");
  EXPECT_FALSE(first.contains("speech_timelines"));  // not an object: not copied
  Json& second = store_.account_settings("https://m.example|2");
  EXPECT_FALSE(second.contains("timeline_order"));
  // The legacy members stay where they were.
  EXPECT_TRUE(store_.settings().contains("timeline_order"));
  // Without accounts the state is kept under "default".
  SettingsStore empty(ui_, secrets_, temp_ / "other");
  empty.load_settings();
  empty.account_settings();
  EXPECT_TRUE(empty.settings()["accounts"].contains("default"));
}

TEST_F(SettingsStoreTest, TimelineOrderRules) {
  struct Case {
    std::string platform;
    const char* state;
    Names order;
    bool saved;
  } cases[] = {
      {"mastodon",
       "{}",
       {"Home", "Mentions", "Notifications", "Messages", "Sent", "Local", "Federated", "Bookmarks",
        "Favourites"},
       false},
      {"mastodon",
       R"({"timeline_order": ["Home", "Notifications", "Sent"]})",
       {"Home", "Notifications", "Messages", "Sent", "Mentions"},
       true},
      {"mastodon",
       R"({"timeline_order": ["Home", "Notifications", "Sent"], "messages_timeline_seen": true})",
       {"Home", "Notifications", "Sent", "Mentions"},
       false},
      {"bluesky",
       R"({"timeline_order": ["Local", "Home", "Federated", "Home", "", 4, "#tag"]})",
       {"Home", "#tag", "Mentions", "Notifications", "Messages", "Sent"},
       true},
      {"bluesky",
       R"({"timeline_order": "not a list"})",
       {"Home", "Mentions", "Notifications", "Messages", "Sent", "Bookmarks", "Favourites"},
       false},
  };
  for (const auto& c : cases) {
    fs::remove(store_.settings_path());
    store_.load_settings();
    use_accounts({account("1", c.platform)});
    store_.settings()["accounts"] = Json::object();
    store_.settings()["accounts"][store_.active_account_key()] = *parse_json(c.state);
    EXPECT_EQ(store_.load_timeline_order(), c.order) << c.state;
    store_.flush_saves();
    EXPECT_EQ(fs::exists(store_.settings_path()), c.saved) << c.state;
    if (c.saved) {
      Json file_state = saved()["accounts"][store_.active_account_key()];
      EXPECT_EQ(file_state["timeline_order"].size(), c.order.size());
      EXPECT_EQ(file_state["messages_timeline_seen"], true);
    }
  }
}

TEST_F(SettingsStoreTest, SelectionOfTheTimelineToShow) {
  use_accounts({account("1")});
  const Names order = {"Home", "Mentions", "Sent"};
  store_.account_settings()["selected_timeline"] = "Mentions";
  EXPECT_EQ(store_.saved_selected_timeline(order), "Mentions");
  store_.account_settings()["selected_timeline"] = "Gone";
  EXPECT_EQ(store_.saved_selected_timeline(order), "Home");
  EXPECT_EQ(store_.saved_selected_timeline({}), "Home");

  EXPECT_EQ(store_.apply_timeline_order(order, "Sent"), 2u);
  EXPECT_EQ(store_.current_area(), "Sent");
  EXPECT_EQ(store_.apply_timeline_order({"Home", "Sent"}, "Nope"), 1u);  // current area kept
  EXPECT_EQ(store_.apply_timeline_order({"Home", "Mentions"}), 0u);
  EXPECT_EQ(store_.current_area(), "Home");
  EXPECT_FALSE(store_.apply_timeline_order({}));
  EXPECT_TRUE(store_.timeline_order().empty());

  store_.apply_timeline_order(order, "Mentions");
  store_.remember_selected_timeline();
  EXPECT_EQ(text_field(store_.account_settings(), "selected_timeline"), "Mentions");
  // Saved with the debounced save, not at every row of the Timelines list.
  EXPECT_TRUE(store_.position_save_pending());
  ui_.advance(std::chrono::milliseconds(POSITION_SAVE_DELAY_MS));
  EXPECT_EQ(saved()["accounts"]["https://m.example|1"]["selected_timeline"], "Mentions");
}

TEST_F(SettingsStoreTest, PositionSavesAreDebouncedTo650msAfterTheLastChange) {
  use_accounts({account("1")});
  for (int i = 0; i < 5; ++i) {
    store_.timeline_positions()["Home"] = std::to_string(i);
    store_.save_position_soon();
    ui_.advance(std::chrono::milliseconds(100));
  }
  store_.flush_saves();
  EXPECT_FALSE(fs::exists(store_.settings_path()));
  EXPECT_EQ(ui_.pending_timers(), 1u);
  ui_.advance(std::chrono::milliseconds(549));
  store_.flush_saves();
  EXPECT_FALSE(fs::exists(store_.settings_path()));
  ui_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(saved()["accounts"]["https://m.example|1"]["timeline_positions"]["Home"], "4");
  EXPECT_FALSE(store_.position_save_pending());

  store_.save_position_soon();
  store_.cancel_position_save();
  EXPECT_EQ(ui_.pending_timers(), 0u);
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

TEST_F(SettingsStoreTest, PlainSecretsOfAnOlderFileMoveToTheProtectedStoreAtLoad) {
  fs::create_directories(store_.accounts_path().parent_path());
  std::ofstream(store_.accounts_path()) << R"([{"instance": "https://m.example", "client_id": "c",
      "client_secret": "plain-secret", "access_token": "plain-token", "account_id": "1"}])";
  store_.load_accounts();
  ASSERT_EQ(store_.accounts().size(), 1u);
  EXPECT_EQ(store_.accounts()[0].access_token, "plain-token");
  store_.flush_saves();
  const std::string text = read_file(store_.accounts_path()).value_or("");
  EXPECT_EQ(text.find("plain-"), std::string::npos) << text;
  store_.load_accounts();
  EXPECT_EQ(store_.accounts()[0].client_secret, "plain-secret");
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

bool starts_with(const std::string& text, const std::string& lead) {
  return text.rfind(lead, 0) == 0;
}

TEST_F(SettingsStoreTest, DamagedFilesAreKeptAsideAndSaidOnceNamingTheCopy) {
  write_settings("{broken");
  std::ofstream(store_.accounts_path(), std::ios::binary) << "[{";
  store_.load_all();
  const auto& notices = store_.startup_notices();
  ASSERT_EQ(notices.size(), 2u);
  for (const auto& [notice, name] : {std::pair{notices[0], std::string("settings.json")},
                                     std::pair{notices[1], std::string("accounts.json")}}) {
    const std::string lead = name + " could not be read and was kept as " + name + ".damaged-";
    EXPECT_TRUE(starts_with(notice, lead)) << notice;
    const std::string copy = notice.substr(notice.find(name + ".damaged-"));
    EXPECT_TRUE(fs::exists(store_.settings_path().parent_path() / copy.substr(0, copy.size() - 1)))
        << notice;
  }
  std::vector<std::string> heard;
  store_.set_notice_handler([&](const std::string& text) { heard.push_back(text); });
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_TRUE(store_.startup_notices().empty());
}

TEST_F(SettingsStoreTest, ADamagedSecretsFileKeepsItsAccountsListedAndIsNeverWrittenOver) {
  const fs::path secrets_file = temp_ / "Settings" / "secrets.json";
  {
    auto secrets = platform::make_file_secret_store(secrets_file);
    Account zoe = account("1"), max = account("2");
    zoe.display_name = "zoe";
    max.display_name = "max";
    std::vector<Account> accounts{zoe, max};
    AccountStore(store_.accounts_path(), *secrets).save(accounts);
  }
  std::string damaged = read_file(secrets_file).value();
  damaged.resize(damaged.size() / 2);  // a crash in the middle of a write by another program
  std::ofstream(secrets_file, std::ios::binary | std::ios::trunc) << damaged;

  auto secrets = platform::make_file_secret_store(secrets_file);
  SettingsStore restarted(ui_, *secrets, temp_.path());
  restarted.load_all();
  ASSERT_EQ(restarted.accounts().size(), 2u);
  EXPECT_EQ(restarted.accounts()[0].access_token, "");
  const auto& notices = restarted.startup_notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(starts_with(notices[0],
                          "secrets.json could not be read and was kept as "
                          "secrets.json.damaged-"))
      << notices[0];
  EXPECT_EQ(notices[1], "2 accounts must sign in again: zoe on m.example, max on m.example.");
  EXPECT_EQ(read_file(secrets->damaged_copy()), damaged);

  // Saving what was loaded writes no blank secrets over the damaged file.
  restarted.save_accounts();
  restarted.save_settings();
  restarted.flush_saves();
  EXPECT_EQ(read_file(secrets_file), damaged);

  // Signing in again stores the new secrets under the account's id.
  restarted.accounts()[0].client_secret = "new secret";
  restarted.accounts()[0].access_token = "new token";
  restarted.save_accounts();
  restarted.flush_saves();
  auto reloaded =
      AccountStore(restarted.accounts_path(), *platform::make_file_secret_store(secrets_file))
          .load();
  ASSERT_EQ(reloaded.size(), 2u);
  EXPECT_EQ(reloaded[0].access_token, "new token");
  EXPECT_EQ(reloaded[1].access_token, "");
}

// A keyring that is there but refuses every write, as a locked one does.
class RefusingKeyring final : public platform::SecretStore {
 public:
  std::optional<std::string> load(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void store(const std::string&, const std::string&, const std::string&) override {
    throw std::runtime_error("locked");
  }
  void remove(const std::string&, const std::string&) override {}
  std::string name() const override { return "locked keyring"; }
};

TEST_F(SettingsStoreTest, SecretsInThePrivateFileAreSaidOnceAndTheFolderIsPrivate) {
  const fs::path secrets_file = temp_ / "Settings" / "secrets.json";
  // The keyring's reason leads the notice, when it gives one.
  struct Case {
    const char* keyring;
    std::string reason;
  };
  const std::vector<Case> cases = {{"none", "No keyring is available"},
                                   {"refusing", "No keyring is available"},
                                   {"locked", "The keyring is locked"},
                                   {"unanswering", "The keyring did not answer within 1 second"}};
  for (const auto& [keyring, reason] : cases) {
    SCOPED_TRACE(keyring);
    fs::remove_all(temp_ / "Settings");
    auto contents = std::make_shared<testing::KeyringContents>();
    contents->locked = std::string(keyring) == "locked";
    contents->unanswering = std::string(keyring) == "unanswering";
    std::unique_ptr<platform::SecretStore> system;
    if (std::string(keyring) == "refusing")
      system = std::make_unique<RefusingKeyring>();
    else if (std::string(keyring) != "none")
      system = std::make_unique<testing::FakeKeyring>(contents);
    auto secrets = platform::make_layered_secret_store(std::move(system), secrets_file);
    SettingsStore store(ui_, *secrets, temp_.path());
    store.load_all();
    store.accounts() = {account("1")};
    store.save_accounts();
    store.flush_saves();
    store.accounts()[0].access_token = "refreshed";
    store.save_accounts();
    store.flush_saves();
    ui_.run_pending();
    EXPECT_EQ(store.startup_notices(),
              std::vector<std::string>{reason + ", so account sign-ins are kept in a private file, "
                                                "Settings/secrets.json, that only you can read."});
    EXPECT_TRUE(testing::only_owner_may_open(secrets_file));
    EXPECT_TRUE(testing::only_owner_may_open(temp_ / "Settings"));
  }
  // Without a keyring, the next start says it with the other start-up notices.
  auto secrets = platform::make_layered_secret_store(nullptr, secrets_file);
  SettingsStore restarted(ui_, *secrets, temp_.path());
  restarted.load_all();
  ASSERT_EQ(restarted.accounts().size(), 1u);
  EXPECT_EQ(restarted.startup_notices().size(), 1u);
}

// A keyring that takes its time: each write waits until the test lets it go.
class SlowKeyring final : public platform::SecretStore {
 public:
  std::optional<std::string> load(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void store(const std::string&, const std::string&, const std::string&) override {
    ++writes;
    release.wait();
  }
  void remove(const std::string&, const std::string&) override {}
  std::string name() const override { return "slow keyring"; }

  std::promise<void> go;
  std::shared_future<void> release = go.get_future().share();
  std::atomic<int> writes = 0;
};

TEST_F(SettingsStoreTest, SavesNeverWaitForTheDiskOrTheKeyring) {
  SlowKeyring keyring;
  SettingsStore store(ui_, keyring, temp_.path());
  store.accounts() = {account("1")};
  auto saves = std::async(std::launch::async, [&] {
    for (int i = 0; i < 3; ++i) {
      store.accounts()[0].access_token = "token " + std::to_string(i);
      store.save_accounts();  // the second and third wait behind the first, not in the caller
      store.save_settings();
    }
  });
  EXPECT_EQ(saves.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  keyring.go.set_value();
  saves.wait();
  store.flush_saves();
  // Two fields per snapshot: at most the one already started and the latest of the rest.
  EXPECT_LE(keyring.writes, 4);
  EXPECT_TRUE(fs::exists(store.settings_path()));
}

TEST_F(SettingsStoreTest, AFailingSaveIsSaidOnceAndClosingLearnsOfIt) {
  std::vector<std::string> heard;
  store_.set_notice_handler([&](const std::string& text) { heard.push_back(text); });
  fs::create_directories(store_.settings_path() / "in the way");  // a folder where the file goes
  for (int i = 0; i < 3; ++i) {
    store_.save_settings();
    EXPECT_THROW(store_.flush_saves(), std::runtime_error);
  }
  ui_.run_pending();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(starts_with(heard[0], "Could not save " + store_.settings_path().string()))
      << heard[0];
  fs::remove_all(store_.settings_path());
  store_.save_settings();
  EXPECT_NO_THROW(store_.flush_saves());
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

// Accounts as a run saved them (secret ids, secrets in the private file), then changed as a
// case says, under `folder`.
using Damage = std::function<void(const fs::path& secrets_file, const std::string& first_id)>;

void save_accounts_as_a_run_did(const fs::path& folder, const Damage& damage) {
  const fs::path settings = folder / "Settings";
  fs::create_directories(settings);
  {
    auto secrets = platform::make_file_secret_store(settings / "secrets.json");
    const std::vector<Account> accounts =
        testing::save_signed_in_accounts(settings / "accounts.json", *secrets);
    if (damage) damage(settings / "secrets.json", accounts[0].secret_id);
  }
}

void rewrite(const fs::path& file, const std::function<void(Json&)>& change) {
  Json value = parse_json(read_file(file).value()).value();
  change(value);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << value.dump();
}

struct Outcome {
  std::vector<Account> accounts;
  std::vector<std::string> notices;
  std::string accounts_file, secrets_file;
};

// The start as it was (waiting for the store) against the start that reads it on a worker.
Outcome start(const fs::path& folder, bool in_background, testing::ManualUiLoop& ui) {
  auto secrets = platform::make_file_secret_store(folder / "Settings" / "secrets.json");
  SettingsStore store(ui, *secrets, folder);
  if (in_background) {
    testing::WorkerQueue workers;
    std::vector<bool> arrived;
    store.load_all_in_background([&](const SettingsStore::SecretsArrival& arrival) {
      arrived.push_back(arrival.list_changed);
    });
    EXPECT_TRUE(store.secrets_pending());
    // Listed at once, with no secret yet.
    EXPECT_EQ(store.accounts().size(), 2u);
    for (const Account& account : store.accounts()) EXPECT_EQ(account.access_token, "");
    // A save meanwhile waits for the secrets, so it never writes blanks over them; a flush
    // does not wait for the keyring either.
    const auto secrets_before = read_file(folder / "Settings" / "secrets.json");
    const auto accounts_before = read_file(folder / "Settings" / "accounts.json");
    store.save_accounts();
    store.flush_saves();
    EXPECT_TRUE(store.secrets_pending());
    EXPECT_EQ(read_file(folder / "Settings" / "accounts.json"), accounts_before);
    workers.run_all();
    ui.run_pending();
    EXPECT_FALSE(store.secrets_pending());
    EXPECT_EQ(arrived.size(), 1u);
    EXPECT_EQ(read_file(folder / "Settings" / "secrets.json"), secrets_before);
  } else {
    store.load_all();
    store.save_accounts();
  }
  store.flush_saves();
  ui.run_pending();
  return {store.accounts(), store.startup_notices(),
          read_file(folder / "Settings" / "accounts.json").value_or(""),
          read_file(folder / "Settings" / "secrets.json").value_or("")};
}

TEST_F(SettingsStoreTest, SecretsReadOnAWorkerEndAsAStartThatWaitedForThem) {
  const std::vector<std::pair<std::string, Damage>> cases = {
      {"intact", {}},
      {"secrets file damaged",
       [](const fs::path& file, const std::string&) {
         std::string text = read_file(file).value();
         std::ofstream(file, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
       }},
      {"one account's token lost",
       [](const fs::path& file, const std::string& id) {
         rewrite(file, [&](Json& all) { all[id].erase("access_token"); });
       }},
      {"one account's secrets lost",
       [](const fs::path& file, const std::string& id) {
         rewrite(file, [&](Json& all) { all.erase(id); });
       }},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    testing::TempDir waited, background;
    save_accounts_as_a_run_did(waited.path(), damage);
    save_accounts_as_a_run_did(background.path(), damage);
    const Outcome expected = start(waited.path(), false, ui_);
    const Outcome got = start(background.path(), true, ui_);
    // Secret ids are random, so each folder has its own.
    auto without_ids = [](std::vector<Account> accounts) {
      for (Account& account : accounts) account.secret_id.clear();
      return accounts;
    };
    EXPECT_EQ(without_ids(got.accounts), without_ids(expected.accounts));
    EXPECT_EQ(got.notices.size(), expected.notices.size());
    for (std::size_t i = 0; i < got.notices.size() && i < expected.notices.size(); ++i)
      // A copy kept aside is named by the second it was made in.
      EXPECT_EQ(got.notices[i].substr(0, 40), expected.notices[i].substr(0, 40));
    if (name != "secrets file damaged") {
      // What is compared is the shape of both files.
      EXPECT_EQ(got.accounts_file.size(), expected.accounts_file.size());
      EXPECT_EQ(got.secrets_file.size(), expected.secrets_file.size());
    }
  }
}

TEST_F(SettingsStoreTest, ChangesMadeWhileTheSecretsAreReadAreKept) {
  save_accounts_as_a_run_did(temp_.path(), {});
  testing::WorkerQueue workers;
  auto secrets = platform::make_file_secret_store(temp_ / "Settings" / "secrets.json");
  SettingsStore store(ui_, *secrets, temp_.path());
  store.load_all_in_background([](const SettingsStore::SecretsArrival&) {});
  ASSERT_EQ(store.accounts().size(), 2u);
  // The second account signs in again and a new one is added before the keyring answers.
  store.accounts()[1].access_token = "token 2 again";
  store.accounts()[1].client_secret = "secret 2 again";
  store.accounts().push_back(account("3"));
  store.save_accounts();
  workers.run_all();
  ui_.run_pending();
  ASSERT_EQ(store.accounts().size(), 3u);
  EXPECT_EQ(store.accounts()[0].access_token, "token 1");
  EXPECT_EQ(store.accounts()[1].access_token, "token 2 again");
  EXPECT_EQ(store.accounts()[2].access_token, "t");
  store.flush_saves();
  auto reloaded = AccountStore(store.accounts_path(), *secrets).load();
  ASSERT_EQ(reloaded.size(), 3u);
  EXPECT_EQ(reloaded[0].client_secret, "secret 1");
  EXPECT_EQ(reloaded[1].client_secret, "secret 2 again");
  EXPECT_EQ(reloaded[2].access_token, "t");
}

// Answers only once the test opens it, as a keyring waiting for its password.
class LockedUntilOpened final : public platform::SecretStore {
 public:
  explicit LockedUntilOpened(platform::SecretStore& inner) : inner_(inner) {}
  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    asked = true;
    opened_.wait();
    return inner_.load(id, field);
  }
  void store(const std::string& id, const std::string& field, const std::string& value) override {
    inner_.store(id, field, value);
  }
  void remove(const std::string& id, const std::string& field) override {
    inner_.remove(id, field);
  }
  std::string name() const override { return "locked keyring"; }
  void open() { opening_.set_value(); }
  std::atomic<bool> asked = false;

 private:
  platform::SecretStore& inner_;
  std::promise<void> opening_;
  std::shared_future<void> opened_ = opening_.get_future().share();
};

// Closing before the keyring answers neither waits for it nor loses what the user changed
// meanwhile: the accounts are saved with the secrets not read left as the store keeps them,
// and the store goes without waiting for the worker still asking the keyring.
TEST_F(SettingsStoreTest, ClosingBeforeTheKeyringAnswersSavesTheChangesWithoutWaiting) {
  save_accounts_as_a_run_did(temp_.path(), {});
  auto file = platform::make_file_secret_store(temp_ / "Settings" / "secrets.json");
  auto keyring = std::make_shared<LockedUntilOpened>(*file);
  std::weak_ptr<LockedUntilOpened> asking = keyring;
  std::string removed_id;
  {
    SettingsStore store(ui_, keyring, temp_.path());
    store.load_all_in_background([](const SettingsStore::SecretsArrival&) {
      ADD_FAILURE() << "secrets taken in after closing";
    });
    while (!keyring->asked) std::this_thread::yield();  // a real worker, stuck in the keyring
    keyring.reset();
    ASSERT_EQ(store.accounts().size(), 2u);
    // The first is renamed, the second removed and a third added before the keyring answers.
    store.accounts()[0].display_name = "renamed";
    removed_id = store.accounts()[1].secret_id;
    store.accounts().erase(store.accounts().begin() + 1);
    store.accounts().push_back(account("3"));
    store.save_accounts();
    store.flush_saves_for_exit();
    // A save after that goes out at once too.
    store.accounts()[1].display_name = "third";
    store.save_accounts();
  }
  EXPECT_FALSE(asking.expired());  // the worker still waits, and holds the store it asks
  auto reloaded = AccountStore(temp_ / "Settings" / "accounts.json", *file).load();
  ASSERT_EQ(reloaded.size(), 2u);
  EXPECT_EQ(reloaded[0].display_name, "renamed");
  EXPECT_EQ(reloaded[0].client_secret, "secret 1");
  EXPECT_EQ(reloaded[0].access_token, "token 1");
  EXPECT_EQ(reloaded[1].display_name, "third");
  EXPECT_EQ(reloaded[1].access_token, "t");
  EXPECT_EQ(file->load(removed_id, "access_token"), std::nullopt);

  if (auto keyring_left = asking.lock()) keyring_left->open();
  while (!asking.expired()) std::this_thread::yield();
  // The worker's answer is not even posted: the services it would post through may be gone too.
  EXPECT_EQ(ui_.run_pending(), 0);
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

class LockedKeyringTest : public SettingsStoreTest {
 protected:
  std::unique_ptr<platform::SecretStore> layered() {
    return platform::make_layered_secret_store(std::make_unique<testing::FakeKeyring>(keyring_),
                                               secrets_file_);
  }
  // Two accounts as a run with an open keyring leaves them.
  void save_signed_in_accounts() {
    auto secrets = layered();
    testing::save_signed_in_accounts(temp_ / "Settings" / "accounts.json", *secrets);
  }
  // What the private file holds: secrets as text, the removals it keeps as null.
  Json in_file() {
    return parse_json(read_file(secrets_file_).value_or("{}")).value_or(Json::object());
  }

  std::shared_ptr<testing::KeyringContents> keyring_ = std::make_shared<testing::KeyringContents>();
  const fs::path secrets_file_ = temp_ / "Settings" / "secrets.json";
};

// Signing in again while the keyring is locked, then starting again, signs in with the new token,
// not the keyring's revoked one; an account removed then stays removed. Once the keyring opens,
// the next start moves the sign-in into it and takes the removed account's secrets out of it.
TEST_F(LockedKeyringTest, ASignInAgainOrARemovalWhileLockedHoldsAtTheNextStart) {
  save_signed_in_accounts();
  keyring_->set_locked(true);
  std::string removed_id;
  {
    auto secrets = layered();
    SettingsStore run(ui_, *secrets, temp_.path());
    run.load_all();
    ASSERT_EQ(run.accounts().size(), 2u);
    run.accounts()[0].access_token = "token 1 again";
    run.accounts()[0].client_secret = "secret 1 again";
    removed_id = run.accounts()[1].secret_id;
    run.accounts().pop_back();
    run.save_accounts();
    run.flush_saves();
  }
  EXPECT_EQ(keyring_->get(removed_id, "access_token"), "token 2");  // locked: still there
  // The notice of the private file names what keeps the sign-ins there, and is not given once
  // the keyring took them.
  const std::string in_file_notice =
      ", so account sign-ins are kept in a private file, Settings/secrets.json, that only you can "
      "read.";
  struct Case {
    const char* keyring;
    bool locked;
    int writes_left;
    Names notices;
  };
  const std::vector<Case> cases = {
      {"locked", true, -1, {"The keyring is locked" + in_file_notice}},
      {"open, refusing writes", false, 0, {"The keyring did not take them" + in_file_notice}},
      {"open", false, -1, {}}};
  for (const Case& next_start : cases) {
    SCOPED_TRACE(next_start.keyring);
    keyring_->set_locked(next_start.locked);
    keyring_->set_writes_left(next_start.writes_left);
    auto secrets = layered();
    SettingsStore next(ui_, *secrets, temp_.path());
    next.load_all();
    next.flush_saves();
    ui_.run_pending();
    ASSERT_EQ(next.accounts().size(), 1u);
    EXPECT_EQ(next.accounts()[0].access_token, "token 1 again");
    EXPECT_EQ(next.accounts()[0].client_secret, "secret 1 again");
    EXPECT_EQ(secrets->load(removed_id, "access_token"), std::nullopt);
    EXPECT_EQ(next.startup_notices(), next_start.notices);
  }
  EXPECT_EQ(keyring_->get(removed_id, "access_token"), std::nullopt);
  EXPECT_EQ(in_file(), Json::object());
}

// Closing while a save is stuck in a keyring that does not answer (one asking for a password)
// neither waits for it nor loses the sign-in: the private file holds it at the next start.
TEST_F(LockedKeyringTest, ClosingDoesNotWaitForAKeyringStuckInASave) {
  auto secrets = layered();
  std::future<void> closing;
  {
    SettingsStore run(ui_, *secrets, temp_.path());
    run.accounts() = {account("1")};
    keyring_->set_hanging(true);
    run.save_accounts();
    while (!keyring_->writing()) std::this_thread::yield();
    closing = std::async(std::launch::async, [&run] { run.flush_saves_for_exit(); });
    const bool closed = closing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(closed);
    keyring_->set_hanging(false);  // lets a store that still waits go on, so the test ends
    closing.wait();
  }
  auto restarted = AccountStore(temp_ / "Settings" / "accounts.json", *layered()).load();
  ASSERT_EQ(restarted.size(), 1u);
  EXPECT_EQ(restarted[0].access_token, "t");
  EXPECT_EQ(in_file().size(), 1u);
}

// A damaged accounts.json whose account has one secret in plain and the other in the keyring,
// closed before the keyring answers: the account is written once, the plain secret goes to the
// store and the one in the keyring stays as it is.
TEST_F(SettingsStoreTest, ClosingBeforeTheKeyringAnswersWritesAHalfPlainAccountOnce) {
  fs::create_directories(temp_ / "Settings");
  auto file = platform::make_file_secret_store(temp_ / "Settings" / "secrets.json");
  file->store("half", "access_token", "kept token");
  std::ofstream(temp_ / "Settings" / "accounts.json") << R"([{"instance": "https://m.example",
      "client_id": "c", "display_name": "zoe", "account_id": "1", "platform": "mastodon",
      "secret_id": "half", "client_secret": "plain secret"}])";
  auto keyring = std::make_shared<LockedUntilOpened>(*file);
  std::weak_ptr<LockedUntilOpened> asking = keyring;
  {
    SettingsStore store(ui_, keyring, temp_.path());
    store.load_all_in_background([](const SettingsStore::SecretsArrival&) {});
    while (!keyring->asked) std::this_thread::yield();  // a real worker, stuck in the keyring
    ASSERT_EQ(store.accounts().size(), 1u);
    store.accounts()[0].display_name = "renamed";
    store.save_accounts();
    store.flush_saves_for_exit();
  }
  const Json written = parse_json(read_file(temp_ / "Settings" / "accounts.json").value()).value();
  ASSERT_EQ(written.size(), 1u) << written.dump();
  EXPECT_EQ(text_field(written[0], "display_name"), "renamed");
  EXPECT_FALSE(written[0].contains("client_secret"));
  EXPECT_EQ(file->load("half", "access_token"), "kept token");
  EXPECT_EQ(file->load("half", "client_secret"), "plain secret");
  keyring->open();
  keyring.reset();
  while (!asking.expired()) std::this_thread::yield();
  ui_.run_pending();
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

// An account with neither id nor name is keyed by its token, which is in the keyring. The start
// does not read the keyring on the GUI thread for it: the account is listed under a key made
// from no token, and once the token is in it finds its saved state and, when it was the active
// one, becomes active again. What was made under the passing key does not stay in the file.
TEST_F(SettingsStoreTest, AnAccountKeyedByItsTokenStartsWithoutWaitingAndFindsItsSavedState) {
  for (const bool token_keyed_active : {true, false}) {
    SCOPED_TRACE(token_keyed_active);
    testing::TempDir folder;
    fs::create_directories(folder / "Settings");
    auto secrets = platform::make_file_secret_store(folder / "Settings" / "secrets.json");
    std::vector<Account> saved = {account("1"), account("")};
    saved[1].access_token = "token b";
    AccountStore(folder / "Settings" / "accounts.json", *secrets).save(saved);
    const std::string named_key = account_key(saved[0]), token_key = account_key(saved[1]);
    Account unread = saved[1];
    unread.access_token.clear();
    const std::string passing_key = account_key(unread);
    ASSERT_NE(passing_key, token_key);
    Json settings = Json::object();
    settings["active_account"] = token_keyed_active ? token_key : named_key;
    settings["accounts"][token_key]["timeline_order"] = Json::array({"Home", "Sent"});
    settings["accounts"][token_key]["messages_timeline_seen"] = true;
    std::ofstream(folder / "Settings" / "settings.json") << settings.dump();

    testing::WorkerQueue workers;
    SettingsStore store(ui_, *secrets, folder.path());
    std::vector<SettingsStore::SecretsArrival> arrivals;
    store.load_all_in_background(
        [&](const SettingsStore::SecretsArrival& arrival) { arrivals.push_back(arrival); });
    ASSERT_TRUE(store.secrets_pending());
    ASSERT_EQ(store.accounts().size(), 2u);
    EXPECT_EQ(store.accounts()[1].access_token, "");
    EXPECT_EQ(store.active_account_key(), named_key);  // the first, until the token is in
    store.load_timeline_order();  // the window shows the first account meanwhile
    store.account_settings(passing_key)["selected_timeline"] = "Sent";
    store.save_settings();

    workers.run_all();
    ui_.run_pending();
    ASSERT_EQ(arrivals.size(), 1u);
    using Renamed = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(arrivals[0].renamed_keys, (Renamed{{passing_key, token_key}}));
    EXPECT_TRUE(arrivals[0].list_changed);
    EXPECT_EQ(arrivals[0].active_changed, token_keyed_active);
    EXPECT_EQ(store.active_account_key(), token_keyed_active ? token_key : named_key);
    EXPECT_EQ(store.accounts()[1].access_token, "token b");
    store.set_active_account_key(token_key);
    EXPECT_EQ(store.load_timeline_order(), (Names{"Home", "Sent", "Mentions", "Notifications"}));
    store.flush_saves();
    const Json written = parse_json(read_file(store.settings_path()).value()).value();
    EXPECT_FALSE(written["accounts"].contains(passing_key)) << written.dump();
    EXPECT_EQ(text_field(written, "active_account"), token_keyed_active ? token_key : named_key);
  }
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

// A keyring that no longer answers is given up on, in its own words: the accounts stay listed
// (not as lost sign-ins), a sign-in made meanwhile goes to the private file, and nothing the
// keyring holds is written over. Once it answers again, the next start has every sign-in.
TEST_F(LockedKeyringTest, AKeyringThatDoesNotAnswerIsSaidAndLosesNoSignIn) {
  save_signed_in_accounts();
  keyring_->set_unanswering(true);
  {
    testing::WorkerQueue workers;
    auto secrets = layered();
    SettingsStore run(ui_, *secrets, temp_.path());
    run.load_all_in_background([](const SettingsStore::SecretsArrival&) {});
    workers.run_all();
    ui_.run_pending();
    ASSERT_FALSE(run.secrets_pending());
    ASSERT_EQ(run.accounts().size(), 2u);
    EXPECT_EQ(run.startup_notices(),
              (Names{"The keyring did not answer within 1 second. The account sign-ins it holds "
                     "were not read; they are kept, and read at the next start. New sign-ins are "
                     "kept in a private file, Settings/secrets.json, that only you can read."}));
    run.accounts()[0].access_token = "token 1 again";
    run.accounts()[0].client_secret = "secret 1 again";
    run.save_accounts();
    run.flush_saves();
    EXPECT_EQ(in_file().size(), 1u);
    EXPECT_TRUE(testing::only_owner_may_open(secrets_file_));
  }
  keyring_->set_unanswering(false);
  auto secrets = layered();
  SettingsStore next(ui_, *secrets, temp_.path());
  next.load_all();
  ASSERT_EQ(next.accounts().size(), 2u);
  EXPECT_EQ(next.accounts()[0].access_token, "token 1 again");
  EXPECT_EQ(next.accounts()[1].access_token, "token 2");
  EXPECT_EQ(next.accounts()[1].client_secret, "secret 2");
}

}  // namespace
}  // namespace ferrow
