/*
 * Runs the lists manager as a loop: each modal run returns a selection and one action, the action
 * is carried out, and the window is shown again with rows rebuilt from lists_. Creating, editing
 * and deleting send the change, reload lists_ and then restore a fitting selection. Adding an
 * account runs in a worker that posts its outcome back to the UI. Since the manager may have
 * closed or been destroyed meanwhile, alive_, open_ and runs_ guard that return, and adding_
 * admits one addition at a time.
 */
#include "dialogs/lists.hpp"

#include <algorithm>
#include <exception>

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "base/workers.hpp"
#include "net/client.hpp"

namespace ferrow {
namespace {

constexpr const char* NO_LIST = "No list selected.";
constexpr const char* NAME_REQUIRED = "Name of List is required.";
constexpr const char* NOT_FOLLOWING =
    "You must be following this account before it can be added to a list.";

// Keeps just the objects, so the field readers and row texts need not deal with other values. An
// answer that is not an array gives an empty list.
std::vector<Json> records_of(const Json& answer) {
  std::vector<Json> out;
  if (answer.is_array())
    for (const Json& item : answer)
      if (item.is_object()) out.push_back(item);
  return out;
}

std::string list_title(const Json& list, const char* fallback) {
  const std::string title = text_field(list, "title");
  return title.empty() ? fallback : title;
}

// An unknown or missing policy falls back to index 0, so the edit window has a valid choice to
// show.
int policy_index(const std::string& value) {
  const auto& values = LIST_REPLY_POLICY_VALUES;
  const auto found = std::find(values.begin(), values.end(), value);
  return found == values.end() ? 0 : static_cast<int>(found - values.begin());
}

// Trims first so that " @ann" loses its "@" too. For text made of "@" alone the search finds
// nothing, and erasing up to npos leaves an empty string, which callers treat as no name.
std::string without_leading_at(std::string text) {
  text = trim(text);
  text.erase(0, text.find_first_not_of('@'));
  return text;
}

}  // namespace

// A value missing from the table is returned as it is, so a policy unknown to the program is still
// shown. Labels are looked up by the value's index, so both tables must keep the same order and
// length.
std::string list_reply_policy_name(const std::string& value) {
  const auto& values = LIST_REPLY_POLICY_VALUES;
  const auto found = std::find(values.begin(), values.end(), value);
  if (found == values.end()) return value;
  return LIST_REPLY_POLICY_LABELS[static_cast<std::size_t>(found - values.begin())];
}

std::string list_row_text(const Json& list) {
  return list_title(list, "Untitled") +
         ". Replies: " + list_reply_policy_name(text_field(list, "replies_policy")) + ". " +
         (bool_field(list, "exclusive") ? "hidden from Home" : "included in Home");
}

std::string list_member_name(const Json& account) {
  std::string name = text_field(account, "display_name");
  if (name.empty()) name = text_field(account, "acct");
  return name.empty() ? "Unknown" : name;
}

// An account "ann" with the display name "Ann B" gives "Ann B, @ann"; without a display name it
// gives "ann, @ann".
std::string list_member_row_text(const Json& account) {
  const std::string acct = text_field(account, "acct");
  const std::string name = list_member_name(account);
  return acct.empty() ? name : name + ", @" + acct;
}

// The pointer leads into lists_ and is dead once refresh_lists_dialog has replaced it. Callers
// copy what they need before that.
const Json* ListsManager::selected_list() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(lists_.size())) return nullptr;
  return &lists_[static_cast<std::size_t>(selected_)];
}

// Looks for the id first; an empty or vanished id leaves the row to the fallback, limited to the
// rows there are.
void ListsManager::select(const std::string& id, int fallback) {
  if (!id.empty())
    for (std::size_t i = 0; i < lists_.size(); ++i)
      if (id_field(lists_[i], "id") == id) {
        selected_ = static_cast<int>(i);
        return;
      }
  const int last = static_cast<int>(lists_.size()) - 1;
  // For an empty list last is -1, and the min lowers the lower bound to -1 as well, as clamp needs
  // a lower bound not above the upper. The result is then -1, no selection. With three rows, a
  // fallback of 5 gives 2.
  selected_ = std::clamp(fallback, std::min(0, last), last);
}

void ListsManager::on_lists_manager() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  try {
    lists_ = records_of(waited([&] { return client->lists(); }));
  } catch (const std::exception& error) {
    return host_.show_error(std::string("Could not load lists. ") + error.what());
  }
  selected_ = lists_.empty() ? -1 : 0;
  // Clears open_ on every way out, whether by a return inside the loop or by an exception.
  struct Open {
    bool& open;
    explicit Open(bool& flag) : open(flag) { open = true; }
    ~Open() { open = false; }
  } open(open_);
  // Numbers this run. A worker started in an earlier run carries the older number, so its late
  // answer is recognised even when the manager is open again.
  ++runs_;
  while (true) {
    std::vector<std::string> rows;
    for (const Json& list : lists_) rows.push_back(list_row_text(list));
    const ListsManagerAnswer answer = host_.run_lists_manager(rows, selected_);
    // Taken over before the switch, as the actions work on selected_. An index outside the current
    // rows is ignored and the former selection stays.
    if (answer.selected >= -1 && answer.selected < static_cast<int>(lists_.size()))
      selected_ = answer.selected;
    switch (answer.result) {
      case ListsManagerResult::close:
        return;
      case ListsManagerResult::refresh:
        if (refresh_lists_dialog()) selected_ = lists_.empty() ? -1 : 0;
        break;
      case ListsManagerResult::new_list:
        create_list_from_dialog();
        break;
      case ListsManagerResult::edit:
        edit_selected_list();
        break;
      case ListsManagerResult::remove:
        delete_selected_list();
        break;
      case ListsManagerResult::add_account:
        add_account_to_selected_list();
        break;
      case ListsManagerResult::members:
        show_selected_list_members();
        break;
      case ListsManagerResult::open_timeline:
        if (const Json* list = selected_list()) {
          // Copied so that the id and title do not depend on lists_ while the host opens the
          // timeline. The manager closes afterwards; without a selection it is just shown again.
          const Json chosen = *list;
          host_.open_list_timeline(id_field(chosen, "id"), list_title(chosen, "List"));
          return;
        }
        break;
    }
  }
}

// Returns true when lists_ was replaced, with the first row selected. On false, both the list and
// the selection are as before, so callers leave them alone.
bool ListsManager::refresh_lists_dialog() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return false;
  try {
    lists_ = records_of(waited([&] { return client->lists(); }));
  } catch (const std::exception& error) {
    host_.show_error(std::string("Could not refresh lists. ") + error.what());
    return false;
  }
  select({}, 0);
  host_.speak("Lists refreshed");
  return true;
}

void ListsManager::create_list_from_dialog() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  const std::optional<ListEditValues> values = host_.edit_list({"New List", "", 0, false});
  if (!values) return;
  const std::string name = trim(values->name);
  if (name.empty()) return host_.show_error(NAME_REQUIRED);
  std::string id;
  try {
    // The id from the server's answer is what finds the new list after the reload, wherever the
    // server has placed it.
    id = id_field(waited([&] {
                    return client->create_list(name, values->replies_policy, values->exclusive);
                  }),
                  "id");
  } catch (const std::exception& error) {
    return host_.show_error(std::string("Could not create list. ") + error.what());
  }
  // Read before the reload, which moves the selection to the first row. It is the fallback in case
  // the new id is not among the loaded lists.
  const int before = selected_;
  if (refresh_lists_dialog()) select(id, before);
  // Spoken even when the reload failed, because the list has been created by then; the reload has
  // shown its own error.
  host_.speak("List created");
}

void ListsManager::edit_selected_list() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  const Json* list = selected_list();
  if (!list) return host_.show_error(NO_LIST);
  const Json chosen = *list;
  const std::optional<ListEditValues> values = host_.edit_list(
      {"Edit List", text_field(chosen, "title"), policy_index(text_field(chosen, "replies_policy")),
       bool_field(chosen, "exclusive")});
  if (!values) return;
  const std::string name = trim(values->name);
  if (name.empty()) return host_.show_error(NAME_REQUIRED);
  // The list is found again by this id after the reload, so the selection follows it even if the
  // edit changed its position.
  const std::string id = id_field(chosen, "id");
  try {
    waited(
        [&] { return client->update_list(id, name, values->replies_policy, values->exclusive); });
  } catch (const std::exception& error) {
    return host_.show_error(std::string("Could not update list. ") + error.what());
  }
  const int before = selected_;
  if (refresh_lists_dialog()) select(id, before);
  host_.speak("List updated");
}

void ListsManager::delete_selected_list() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  const Json* list = selected_list();
  if (!list) return host_.show_error(NO_LIST);
  // A copy is needed here because the title is used again after the reload has replaced lists_.
  const Json chosen = *list;
  if (!host_.confirm("Delete " + list_title(chosen, "this list") + "?", "Delete List")) return;
  try {
    waited([&] { return client->delete_list(id_field(chosen, "id")); });
  } catch (const std::exception& error) {
    return host_.show_error(std::string("Could not delete list. ") + error.what());
  }
  // The row that took the deleted one's place keeps the selection.
  const int before = selected_;
  // With three lists, deleting row 1 keeps row 1, and deleting row 2 gives row 1. Deleting the
  // sole list gives -1.
  if (refresh_lists_dialog()) select({}, before);
  // Uses the same "List" fallback as the open_timeline action, so an untitled list has the same
  // title in both places.
  host_.close_list_timeline("List: " + list_title(chosen, "List"));
  host_.speak("List deleted");
}

// Asks for a user and hands the name to find_account. The result comes later through finish_add,
// so the manager can be used or closed in the meantime.
void ListsManager::add_account_to_selected_list() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  const Json* list = selected_list();
  if (!list) return host_.show_error(NO_LIST);
  if (adding_) return answer(host_, LIST_ADD_WAITING_MESSAGE);
  const std::string list_id = id_field(*list, "id");
  const std::optional<std::string> typed =
      host_.choose_user("Add Account to List", host_.selected_post_users());
  if (!typed) return;
  const std::string name = without_leading_at(*typed);
  if (name.empty()) return;
  // Set after the last early return here. From now on every path that ends the addition must clear
  // it, or further additions would be refused.
  adding_ = true;
  find_account(client, list_id, name);
}

// Tries the name as an exact account first. If the lookup throws, search results are offered for
// choice instead; with none to offer, the lookup's own error is reported.
void ListsManager::find_account(std::shared_ptr<SocialClient> client, const std::string& list_id,
                                const std::string& name) {
  // Whatever the worker needs is captured now: the manager may be destroyed while it runs, so
  // `this` is merely passed along until the alive check. The shared pointer keeps the client in
  // existence.
  start_worker(
      [alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, client, list_id, name, run = runs_] {
        std::optional<Json> account;
        std::vector<Json> offered;
        std::string error;
        try {
          account = client->account_lookup(name);
        } catch (const std::exception& lookup) {
          error = lookup.what();
          // A partial name: the server's search offers the accounts it matches.
          try {
            offered = records_of(client->search_accounts(name));
          } catch (const std::exception&) {
            // The lookup's failure says what went wrong.
          }
        }
        // An exact match needs no question, so the addition continues in this same worker. The
        // empty name is not read, as the account is already known.
        if (account) return add_account_worker(alive, ui, this, client, list_id, account, {});
        ui.post([alive, this, client, list_id, offered, error, run] {
          // Checked first within the posted function, before any member is touched through `this`.
          if (alive.expired()) return;
          if (offered.empty()) return finish_add(error);
          choose_found_account(client, list_id, offered, run);
        });
      });
}

void ListsManager::choose_found_account(std::shared_ptr<SocialClient> client,
                                        const std::string& list_id,
                                        const std::vector<Json>& accounts, unsigned run) {
  // The manager this was asked from has closed: no box opens on its own over the main window.
  if (!open_ || run != runs_) {
    adding_ = false;
    return;
  }
  std::vector<std::string> entries;
  for (const Json& account : accounts) entries.push_back("@" + text_field(account, "acct"));
  const std::optional<std::string> chosen = host_.choose_user("Add Account to List", entries);
  const std::string name = chosen ? without_leading_at(*chosen) : std::string();
  if (name.empty()) {
    adding_ = false;
    return;
  }
  // An answer that matches an offered account is used directly. Any other text leaves this empty,
  // and add_account_worker looks the name up.
  std::optional<Json> account;
  for (const Json& offered : accounts)
    if (without_leading_at(text_field(offered, "acct")) == name) account = offered;
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, client, list_id, account,
                name] { add_account_worker(alive, ui, this, client, list_id, account, name); });
}

// Does the requests for either route and gathers any failure as text. It must not touch `self`
// outside the posted function, where alive has been checked.
void ListsManager::add_account_worker(std::weak_ptr<bool> alive, UiServices& ui, ListsManager* self,
                                      std::shared_ptr<SocialClient> client,
                                      const std::string& list_id, std::optional<Json> account,
                                      const std::string& name) {
  std::string error;
  try {
    if (!account) account = client->account_lookup(name);
    const std::string account_id = id_field(*account, "id");
    // Asked before adding, so an account that is not followed gets a clear message and no add
    // request is sent.
    const Json relationship = client->relationship(account_id);
    // An empty relationship (a server that does not say) lets the server decide.
    if (relationship.is_object() && !relationship.empty() && !bool_field(relationship, "following"))
      throw std::runtime_error(NOT_FOLLOWING);
    client->add_account_to_list(list_id, account_id);
  } catch (const std::exception& e) {
    error = e.what();
  }
  ui.post([alive, self, error] {
    if (!alive.expired()) self->finish_add(error);
  });
}

// The common end of an addition: an empty error means success. The flag is cleared before the
// message, so the next addition is allowed in both cases.
void ListsManager::finish_add(const std::string& error) {
  adding_ = false;
  if (!error.empty()) return host_.show_error("Could not add account to list. " + error);
  host_.speak("Account added to list");
}

// Runs the member window in its own loop inside the manager's. The list's id and title are copied
// at the start, so the loop does not depend on lists_.
void ListsManager::show_selected_list_members() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  const Json* list = selected_list();
  if (!list) return host_.show_error(NO_LIST);
  const std::string list_id = id_field(*list, "id");
  const std::string title = list_title(*list, "List");
  std::vector<Json> members;
  try {
    members = records_of(waited([&] { return client->list_accounts(list_id); }));
  } catch (const std::exception& error) {
    return host_.show_error(std::string("Could not load list members. ") + error.what());
  }
  int selected = members.empty() ? -1 : 0;
  while (true) {
    std::vector<std::string> rows;
    for (const Json& member : members) rows.push_back(list_member_row_text(member));
    const ListMembersAnswer answer = host_.run_list_members("Members of " + title, rows, selected);
    if (answer.selected >= -1 && answer.selected < static_cast<int>(members.size()))
      selected = answer.selected;
    if (answer.result == ListMembersResult::close) return;
    // Any result but close asks for a removal, which needs a row. A selection of -1 is reported
    // and the window is shown again.
    if (selected < 0) {
      host_.show_error("No member selected.");
      continue;
    }
    // Copied because members is replaced below while the request still reads this account's id.
    const Json member = members[static_cast<std::size_t>(selected)];
    std::string name = text_field(member, "display_name");
    if (name.empty()) name = text_field(member, "acct");
    if (name.empty()) name = "this account";
    if (!host_.confirm("Remove " + name + " from " + title + "?", "Remove List Member")) continue;
    try {
      // Removal and reload run as one step, and members is assigned when both have succeeded. If
      // either throws, the old rows and selection remain.
      members = records_of(waited([&] {
        client->remove_account_from_list(list_id, id_field(member, "id"));
        return client->list_accounts(list_id);
      }));
    } catch (const std::exception& error) {
      host_.show_error(std::string("Could not remove account from list. ") + error.what());
      continue;
    }
    const int last = static_cast<int>(members.size()) - 1;
    // Removing the last of three rows moves the selection from 2 to 1; when no member is left,
    // last is -1 and so is the selection.
    selected = std::min(selected, last);
    host_.speak("Account removed from list");
  }
}

}  // namespace ferrow
