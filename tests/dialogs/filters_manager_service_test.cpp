/*
 * Drives the filters manager through a real Mastodon client against a scripted HTTP server, so
 * what gets checked is the requests that arrive there. The scripted host stands in for the window:
 * a modal run copies the model's rows, selects the first and returns the next queued end, after
 * which the manager sends the matching request and shows the window again. Once the queue is empty
 * the run returns close. Replies have to be registered before the manager opens, because opening
 * already fetches the filters.
 */
#include <gtest/gtest.h>

#include <deque>

#include "dialogs/filters_manager.hpp"
#include "net/mastodon_client.hpp"
#include "support/store_fixture.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

using testing::ScriptedResponse;
using testing::TestServer;

// The manager over a real Mastodon client; each modal run of the window ends as scripted.
class Host : public FiltersManagerHost {
 public:
  explicit Host(const std::string& url) {
    Account account;
    // The instance ends in a slash while the registered paths begin with one; requests still have
    // to match those paths exactly.
    account.instance = url + "/";
    account.access_token = "token";
    account.account_id = "1";
    client_ = std::make_shared<MastodonClient>(account);
  }
  std::shared_ptr<SocialClient> client() const override { return client_; }
  void show_error(const std::string& message) override { said.push_back("error: " + message); }
  void speak(const std::string& text) override { said.push_back(text); }
  void set_status_text(const std::string&) override {}
  bool confirm(const std::string&, const std::string&) override { return true; }
  void load_current_area() override {}
  // Rows are rebuilt on every run, so after the manager returns they show what the last run saw.
  // Selecting row 0 gives a delete request its target.
  FiltersWindowEnd run_filters_window(FiltersManagerModel& model) override {
    rows.clear();
    for (const Json& filter : model.server_filters()) rows.push_back(server_filter_row(filter));
    model.select_server(0);
    if (ends.empty()) return FiltersWindowEnd::close;
    FiltersWindowEnd end = ends.front();
    ends.pop_front();
    return end;
  }
  std::optional<ServerFilterAnswer> ask_server_filter() override {
    return ServerFilterAnswer{"Spoilers", {"home", "thread"}, "warn", "finale", true, 604800};
  }
  std::shared_ptr<void> busy_cursor() override { return nullptr; }

  std::shared_ptr<MastodonClient> client_;
  std::deque<FiltersWindowEnd> ends;
  std::vector<std::string> said, rows;
};

TEST(FiltersManagerService, ListsCreatesAndDeletesThroughTheSecondFiltersApi) {
  TestServer server;
  // This reply is fixed, so f1 is still row 0 after the POST, and the DELETE goes to f1 rather
  // than to the new f2.
  const std::string listed = R"([{"id": "f1", "title": "Old", "filter_action": "hide",
      "keywords": [{"keyword": "a"}, {"keyword": "b"}]}])";
  server.on("GET", "/api/v2/filters", ScriptedResponse{200, listed});
  server.on("POST", "/api/v2/filters", ScriptedResponse{200, R"({"id": "f2"})"});
  server.on("DELETE", "/api/v2/filters/f1", ScriptedResponse{200, "{}"});
  testing::StoreFixture fixture;
  fixture.add_account("1", "me");
  Host host(server.url());
  host.ends = {FiltersWindowEnd::add_server_filter, FiltersWindowEnd::delete_server_filter};
  FiltersManager(host, fixture.store).on_filters_manager();

  EXPECT_EQ(host.rows, std::vector<std::string>{"Old, hide, a, b"});
  auto posts = server.requests("POST", "/api/v2/filters");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].param("title"), "Spoilers");
  EXPECT_EQ(posts[0].param_values("context[]"), (std::vector<std::string>{"home", "thread"}));
  EXPECT_EQ(posts[0].param("keywords_attributes[0][whole_word]"), "true");
  EXPECT_EQ(posts[0].param("expires_in"), "604800");
  EXPECT_EQ(posts[0].header("authorization"), "Bearer token");
  EXPECT_EQ(server.count("DELETE", "/api/v2/filters/f1"), 1u);
  // Opening, and the refresh after each change.
  EXPECT_EQ(server.count("GET", "/api/v2/filters"), 3u);
  EXPECT_EQ(host.said,
            (std::vector<std::string>{"Server filter created", "Server filter deleted"}));
}

TEST(FiltersManagerService, AServerWithoutTheApiSaysSoOnce) {
  TestServer server;
  // A 404 gives the plain notice, spoken without the "error: " prefix that show_error would add.
  server.on("GET", "/api/v2/filters", ScriptedResponse{404, R"({"error": "Not found"})"});
  testing::StoreFixture fixture;
  fixture.add_account("1", "me");
  Host host(server.url());
  FiltersManager(host, fixture.store).on_filters_manager();
  EXPECT_EQ(host.said, std::vector<std::string>{NO_SERVER_FILTERS});
  EXPECT_TRUE(host.rows.empty());

  // Any other failure is an error with its text.
  server.on("GET", "/api/v2/filters", ScriptedResponse{403, R"({"error": "Forbidden"})"});
  host.said.clear();
  FiltersManager(host, fixture.store).on_filters_manager();
  ASSERT_EQ(host.said.size(), 1u);
  // With position 0, rfind can match only at the start, so this is a prefix test that leaves the
  // server's own text open.
  EXPECT_EQ(host.said[0].rfind("error: Could not load server filters. ", 0), 0u) << host.said[0];
}

}  // namespace
}  // namespace ferrow
