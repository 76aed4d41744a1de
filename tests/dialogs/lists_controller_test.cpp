/*
 * Runs the lists manager against an in-memory server and checks the requests sent, the lines
 * spoken and the rows and selection shown next. The manager shows the host's window, acts on the
 * queued answer and shows it again, until an empty queue yields the default answer that closes it.
 * Adding an account goes through workers whose results return on the UI loop; both are stepped by
 * hand, usually from the hook that runs while the window is up. Evidence collects in two logs, the
 * client's calls and the host's log. Answers and client must be in place before the manager
 * starts.
 */
#include <gtest/gtest.h>

#include <deque>

#include "../compose/fake_posting_client.hpp"
#include "dialogs/lists.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

// A server's lists and members held in memory; `fail` makes the named call throw.
class ListsClient : public testing::FakePostingClient {
 public:
  Json lists() override {
    maybe_fail("lists");
    return server_lists;
  }
  // Failure is checked before anything is logged or stored, so a create that throws leaves both
  // calls and server_lists as they were.
  Json create_list(const std::string& title, const std::string& policy, bool exclusive) override {
    maybe_fail("create_list");
    calls.push_back("create " + title + " " + policy + (exclusive ? " hidden" : ""));
    // The id uses the call count after the push above, so a create that is the first logged call
    // gets n1. Clearing calls between creates would hand out the same id again.
    Json list = {{"id", "n" + std::to_string(calls.size())},
                 {"title", title},
                 {"replies_policy", policy},
                 {"exclusive", exclusive}};
    server_lists.push_back(list);
    return list;
  }
  // The stored list is left alone, so an edit shows up in calls but not in the rows of the next
  // refresh.
  Json update_list(const std::string& id, const std::string& title, const std::string& policy,
                   bool exclusive) override {
    maybe_fail("update_list");
    calls.push_back("update " + id + " " + title + " " + policy + (exclusive ? " hidden" : ""));
    return Json::object();
  }
  Json delete_list(const std::string& id) override {
    maybe_fail("delete_list");
    calls.push_back("delete " + id);
    // Erasing invalidates the iterator, so the loop stops at once. An unknown id removes nothing
    // and still returns normally.
    for (auto it = server_lists.begin(); it != server_lists.end(); ++it)
      if ((*it)["id"] == id) {
        server_lists.erase(it);
        break;
      }
    return Json::object();
  }
  // The same members come back whichever list is asked for.
  Json list_accounts(const std::string&) override {
    maybe_fail("list_accounts");
    return members;
  }
  Json add_account_to_list(const std::string& list, const std::string& account) override {
    maybe_fail("add_account_to_list");
    calls.push_back("add " + list + " " + account);
    return Json::object();
  }
  Json remove_account_from_list(const std::string& list, const std::string& account) override {
    maybe_fail("remove_account_from_list");
    calls.push_back("remove " + list + " " + account);
    for (auto it = members.begin(); it != members.end(); ++it)
      if ((*it)["id"] == account) {
        members.erase(it);
        break;
      }
    return Json::object();
  }
  // The lookup is logged before it can throw, so a failed one still appears in calls. "nobody" is
  // the account that does not exist; another name such as bob gets the id u-bob.
  Json account_lookup(const std::string& acct) override {
    calls.push_back("lookup " + acct);
    if (acct == "nobody") throw std::runtime_error("HTTP Error 404: Not Found");
    return {{"id", "u-" + acct}, {"acct", acct}};
  }
  // Not logged, so the follow check does not appear in the expected call sequences.
  Json relationship(const std::string&) override { return relation; }

  void maybe_fail(const std::string& call) {
    // The default empty fail equals none of the names passed in, so nothing throws until a test
    // sets it.
    if (call == fail) throw std::runtime_error("HTTP Error 500: Internal Server Error");
  }

  Json server_lists = Json::array();
  Json members = Json::array();
  Json relation = {{"following", true}};
  std::vector<std::string> calls;
  std::string fail;
};

struct ListsFakeHost : ListsHost {
  std::shared_ptr<SocialClient> client() const override { return client_; }
  void set_status_text(const std::string& text) override { log.push_back("status: " + text); }
  void speak(const std::string& text) override { log.push_back("speak: " + text); }
  void show_error(const std::string& text) override {
    EXPECT_EQ(busy_now, 0) << "the error box opened under the busy cursor";
    log.push_back("error: " + text);
  }
  // Gone before any answer or window: a box under a busy cursor reads as a hung program.
  std::shared_ptr<void> busy_cursor() override {
    ++busy_shown;
    ++busy_now;
    // A shared_ptr made from nullptr with a deleter still runs that deleter when its last copy
    // goes, so busy_now drops exactly when the cursor is released. Counting rather than a flag
    // keeps overlapping cursors balanced. The deleter uses this host, which therefore has to
    // outlive the cursor.
    return std::shared_ptr<void>(nullptr, [this](void*) { --busy_now; });
  }
  bool confirm(const std::string& message, const std::string& title) override {
    log.push_back("ask: " + title + ": " + message);
    return yes;
  }
  std::vector<std::string> selected_post_users() override { return {"@amy"}; }
  ListsManagerAnswer run_lists_manager(const std::vector<std::string>& rows,
                                       int selected) override {
    EXPECT_EQ(busy_now, 0) << "the manager shows under the busy cursor";
    shown_rows.push_back(rows);
    shown_selected.push_back(selected);
    // The hook comes before the answer is taken, so work started by the previous answer can finish
    // while this window is up. That holds for the closing run too, which has no queued answer.
    if (while_shown) while_shown();
    if (manager_answers.empty()) return {};
    ListsManagerAnswer answer = manager_answers.front();
    manager_answers.pop_front();
    if (answer.selected == -2) answer.selected = selected;  // keep what the window got
    return answer;
  }
  std::optional<ListEditValues> edit_list(const ListEditForm& form) override {
    edit_forms.push_back(form);
    return edit_answer;
  }
  std::optional<std::string> choose_user(const std::string& title,
                                         const std::vector<std::string>& entries) override {
    log.push_back("choose: " + title + " (" + std::to_string(entries.size()) + ")");
    if (!later_typed.empty()) {
      std::optional<std::string> now = typed;
      typed = later_typed.front();
      later_typed.pop_front();
      return now;
    }
    return typed;
  }
  ListMembersAnswer run_list_members(const std::string& title, const std::vector<std::string>& rows,
                                     int selected) override {
    log.push_back("members: " + title + " " + std::to_string(rows.size()) + " at " +
                  std::to_string(selected));
    if (member_answers.empty()) return {};
    ListMembersAnswer answer = member_answers.front();
    member_answers.pop_front();
    // The selection passed in is returned as it came, so an empty member list answers -1, no row.
    if (answer.selected == -2) answer.selected = selected;
    return answer;
  }
  void open_list_timeline(const std::string& id, const std::string& title) override {
    log.push_back("open " + id + " " + title);
  }
  void close_list_timeline(const std::string& name) override { log.push_back("close " + name); }

  // Held by its concrete type so tests can read calls and set fail without a cast. A test that
  // swaps in a subclass has to copy server_lists over if it wants the fixture's lists.
  std::shared_ptr<ListsClient> client_ = std::make_shared<ListsClient>();
  std::vector<std::string> log;
  std::deque<ListsManagerAnswer> manager_answers;
  std::deque<ListMembersAnswer> member_answers;
  std::vector<std::vector<std::string>> shown_rows;
  std::vector<int> shown_selected;
  std::vector<ListEditForm> edit_forms;
  std::optional<ListEditValues> edit_answer;
  std::optional<std::string> typed;
  std::deque<std::string> later_typed;  // the answers of the following choices, in turn
  bool yes = true;
  int busy_shown = 0;
  int busy_now = 0;
  // Runs while the manager is shown, as its window's event loop would.
  std::function<void()> while_shown;
};

// Must stay equal to the -2 the fake host compares with. -1 could not serve, since it already
// means that no row is selected.
constexpr int KEEP = -2;

class ListsTest : public ::testing::Test {
 protected:
  // The second list has a policy outside the known ones, and the third lacks both title and
  // exclusive, so the fallbacks for unknown and absent values are exercised. Settling while the
  // window is shown lets a worker's result arrive before the next answer is handled.
  ListsTest() {
    host_.while_shown = [this] { settle(); };
    host_.client_->server_lists = Json::array(
        {{{"id", "1"}, {"title", "Friends"}, {"replies_policy", "followed"}, {"exclusive", true}},
         {{"id", "2"}, {"title", "Work"}, {"replies_policy", "odd"}, {"exclusive", false}},
         {{"id", "3"}, {"replies_policy", "list"}}});
  }
  // Returns once the manager has closed. With n answers the window shows n + 1 times, unless an
  // answer such as open_timeline ends the manager sooner.
  void run(std::vector<ListsManagerAnswer> answers) {
    for (auto& answer : answers) host_.manager_answers.push_back(answer);
    manager_.on_lists_manager();
  }
  // Drops the status, ask, choose, members, open and close lines, so a test can compare what the
  // user is told without fixing the rest of the log.
  std::vector<std::string> said() const {
    std::vector<std::string> out;
    for (const auto& line : host_.log)
      if (line.rfind("speak: ", 0) == 0 || line.rfind("error: ", 0) == 0) out.push_back(line);
    return out;
  }

  // Every worker runs and its answer arrives.
  void settle() {
    // A result delivered on the UI loop may start another worker, as when a chosen search result
    // has to be added. Both queues are therefore drained in turn; run_pending is evaluated before
    // size because running it is what may refill the workers.
    do workers_.run_all();
    while (ui_.run_pending() > 0 || workers_.size() > 0);
  }

  testing::ManualUiLoop ui_;
  testing::WorkerQueue workers_;
  ListsFakeHost host_;
  // Declared last, so it is destroyed first, while the host and loop passed to it still exist.
  ListsManager manager_{host_, ui_};
};

TEST_F(ListsTest, RowsReadTitlePolicyAndInclusionWithRawUnknownPolicy) {
  run({});
  ASSERT_EQ(host_.shown_rows.size(), 1u);
  EXPECT_EQ(host_.shown_rows[0],
            (std::vector<std::string>{"Friends. Replies: People you follow. hidden from Home",
                                      "Work. Replies: odd. included in Home",
                                      "Untitled. Replies: List Members Only. included in Home"}));
  EXPECT_EQ(host_.shown_selected[0], 0);
}

TEST_F(ListsTest, CreateSendsValuesSpeaksAfterRefreshAndSelectsTheNewList) {
  // The padded name has to reach the server trimmed, as "Family".
  host_.edit_answer = ListEditValues{"  Family ", "none", true};
  run({{ListsManagerResult::new_list, 0}});
  EXPECT_EQ(host_.edit_forms.at(0).title, "New List");
  EXPECT_EQ(host_.client_->calls, (std::vector<std::string>{"create Family none hidden"}));
  EXPECT_EQ(host_.busy_shown, 3) << "the load, the create and the refresh wait under it";
  // The outcome is spoken after the refresh message, so "List created" is the last thing heard.
  EXPECT_EQ(said(), (std::vector<std::string>{"speak: Lists refreshed", "speak: List created"}));
  ASSERT_EQ(host_.shown_rows.size(), 2u);
  EXPECT_EQ(host_.shown_rows[1].size(), 4u);
  // The server appends the new list to the three it had, which puts it at row 3.
  EXPECT_EQ(host_.shown_selected[1], 3);
}

TEST_F(ListsTest, BlankNameIsRefusedAndNothingIsSent) {
  host_.edit_answer = ListEditValues{"   ", "list", false};
  // edit_answer is not consumed, so the same blank name meets both the create and the edit path.
  // Each is refused before any call, and no refresh is spoken.
  run({{ListsManagerResult::new_list, 0}, {ListsManagerResult::edit, 1}});
  EXPECT_TRUE(host_.client_->calls.empty());
  EXPECT_EQ(said(), (std::vector<std::string>{"error: Name of List is required.",
                                              "error: Name of List is required."}));
}

TEST_F(ListsTest, EditOpensFilledAndUnknownPolicyOnTheFirstLabel) {
  host_.edit_answer = ListEditValues{"Jobs", "list", false};
  run({{ListsManagerResult::edit, 1}});
  const ListEditForm& form = host_.edit_forms.at(0);
  EXPECT_EQ(form.title, "Edit List");
  EXPECT_EQ(form.name, "Work");
  // "odd" matches none of the labels, so the form falls back to index 0 instead of opening without
  // a choice.
  EXPECT_EQ(form.policy_index, 0);
  EXPECT_EQ(host_.client_->calls, (std::vector<std::string>{"update 2 Jobs list"}));
  EXPECT_EQ(said(), (std::vector<std::string>{"speak: Lists refreshed", "speak: List updated"}));
  EXPECT_EQ(host_.shown_selected.at(1), 1);  // the edited list stays selected
}

TEST_F(ListsTest, DeleteAsksClosesItsTimelineAndSelectsTheRowThatTookItsPlace) {
  run({{ListsManagerResult::remove, 1}});
  EXPECT_EQ(host_.log.at(0), "ask: Delete List: Delete Work?");
  EXPECT_EQ(host_.client_->calls, (std::vector<std::string>{"delete 2"}));
  // The timeline is closed under the name "List: Work", a prefix plus the title, not under the
  // list's id.
  EXPECT_NE(std::find(host_.log.begin(), host_.log.end(), "close List: Work"), host_.log.end());
  EXPECT_EQ(said(), (std::vector<std::string>{"speak: Lists refreshed", "speak: List deleted"}));
  EXPECT_EQ(host_.shown_rows.at(1).size(), 2u);
  // Deleting row 1 of three leaves two rows, and the list with id 3 now sits at row 1.
  EXPECT_EQ(host_.shown_selected.at(1), 1);
}

TEST_F(ListsTest, DeleteAnsweredNoOrWithoutSelectionSendsNothing) {
  host_.yes = false;
  // Row 2 has no title, so the question says "this list". The second answer carries no row and is
  // refused with an error before the edit window opens.
  run({{ListsManagerResult::remove, 2}, {ListsManagerResult::edit, -1}});
  EXPECT_EQ(host_.log.at(0), "ask: Delete List: Delete this list?");
  EXPECT_TRUE(host_.client_->calls.empty());
  EXPECT_EQ(said(), (std::vector<std::string>{"error: No list selected."}));
}

TEST_F(ListsTest, FailuresKeepTheRowsAndSayWhat) {
  struct Case {
    std::string fail;
    ListsManagerResult result;
    std::string message;
  };
  // Each case pairs the client call that throws with the window answer that leads to it and the
  // opening words of the message expected.
  const std::vector<Case> cases = {
      {"create_list", ListsManagerResult::new_list, "Could not create list. "},
      {"update_list", ListsManagerResult::edit, "Could not update list. "},
      {"delete_list", ListsManagerResult::remove, "Could not delete list. "},
      {"list_accounts", ListsManagerResult::members, "Could not load list members. "},
      {"add_account_to_list", ListsManagerResult::add_account, "Could not add account to list. "},
      {"lists", ListsManagerResult::refresh, "Could not refresh lists. "},
  };
  for (const Case& c : cases) {
    ListsFakeHost host;
    host.client_->server_lists = Json::array({{{"id", "1"}, {"title", "Friends"}}});
    // The manager's first load also calls lists(), and a failure there would show no window. That
    // case therefore starts with fail empty and sets it after the load.
    host.client_->fail = c.fail == "lists" ? "" : c.fail;
    // The edit values and the typed name are filled in for every case, so an action gets past its
    // own input checks and reaches the failing call.
    host.edit_answer = ListEditValues{"X", "list", false};
    host.typed = "amy";
    host.manager_answers.push_back({c.result, 0});
    host.while_shown = [this] { settle(); };
    ListsManager manager(host, ui_);
    if (c.fail == "lists") {
      // The first read works; the refresh fails.
      host.manager_answers.clear();
      manager.on_lists_manager();
      host.client_->fail = "lists";
      // Called directly after the manager has closed, so the refresh is tested without another
      // window; false reports the failure.
      EXPECT_FALSE(manager.refresh_lists_dialog());
    } else {
      manager.on_lists_manager();
    }
    ASSERT_FALSE(host.log.empty()) << c.fail;
    EXPECT_EQ(host.log.back(), "error: " + c.message + "HTTP Error 500: Internal Server Error")
        << c.fail;
    // The single list from the first load is still held, so a failed action does not empty the
    // manager.
    EXPECT_EQ(manager.lists().size(), 1u) << c.fail;
  }
}

TEST_F(ListsTest, LoadFailureShowsNoManager) {
  // Failing the first load ends the manager before its window is shown, unlike a failed refresh,
  // which keeps the old rows.
  host_.client_->fail = "lists";
  run({});
  EXPECT_TRUE(host_.shown_rows.empty());
  EXPECT_EQ(said(), (std::vector<std::string>{
                        "error: Could not load lists. HTTP Error 500: Internal Server Error"}));
}

TEST_F(ListsTest, AddAccountStripsAtAndNeedsAFollow) {
  // Both leading signs have to go: "@@bob" is looked up as "bob", which gives the id u-bob for the
  // add.
  host_.typed = "@@bob";
  run({{ListsManagerResult::add_account, 0}});
  EXPECT_EQ(host_.client_->calls, (std::vector<std::string>{"lookup bob", "add 1 u-bob"}));
  EXPECT_EQ(said(), (std::vector<std::string>{"speak: Account added to list"}));

  host_.log.clear();
  host_.client_->calls.clear();
  // An explicit false refuses the add, whereas the empty relationship further down, with no
  // "following" at all, does not.
  host_.client_->relation = {{"following", false}};
  run({{ListsManagerResult::add_account, 0}});
  EXPECT_EQ(said(), (std::vector<std::string>{
                        "error: Could not add account to list. You must be following this "
                        "account before it can be added to a list."}));

  // An empty relationship lets the add go ahead; an empty answer ends quietly.
  host_.log.clear();
  host_.client_->relation = Json::object();
  run({{ListsManagerResult::add_account, 0}});
  EXPECT_EQ(said(), (std::vector<std::string>{"speak: Account added to list"}));
  host_.log.clear();
  // Stripped of spaces and the sign, nothing is left, which is treated like a cancelled box and
  // not as an error.
  host_.typed = " @ ";
  run({{ListsManagerResult::add_account, 0}});
  EXPECT_TRUE(said().empty());
}

TEST_F(ListsTest, AddAccountOffersSearchResultsWhenTheNameIsNotFound) {
  struct SearchingClient : ListsClient {
    Json search_accounts(const std::string& query) override {
      calls.push_back("search " + query);
      return Json::array({{{"id", "9"}, {"acct", "nobody.else@x.test"}}});
    }
  };
  auto client = std::make_shared<SearchingClient>();
  client->server_lists = host_.client_->server_lists;
  // Swapped in before the run, with the fixture's lists copied over so that row 0 is still the
  // list with id 1.
  host_.client_ = client;
  host_.typed = "nobody";
  host_.later_typed = {"@nobody.else@x.test"};
  run({{ListsManagerResult::add_account, 0}});
  EXPECT_EQ(client->calls, (std::vector<std::string>{"lookup nobody", "search nobody", "add 1 9"}));
}

// The manager shows again while the account is looked up and added on workers; Add Account
// pressed meanwhile is answered and sends nothing more.
TEST_F(ListsTest, AddAccountDoesNotWaitAndASecondPressIsAnswered) {
  const std::string waiting = LIST_ADD_WAITING_MESSAGE;
  int shown = 0;
  // Show 1 returns Add Account, which queues a worker. At show 2 that worker has not run, so calls
  // is empty and one job waits, and the second press gets the waiting message. Show 3 finally
  // settles, and the add is spoken.
  host_.while_shown = [&] {
    if (++shown == 2) {
      EXPECT_TRUE(host_.client_->calls.empty()) << "the GUI thread waited for the server";
      EXPECT_EQ(workers_.size(), 1u);
    }
    if (shown == 3) settle();
  };
  host_.typed = "bob";
  run({{ListsManagerResult::add_account, 0}, {ListsManagerResult::add_account, 0}});
  EXPECT_EQ(host_.client_->calls, (std::vector<std::string>{"lookup bob", "add 1 u-bob"}));
  // A single choose line shows that the second press did not open the box again.
  EXPECT_EQ(host_.log,
            (std::vector<std::string>{"choose: Add Account to List (1)", "status: " + waiting,
                                      "speak: " + waiting, "speak: Account added to list"}));
}

// Search results that come after the manager closed open no box over the main window, and the
// next Add Account works; answers that come after the manager is gone are dropped.
TEST_F(ListsTest, AnswersAfterTheManagerClosedOrWentAreDroppedSafely) {
  struct SearchingClient : ListsClient {
    Json search_accounts(const std::string&) override {
      return Json::array({{{"id", "9"}, {"acct", "nobody.else@x.test"}}});
    }
  };
  auto client = std::make_shared<SearchingClient>();
  client->server_lists = host_.client_->server_lists;
  host_.client_ = client;
  // Without the hook nothing settles while the window is up, so the lookup is still queued when
  // the manager closes.
  host_.while_shown = nullptr;
  host_.typed = "nobody";
  run({{ListsManagerResult::add_account, 0}});
  // The lookup fails and the search answers only now. A second choose line in the log would mean a
  // box had opened with the manager closed.
  settle();
  EXPECT_EQ(host_.log, (std::vector<std::string>{"choose: Add Account to List (1)"}));

  host_.log.clear();
  host_.typed = "bob";
  host_.while_shown = [this] { settle(); };
  // The abandoned add must no longer count as pending, or this press would get the waiting message
  // and send nothing.
  run({{ListsManagerResult::add_account, 0}});
  EXPECT_EQ(said(), (std::vector<std::string>{"speak: Account added to list"}));

  host_.log.clear();
  host_.while_shown = nullptr;
  // Held by pointer so that the test can destroy this manager while its worker is still queued.
  auto gone = std::make_unique<ListsManager>(host_, ui_);
  host_.manager_answers.push_back({ListsManagerResult::add_account, 0});
  gone->on_lists_manager();
  gone.reset();
  // The worker's result now arrives for a manager that no longer exists; it has to be dropped
  // without touching that object or speaking through the host.
  settle();
  EXPECT_EQ(client->calls.back(), "add 1 u-bob");
  EXPECT_TRUE(said().empty());
}

TEST_F(ListsTest, MembersRemoveAsksRebuildsAndLeavesAnEmptyWindowOpen) {
  host_.client_->members = Json::array({{{"id", "a"}, {"acct", "amy"}, {"display_name", "Amy"}}});
  // The first answer removes Amy, the only member, so the window comes back with 0 rows at -1.
  // KEEP returns that -1, which brings the error, and the third show closes on the empty queue.
  host_.member_answers = {{ListMembersResult::remove, 0}, {ListMembersResult::remove, KEEP}};
  run({{ListsManagerResult::members, 0}});
  EXPECT_EQ(host_.log, (std::vector<std::string>{
                           "members: Members of Friends 1 at 0",
                           "ask: Remove List Member: Remove Amy from Friends?",
                           "speak: Account removed from list",
                           "members: Members of Friends 0 at -1",
                           "error: No member selected.",
                           "members: Members of Friends 0 at -1",
                       }));
  EXPECT_EQ(host_.client_->calls, (std::vector<std::string>{"remove 1 a"}));
}

TEST_F(ListsTest, OpenTimelineClosesTheManagerAndOpensTheList) {
  // The first answer has no row, so the window returns; the second opens row 2 and ends the
  // manager, leaving two shows rather than three.
  run({{ListsManagerResult::open_timeline, -1}, {ListsManagerResult::open_timeline, 2}});
  EXPECT_EQ(host_.shown_rows.size(), 2u);  // without a selection the manager shows again
  // A list without a title opens as "List", while its row reads "Untitled" and its delete question
  // says "this list".
  EXPECT_EQ(host_.log.back(), "open 3 List");
}

TEST_F(ListsTest, BlueskyClientOpensEmptyAndRefusesChanges) {
  struct NoLists : ListsClient {
    Json lists() override { return Json::array(); }
    Json create_list(const std::string&, const std::string&, bool) override {
      // The exception's own text follows the same "Could not create list. " prefix that an HTTP
      // failure gets.
      throw UnsupportedFeatureError("List management is not available for Bluesky accounts yet.");
    }
  };
  host_.client_ = std::make_shared<NoLists>();
  host_.edit_answer = ListEditValues{"A", "list", false};
  // Creating needs no selected row, so -1 is accepted here, where edit would answer "No list
  // selected."
  run({{ListsManagerResult::new_list, -1}});
  EXPECT_TRUE(host_.shown_rows.at(0).empty());
  EXPECT_EQ(host_.shown_selected.at(0), -1);
  EXPECT_EQ(said(), (std::vector<std::string>{"error: Could not create list. List management is "
                                              "not available for Bluesky accounts yet."}));
}

}  // namespace
}  // namespace ferrow
