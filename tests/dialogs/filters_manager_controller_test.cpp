/*
 * Plays scripted sessions of the filters manager and checks the messages, the stored filters and
 * the requests. Each run() builds a FiltersManager, which opens its window through
 * Host::run_filters_window. That call takes the next Step, applies it to the model and returns how
 * the window ended. An end such as add, delete or refresh makes the manager do the server work
 * while no window is attached and then open the window again; close finishes the session. Local
 * filters end up in the settings store, and the timeline is reloaded once if they changed.
 */
#include "dialogs/filters_manager.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "base/answers.hpp"
#include "compose/fake_posting_client.hpp"
#include "dialogs/manager_window_fake.hpp"
#include "net/http.hpp"
#include "support/store_fixture.hpp"

namespace ferrow {
namespace {

// The text must be valid JSON, as the parse result is dereferenced at once.
Json record(const char* text) { return *parse_json(text); }

class FakeFiltersClient : public testing::FakePostingClient {
 public:
  Json filters() override {
    // Counted before the error is thrown, so failed loads count too.
    ++loads;
    // A stored exception keeps its type, which matters: an HttpError 404 and a plain runtime_error
    // lead to different messages.
    if (load_error) std::rethrow_exception(load_error);
    return server;
  }
  Json create_filter(const FilterDraft& draft) override {
    // Thrown before the draft is recorded, so `created` holds only the filters the server took.
    if (!create_error.empty()) throw std::runtime_error(create_error);
    created.push_back(draft);
    server.push_back(Json{{"id", "new"}, {"title", draft.title}});
    return Json::object();
  }
  Json delete_filter(const std::string& id) override {
    // Recorded only: the filter stays in `server`, so later loads still list it and the indexes
    // into `server` do not shift.
    deleted.push_back(id);
    return Json::object();
  }
  Json server = Json::array();
  std::exception_ptr load_error;
  std::string create_error;
  int loads = 0;
  std::vector<FilterDraft> created;
  std::vector<std::string> deleted;
};

// The window: each modal run plays one scripted step against the model, then ends as told.
struct Step {
  std::function<void(FiltersManagerModel&)> act;
  FiltersWindowEnd end;
};

class FakeWindow : public testing::SayingWindow<FiltersManagerView> {
 public:
  void show_local_rows(const std::vector<std::string>& rows,
                       std::optional<std::size_t> selected) override {
    local_rows = rows;
    local_selected = selected;
  }
  void show_server_rows(const std::vector<std::string>& rows,
                        std::optional<std::size_t> selected) override {
    server_rows = rows;
    server_selected = selected;
  }
  std::optional<LocalFilterAnswer> edit_local_filter(const std::string& title,
                                                     const Json* filter) override {
    titles.push_back(title);
    // Null for a new filter, otherwise a copy of the one being edited, so a test can compare its
    // id with the stored one later.
    edited = filter ? *filter : Json();
    // Answers are used up in order; with none left the dialog returns nullopt.
    if (edits.empty()) return std::nullopt;
    auto answer = edits.front();
    edits.pop_front();
    return answer;
  }

  std::vector<std::string> local_rows, server_rows, titles;
  std::optional<std::size_t> local_selected, server_selected;
  std::deque<std::optional<LocalFilterAnswer>> edits;
  Json edited;
};

class Host : public FiltersManagerHost {
 public:
  std::shared_ptr<SocialClient> client() const override { return client_; }
  void show_error(const std::string& message) override { events.push_back("error: " + message); }
  void speak(const std::string& text) override { events.push_back(text); }
  void set_status_text(const std::string&) override {}
  // Says yes every time. Server filter deletions ask here, while local ones ask through the window
  // and are found in its `said`.
  bool confirm(const std::string& message, const std::string& title) override {
    events.push_back("ask: " + message + " | " + title);
    return true;
  }
  void load_current_area() override { ++reloads; }
  // The window is attached just for the length of the step, and the snapshot is taken after the
  // step has acted, so it shows the local filters as this window left them.
  FiltersWindowEnd run_filters_window(FiltersManagerModel& model) override {
    model.attach(&window);
    // An empty script closes the window. That ends the session even when the last scripted step
    // asked for a server action, after which the window opens again. The step is copied here, so
    // pop_front does not destroy it.
    Step step = steps.empty() ? Step{{}, FiltersWindowEnd::close} : steps.front();
    if (!steps.empty()) steps.pop_front();
    if (step.act) step.act(model);
    snapshots.push_back(model.get_local_filters());
    model.attach(nullptr);
    return step.end;
  }
  std::optional<ServerFilterAnswer> ask_server_filter() override { return server_answer; }
  std::shared_ptr<void> busy_cursor() override {
    ++busy;
    return nullptr;
  }

  std::shared_ptr<FakeFiltersClient> client_ = std::make_shared<FakeFiltersClient>();
  FakeWindow window;
  std::deque<Step> steps;
  std::vector<Json> snapshots;
  std::vector<std::string> events;
  std::optional<ServerFilterAnswer> server_answer;
  int reloads = 0;
  int busy = 0;
};

class FiltersManagerTest : public ::testing::Test {
 protected:
  FiltersManagerTest() { fixture_.add_account("1", "me"); }
  SettingsStore& store() { return fixture_.store; }
  // A new manager each time, so what one run leaves to the next sits in the store and the host.
  void run() { FiltersManager(host_, store()).on_filters_manager(); }
  static LocalFilterAnswer answer(std::string name, std::string text = {}) {
    return LocalFilterAnswer{std::move(name), true, std::move(text), {"boosts"}};
  }

  testing::StoreFixture fixture_;
  Host host_;
};

TEST_F(FiltersManagerTest, AddEditDeleteLocalFiltersAndReloadOnlyWhenChanged) {
  run();
  EXPECT_EQ(host_.reloads, 0) << "opening and closing without changes";

  // One answer per dialog: the first is added, the blank name is refused, and the third renames
  // Boosts. The edit needs no select_local, as the added filter is already selected.
  host_.window.edits = {answer("Boosts"), answer("  "), answer("Renamed", "cats")};
  host_.steps = {{[](FiltersManagerModel& m) {
                    m.on_new_local_filter();
                    m.on_new_local_filter();  // no name: refused
                    m.on_edit_local_filter();
                  },
                  FiltersWindowEnd::close}};
  run();
  EXPECT_EQ(host_.window.titles,
            (std::vector<std::string>{"New FerrowSocial Filter", "New FerrowSocial Filter",
                                      "Edit FerrowSocial Filter"}));
  EXPECT_EQ(host_.window.said,
            (std::vector<std::string>{"Filter added", "info: Filter name is required.",
                                      "Filter updated"}));
  EXPECT_EQ(host_.window.local_rows, std::vector<std::string>{"Renamed, enabled"});
  const Json& stored = store().local_filters();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["contains_text"], "cats");
  EXPECT_EQ(stored[0]["id"], host_.window.edited["id"]) << "editing keeps the id";
  // Two changes in one session still cause one reload.
  EXPECT_EQ(host_.reloads, 1);

  // A second filter, then the first deleted: the list keeps a row selected.
  host_.window.said.clear();
  host_.window.edits = {answer("Second")};
  host_.steps = {{[](FiltersManagerModel& m) {
                    m.on_new_local_filter();
                    // Second was added below Renamed, so row 0 is Renamed. Once that is gone,
                    // Second moves up to row 0 and is selected.
                    m.select_local(0);
                    m.on_delete_local_filter();
                  },
                  FiltersWindowEnd::close}};
  run();
  EXPECT_EQ(host_.window.said,
            (std::vector<std::string>{"Filter added", "ask: Delete Renamed? | Delete Filter",
                                      "Filter deleted"}));
  EXPECT_EQ(host_.window.local_rows, std::vector<std::string>{"Second, enabled"});
  EXPECT_EQ(host_.window.local_selected, std::optional<std::size_t>(0));
  // The count runs on from the first part: one more reload for this session.
  EXPECT_EQ(host_.reloads, 2);
}

TEST_F(FiltersManagerTest, DeleteAnsweredNoAndEditWithoutSelectionChangeNothing) {
  store().set_local_filters(record(R"([{"id": "a", "name": "", "enabled": false}])"));
  host_.window.yes = false;
  host_.steps = {{[](FiltersManagerModel& m) {
                    // No row was selected by hand, yet the question names the filter: the window
                    // opens with the first row selected.
                    m.on_delete_local_filter();
                    m.select_local(std::nullopt);
                    m.on_edit_local_filter();
                  },
                  FiltersWindowEnd::close}};
  run();
  EXPECT_EQ(host_.window.local_rows, std::vector<std::string>{"Unnamed filter, disabled"});
  EXPECT_EQ(host_.window.said,
            (std::vector<std::string>{"ask: Delete Unnamed filter? | Delete Filter",
                                      "No filter is selected."}));
  EXPECT_TRUE(host_.window.titles.empty());
  EXPECT_EQ(host_.reloads, 0);
}

TEST_F(FiltersManagerTest, LocalEditsSurviveServerOperationsThatFail) {
  host_.client_->create_error = "HTTP 422";
  host_.server_answer = ServerFilterAnswer{"Spoilers", {"home"}, "warn", "finale", true, 86400};
  host_.window.edits = {answer("Kept")};
  // The local filter is added in the window that then ends with the failing server action. The
  // second window has to show it again, which the two snapshots compare.
  host_.steps = {{[](FiltersManagerModel& m) { m.on_new_local_filter(); },
                  FiltersWindowEnd::add_server_filter},
                 {{}, FiltersWindowEnd::close}};
  run();
  ASSERT_EQ(host_.snapshots.size(), 2u);
  EXPECT_EQ(host_.snapshots[1], host_.snapshots[0]) << "the reopened window has the same filters";
  EXPECT_EQ(host_.events.back(), "error: Could not create server filter. HTTP 422");
  EXPECT_EQ(store().local_filters().size(), 1u);
  EXPECT_EQ(host_.reloads, 1);
}

TEST_F(FiltersManagerTest, ServerFiltersListedCreatedAndDeleted) {
  // f2 has an empty title, no action and no keywords, so its row falls back to "Unnamed filter",
  // "warn" and "no keywords".
  host_.client_->server = record(R"([{"id": "f1", "title": "Spoilers", "filter_action": "hide",
      "keywords": [{"keyword": "finale"}, {"keyword": "ending"}]},
      {"id": "f2", "title": "", "keywords": []}])");
  // The blanks around title and keyword must not reach the draft.
  host_.server_answer =
      ServerFilterAnswer{" Cats ", {"home", "public"}, "blur", " cat ", false, {}};
  // Three steps and the closing one of the empty script make four windows. Row 0 is still f1 in
  // the second, as the new filter is appended at the end of the server's list.
  host_.steps = {
      {{}, FiltersWindowEnd::add_server_filter},
      {[](FiltersManagerModel& m) { m.select_server(0); }, FiltersWindowEnd::delete_server_filter},
      {{}, FiltersWindowEnd::refresh}};
  run();
  ASSERT_EQ(host_.client_->created.size(), 1u);
  const FilterDraft& draft = host_.client_->created[0];
  EXPECT_EQ(draft.title, "Cats");
  EXPECT_EQ(draft.contexts, (std::vector<std::string>{"home", "public"}));
  EXPECT_EQ(draft.filter_action, "blur");
  EXPECT_EQ(draft.keyword, "cat");
  EXPECT_EQ(host_.client_->deleted, std::vector<std::string>{"f1"});
  EXPECT_EQ(host_.events,
            (std::vector<std::string>{"Server filter created",
                                      "ask: Delete Spoilers? | Delete Server Filter",
                                      "Server filter deleted", "Server filters refreshed"}));
  // The rows as first listed.
  EXPECT_EQ(server_filter_row(host_.client_->server[1]), "Unnamed filter, warn, no keywords");
  EXPECT_EQ(server_filter_row(record(R"({"title": "Spoilers", "filter_action": "hide",
      "keywords": [{"keyword": "finale"}, {"keyword": "ending"}]})")),
            "Spoilers, hide, finale, ending");
  // One load for the first window and one after each of the three server actions.
  EXPECT_EQ(host_.client_->loads, 4);
  // The four loads plus the create and the delete.
  EXPECT_EQ(host_.busy, 6);
}

TEST_F(FiltersManagerTest, ServerFilterRefusalsComeBeforeAnyRequest) {
  // Each answer is wrong in one field alone: a blank name, no context, a blank keyword. A single
  // space counts as empty.
  struct Case {
    ServerFilterAnswer answer;
    const char* error;
  } cases[] = {
      {{" ", {"home"}, "hide", "x", false, {}}, "error: Filter name is required."},
      {{"Name", {}, "hide", "x", false, {}}, "error: Choose at least one server context."},
      {{"Name", {"home"}, "hide", " ", false, {}},
       "error: Contains text is required for server filters."},
  };
  for (const auto& c : cases) {
    host_.events.clear();
    host_.server_answer = c.answer;
    host_.steps = {{{}, FiltersWindowEnd::add_server_filter}};
    run();
    EXPECT_EQ(host_.events, std::vector<std::string>{c.error});
  }
  host_.events.clear();
  host_.steps = {{[](FiltersManagerModel& m) { m.select_server(std::nullopt); },
                  FiltersWindowEnd::delete_server_filter}};
  run();
  // The whole list is compared, so no question may come before the error.
  EXPECT_EQ(host_.events, std::vector<std::string>{"error: No server filter selected."});
  EXPECT_TRUE(host_.client_->created.empty());
}

TEST_F(FiltersManagerTest, LoadFailuresAndServersWithoutFilters) {
  // Any failure is reported and the window opens with an empty server list.
  host_.client_->load_error = std::make_exception_ptr(std::runtime_error("timed out"));
  run();
  EXPECT_EQ(host_.events,
            std::vector<std::string>{"error: Could not load server filters. timed out"});
  EXPECT_TRUE(host_.window.server_rows.empty());

  // A server without the filters API says so in one sentence, also for its server buttons.
  host_.events.clear();
  host_.client_->load_error = std::make_exception_ptr(HttpError(404, "Not Found", {}, ""));
  // Three messages are expected: from the first load, the add button and the refresh.
  host_.steps = {{{}, FiltersWindowEnd::add_server_filter}, {{}, FiltersWindowEnd::refresh}};
  // All fields are filled, so the refusal cannot come from the field checks.
  host_.server_answer = ServerFilterAnswer{"a", {"home"}, "hide", "b", false, {}};
  run();
  EXPECT_EQ(host_.events, std::vector<std::string>(3, NO_SERVER_FILTERS));
  EXPECT_TRUE(host_.client_->created.empty());
}

TEST_F(FiltersManagerTest, WithoutClientTheWindowStaysShutAndSaysWhy) {
  host_.client_.reset();
  // This step is never taken: no snapshot means run_filters_window was not called.
  host_.steps = {{{}, FiltersWindowEnd::add_server_filter}};
  run();
  EXPECT_TRUE(host_.snapshots.empty());
  EXPECT_EQ(host_.events, std::vector<std::string>{"error: " + std::string(NO_ACCOUNT_MESSAGE)});
}

}  // namespace
}  // namespace ferrow
