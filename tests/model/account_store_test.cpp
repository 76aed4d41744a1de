/*
 * Checks that accounts survive saving and loading while their secrets live apart from
 * accounts.json. The fixture pairs an AccountStore with a file-backed secret store in one
 * temporary folder; tests write a file or save records, then look at the raw text, the secret
 * store or a second AccountStore. The link between the two files is the secret_id, which a save
 * gives to the caller's own records. CountingSecrets sits between the two stores where the number
 * of writes matters.
 */
#include "model/account_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/files.hpp"
#include "support/private_files.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {
namespace fs = std::filesystem;

class AccountStoreTest : public ::testing::Test {
 protected:
  // Creates the folder first, as the temporary one starts without Settings. Binary mode keeps the
  // bytes exact, which the damaged-file cases rely on.
  void write_accounts(const std::string& text) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << text;
  }
  std::string file_text() { return read_file(file_).value_or(""); }

  // Members are initialised in this order and each uses those above it, so temp_ must stay first.
  // It is also destroyed last, after the stores that use its folder.
  testing::TempDir temp_;
  fs::path file_ = temp_ / "Settings" / "accounts.json";
  std::unique_ptr<platform::SecretStore> secrets_ =
      platform::make_file_secret_store(temp_ / "Settings" / "secrets.json");
  AccountStore store_{file_, *secrets_};
};

TEST_F(AccountStoreTest, OlderFileWithPlainSecretsLoadsAndIsNeverWrittenBackInPlain) {
  write_accounts(R"([
    {"instance": "https://a.example", "client_id": "ca", "client_secret": "sa", "access_token": "ta",
     "display_name": "zoe", "account_id": "1", "platform": "mastodon"},
    {"instance": "https://bsky.social", "client_id": "zoe.bsky.social", "client_secret": "refresh",
     "access_token": "access", "display_name": "zoe.bsky.social", "account_id": "did:plc:z",
     "platform": "bluesky"}])");
  auto accounts = store_.load();
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0].access_token, "ta");
  EXPECT_EQ(accounts[1].client_secret, "refresh");
  EXPECT_TRUE(accounts[1].is_bluesky());

  store_.save(accounts);
  const std::string text = file_text();
  // Short values are searched with their JSON quotes, so that "sa" or "ta" inside a longer word
  // does not count as a leak. The member names must be gone too, not just their values.
  for (const char* secret :
       {"\"sa\"", "\"ta\"", "refresh", "\"access\"", "client_secret", "access_token"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  EXPECT_TRUE(testing::only_owner_may_open(temp_ / "Settings" / "secrets.json"));

  // A second store has only the two files to go by, so the secrets must come back through the
  // secret store.
  AccountStore again(file_, *secrets_);
  auto reloaded = again.load();
  ASSERT_EQ(reloaded.size(), 2u);
  EXPECT_EQ(reloaded[0].access_token, "ta");
  EXPECT_EQ(reloaded[0].client_secret, "sa");
  EXPECT_EQ(reloaded[1].access_token, "access");
  EXPECT_EQ(reloaded[1].account_id, "did:plc:z");
}

TEST_F(AccountStoreTest, WrittenFormKeepsTheMemberOrder) {
  Account a{.instance = "https://a.example",
            .client_id = "ca",
            .client_secret = "s",
            .access_token = "t"};
  a.display_name = "Zo\u00eb";
  std::vector<Account> accounts{a};
  store_.save(accounts);
  auto parsed = parse_json(file_text());
  ASSERT_TRUE(parsed && parsed->is_array());
  std::vector<std::string> keys;
  // Comparing the keys in sequence works because Json keeps members in the order they were read.
  // Neither secret is among them; secret_id stands in their place.
  for (auto it = (*parsed)[0].begin(); it != (*parsed)[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"instance", "client_id", "display_name", "account_id",
                                            "platform", "secret_id"}));
  EXPECT_NE(file_text().find("Zo\\u00eb"), std::string::npos);
}

TEST_F(AccountStoreTest, BadElementsAreSkippedButKeptInTheFile) {
  // Only the second element is usable. The first is no object, the third lacks client_secret and
  // the fourth has a number as its instance.
  write_accounts(R"([
    "not an object",
    {"instance": "https://a.example", "client_id": "c", "client_secret": "s", "access_token": "t",
     "future_member": {"x": 1}},
    {"instance": "https://b.example", "client_id": "c", "access_token": "t"},
    {"instance": 5, "client_id": "c", "client_secret": "s", "access_token": "t"}])");
  auto accounts = store_.load();
  ASSERT_EQ(accounts.size(), 1u);  // an unknown member does not cost the account
  EXPECT_EQ(accounts[0].instance, "https://a.example");
  EXPECT_EQ(accounts[0].platform, "mastodon");

  store_.save(accounts);
  auto parsed = parse_json(file_text());
  ASSERT_TRUE(parsed);
  // One loaded account plus the three elements that could not be read: saving must not drop what
  // it does not understand.
  EXPECT_EQ(parsed->size(), 4u);
  EXPECT_EQ(file_text().find("\"t\""),
            std::string::npos);  // kept elements lose their plain secrets
  EXPECT_EQ(store_.load().size(), 1u);
}

TEST_F(AccountStoreTest, DamagedOrForeignFilesReadAsNoAccountsAndAreKeptAside) {
  // An object instead of a list, a list cut short, and bytes that are not valid UTF-8.
  for (const char* text : {"{\"instance\": \"x\"}", "[{", "\xff\xfe[]"}) {
    write_accounts(text);
    EXPECT_TRUE(store_.load().empty()) << text;
  }
  int copies = 0;
  // rfind at position 0 tests for a prefix, and the true or false result adds 1 or 0.
  for (const auto& entry : fs::directory_iterator(file_.parent_path()))
    copies += entry.path().filename().string().rfind("accounts.json.damaged-", 0) == 0;
  // Not three, since copies made in quick succession may share a name.
  EXPECT_GE(copies, 1);
  // A missing file is an ordinary empty start, not an error.
  fs::remove(file_);
  EXPECT_TRUE(store_.load().empty());
}

TEST_F(AccountStoreTest, ARemovedAccountTakesItsSecretsAlong) {
  Account a{
      .instance = "https://a.example", .client_id = "c", .client_secret = "s", .access_token = "t"};
  std::vector<Account> accounts{a};
  store_.save(accounts);
  auto loaded = store_.load();
  ASSERT_EQ(loaded.size(), 1u);
  const std::string id = loaded[0].secret_id;
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(secrets_->load(id, "access_token"), "t");
  std::vector<Account> none;
  // An account missing from the saved list counts as removed, so its secrets are deleted by the id
  // it was stored under.
  store_.save(none);
  EXPECT_FALSE(secrets_->load(id, "access_token"));
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

// Counts what reaches the protected store, to show which saves touch it.
class CountingSecrets final : public platform::SecretStore {
 public:
  // Holds only a reference, so the inner store must outlive this one.
  explicit CountingSecrets(platform::SecretStore& inner) : inner_(inner) {}
  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    return inner_.load(id, field);
  }
  void store(const std::string& id, const std::string& field, const std::string& value) override {
    ++writes;
    ids.insert(id);
    inner_.store(id, field, value);
  }
  void store_all(const std::vector<platform::SecretEntry>& entries) override {
    // One call counts as one write however many entries it carries; this lets a test tell a batch
    // from a row of single stores.
    ++writes;
    for (const auto& entry : entries) ids.insert(entry.secret_id);
    inner_.store_all(entries);
  }
  void remove(const std::string& id, const std::string& field) override {
    ++writes;
    inner_.remove(id, field);
  }
  std::string name() const override { return "counting"; }

  int writes = 0;
  std::set<std::string> ids;

 private:
  platform::SecretStore& inner_;
};

TEST_F(AccountStoreTest, AnAccountKeepsItsSecretIdAndUnchangedSecretsAreNotRewritten) {
  CountingSecrets counting(*secrets_);
  AccountStore store(file_, counting);
  std::vector<Account> accounts = {{.instance = "https://a.example",
                                    .client_id = "c",
                                    .client_secret = "s",
                                    .access_token = "t"}};
  store.save(accounts);
  const std::string id = accounts[0].secret_id;
  ASSERT_FALSE(id.empty());  // the caller's record learns the id
  // The first save may take any number of writes; the later checks only compare against it.
  const int first_writes = counting.writes;
  store.save(accounts);
  store.save(accounts);
  EXPECT_EQ(accounts[0].secret_id, id);
  EXPECT_EQ(counting.writes, first_writes);
  // A save that made a new id each time would leave more than one here.
  EXPECT_EQ(counting.ids, std::set<std::string>{id});

  accounts[0].access_token = "refreshed";
  store.save(accounts);
  EXPECT_EQ(accounts[0].secret_id, id);
  EXPECT_GT(counting.writes, first_writes);
  // Read from the inner store directly, past the counter, to show that the new token replaced the
  // old one under the same id.
  EXPECT_EQ(secrets_->load(id, "access_token"), "refreshed");
  auto reloaded = AccountStore(file_, *secrets_).load();
  ASSERT_EQ(reloaded.size(), 1u);
  EXPECT_EQ(reloaded[0].secret_id, id);
  EXPECT_EQ(reloaded[0].access_token, "refreshed");
}

TEST_F(AccountStoreTest, PlainSecretsOfManyAccountsMoveInOneWrite) {
  Json list = Json::array();
  for (int i = 0; i < 1500; ++i)
    list.push_back(Json{{"instance", "https://m" + std::to_string(i) + ".example"},
                        {"client_id", "c"},
                        {"client_secret", "s" + std::to_string(i)},
                        {"access_token", "t" + std::to_string(i)}});
  write_accounts(list.dump());
  // Counting starts before the load, so the single write allowed below covers the load and the
  // save together.
  CountingSecrets counting(*secrets_);
  AccountStore store(file_, counting);
  auto accounts = store.load();
  ASSERT_EQ(accounts.size(), 1500u);
  store.save(accounts);
  // 1500 accounts with two secrets each make 3000 entries, all in one store_all call.
  EXPECT_EQ(counting.writes, 1);
  auto reloaded = AccountStore(file_, *secrets_).load();
  ASSERT_EQ(reloaded.size(), 1500u);
  EXPECT_EQ(reloaded[1499].access_token, "t1499");
}

}  // namespace
}  // namespace ferrow
