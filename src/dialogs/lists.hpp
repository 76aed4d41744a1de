#pragma once
// The lists manager: the server-side lists of the active account created, renamed and
// reconfigured, deleted, their members added and removed, and a list opened as a timeline.
// Runs on the GUI thread; every window it shows is modal and answers with a plain result, so the
// whole run is driven by a fake host in tests. Adding an account asks the server on workers while
// the manager stays open.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/ui_services.hpp"

namespace ferrow {

class SocialClient;

// Add Account pressed again while the account from the last press is still being added.
inline constexpr const char* LIST_ADD_WAITING_MESSAGE =
    "An account is still being added to a list.";

// Reply policies in the order the edit window shows them, and their values.
inline const std::vector<std::string> LIST_REPLY_POLICY_LABELS = {"List Members Only", "Noone",
                                                                  "People you follow"};
inline const std::vector<std::string> LIST_REPLY_POLICY_VALUES = {"list", "none", "followed"};

// The label of a policy value; the raw value when it has none.
std::string list_reply_policy_name(const std::string& value);
// "{title}. Replies: {policy label}. {hidden from Home|included in Home}".
std::string list_row_text(const Json& list);
// The name of an account for the members window: display name, else acct, else "Unknown".
std::string list_member_name(const Json& account);
// "{name}, @{acct}", or only the name without acct.
std::string list_member_row_text(const Json& account);

// What the edit window opens with.
struct ListEditForm {
  std::string title;  // "New List" or "Edit List"
  std::string name;
  int policy_index = 0;  // into LIST_REPLY_POLICY_LABELS
  bool exclusive = false;
};

// What the edit window answers on OK: the name trimmed and the policy's value.
struct ListEditValues {
  std::string name;
  std::string replies_policy = "list";
  bool exclusive = false;
};

// How the manager window ended; Close also stands for Escape and Cancel.
enum class ListsManagerResult {
  close,
  new_list,
  edit,
  remove,
  add_account,
  members,
  open_timeline,
  refresh
};
struct ListsManagerAnswer {
  ListsManagerResult result = ListsManagerResult::close;
  int selected = -1;  // the selected row, -1 for none
};

enum class ListMembersResult { close, remove };
struct ListMembersAnswer {
  ListMembersResult result = ListMembersResult::close;
  int selected = -1;
};

class ListsHost {
 public:
  virtual ~ListsHost() = default;
  virtual std::shared_ptr<SocialClient> client() const = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  // A busy cursor shown while the result is held.
  virtual std::shared_ptr<void> busy_cursor() = 0;
  // The shared confirmation: Yes without asking when confirmations are off.
  virtual bool confirm(const std::string& message, const std::string& title) = 0;
  // The users of the selected post, offered when adding an account.
  virtual std::vector<std::string> selected_post_users() = 0;
  // The windows; each answers as if cancelled when there is none to show.
  virtual ListsManagerAnswer run_lists_manager(const std::vector<std::string>& rows,
                                               int selected) = 0;
  virtual std::optional<ListEditValues> edit_list(const ListEditForm& form) = 0;
  // The user-choice box over `entries` that also takes a typed name; the bare handle.
  virtual std::optional<std::string> choose_user(const std::string& title,
                                                 const std::vector<std::string>& entries) = 0;
  virtual ListMembersAnswer run_list_members(const std::string& title,
                                             const std::vector<std::string>& rows,
                                             int selected) = 0;
  // The list's extra timeline: opened (loaded on a worker), or closed when it is shown.
  virtual void open_list_timeline(const std::string& list_id, const std::string& title) = 0;
  virtual void close_list_timeline(const std::string& timeline_name) = 0;
};

class ListsManager {
 public:
  ListsManager(ListsHost& host, UiServices& ui) : host_(host), ui_(ui) {}

  void on_lists_manager();

  // Each step of the run, on the lists and the selected row it holds.
  bool refresh_lists_dialog();
  void create_list_from_dialog();
  void edit_selected_list();
  void delete_selected_list();
  // Asks for a user name, then finds the account and adds it on workers: the manager does not
  // wait, and the answer is spoken when it comes.
  void add_account_to_selected_list();
  void show_selected_list_members();

  const std::vector<Json>& lists() const { return lists_; }

 private:
  // The manager's own changes wait on the GUI thread, under the busy cursor, which goes before
  // any answer is shown.
  template <typename Call>
  auto waited(Call&& call) {
    const std::shared_ptr<void> busy = host_.busy_cursor();
    return call();
  }
  const Json* selected_list() const;
  // Selects the list with `id`, else the row at `fallback` clamped into the rows.
  void select(const std::string& id, int fallback);
  // The steps of adding an account, each on a worker but the choice among search results.
  void find_account(std::shared_ptr<SocialClient> client, const std::string& list_id,
                    const std::string& name);
  void choose_found_account(std::shared_ptr<SocialClient> client, const std::string& list_id,
                            const std::vector<Json>& accounts, unsigned run);
  // On a worker: `self` is reached on the GUI thread only, while `alive` holds.
  static void add_account_worker(std::weak_ptr<bool> alive, UiServices& ui, ListsManager* self,
                                 std::shared_ptr<SocialClient> client, const std::string& list_id,
                                 std::optional<Json> account, const std::string& name);
  void finish_add(const std::string& error);

  ListsHost& host_;
  UiServices& ui_;
  std::vector<Json> lists_;
  int selected_ = -1;
  // The manager's window runs, counted, so that a late answer knows whether its run is open.
  unsigned runs_ = 0;
  bool open_ = false;
  bool adding_ = false;  // an account is on its way into a list
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
