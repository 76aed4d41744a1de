/*
 * Runs the filters window in a loop and keeps its state in a FiltersManagerModel that outlives
 * each modal run. The model changes local filters itself, through the attached view. For a server
 * operation the window ends with a code, and on_filters_manager stores the local edits, does the
 * request, reloads the server list into the model and shows the window again. Closing it stores
 * and saves the settings, and the current area is reloaded if the local filters differ from those
 * at the start.
 */
#include "dialogs/filters_manager.hpp"

#include <exception>

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "net/client.hpp"
#include "net/http.hpp"
#include "timelines/filters.hpp"

namespace ferrow {
namespace {

std::string name_or_unnamed(const std::string& name) {
  return name.empty() ? std::string("Unnamed filter") : name;
}

// After a fill, the list keeps a row selected: the same one, or the last when it is gone.
std::optional<std::size_t> kept_selection(std::optional<std::size_t> row, std::size_t count) {
  // With two rows left, a selection of 2 becomes 1 and a selection of 0 stays. No selection
  // becomes the first row, and an empty list has none.
  if (count == 0) return std::nullopt;
  if (!row) return 0;
  return *row < count ? *row : count - 1;
}

Json array_or_empty(const Json& value) { return value.is_array() ? value : Json::array(); }

// Tells "the server has no such feature" from a real failure. The pointer casts give null for
// other exception types, and other HTTP statuses stay errors for the user to see.
bool is_unoffered(const std::exception& error) {
  if (dynamic_cast<const UnsupportedFeatureError*>(&error)) return true;
  // Servers before the second version of the filters API answer its address with 404.
  const auto* http = dynamic_cast<const HttpError*>(&error);
  return http && http->status() == 404;
}

// Edit or Delete with the local list empty.
constexpr const char* NO_FILTER_SELECTED = "No filter is selected.";

}  // namespace

std::string local_filter_row(const Json& filter) {
  const std::string name = name_or_unnamed(text_field(filter, "name"));
  return name + ", " + (bool_field(filter, "enabled", true) ? "enabled" : "disabled");
}

// A filter titled "Films" with no action and the keywords "a" and "b" gives "Films, warn, a, b".
std::string server_filter_row(const Json& filter) {
  std::string action = text_field(filter, "filter_action");
  if (action.empty()) action = "warn";
  std::vector<std::string> words;
  for (const Json& keyword : array_field(filter, "keywords"))
    words.push_back(text_field(keyword, "keyword"));
  const std::string keywords = words.empty() ? std::string("no keywords") : join(words, ", ");
  return name_or_unnamed(text_field(filter, "title")) + ", " + action + ", " + keywords;
}

// Parsing into nlohmann::json, whose objects are sorted maps, is what orders the keys:
// {"b":1,"a":2} comes out as {"a":2,"b":1}. Arrays keep their order, so moving an element still
// counts as a difference.
std::string sorted_json_text(const Json& value) {
  return nlohmann::json::parse(value.dump()).dump();
}

// --- the window's logic -------------------------------------------------------------------

FiltersManagerModel::FiltersManagerModel(Json local_filters, Json server_filters)
    : local_(array_or_empty(local_filters)), server_(array_or_empty(server_filters)) {}

// Both lists are filled at each attach, because a newly shown window has to receive the rows and
// selections that the model kept from the previous run.
void FiltersManagerModel::attach(FiltersManagerView* view) {
  view_ = view;
  fill_local();
  fill_server();
}

void FiltersManagerModel::set_server_filters(const Json& filters) {
  server_ = array_or_empty(filters);
  fill_server();
}

// The pointer leads into server_, so it must not be used after set_server_filters has replaced the
// list. A row that is not an object counts as no selection.
const Json* FiltersManagerModel::selected_server_filter() const {
  if (!server_selected_ || *server_selected_ >= server_.size()) return nullptr;
  const Json& filter = server_[*server_selected_];
  return filter.is_object() ? &filter : nullptr;
}

void FiltersManagerModel::fill_local() {
  // Corrected before the view is checked, so the selection stays within the list even while no
  // window is attached.
  local_selected_ = kept_selection(local_selected_, local_.size());
  if (!view_) return;
  std::vector<std::string> rows;
  for (const Json& filter : local_) rows.push_back(local_filter_row(filter));
  view_->show_local_rows(rows, local_selected_);
}

void FiltersManagerModel::fill_server() {
  server_selected_ = kept_selection(server_selected_, server_.size());
  if (!view_) return;
  std::vector<std::string> rows;
  for (const Json& filter : server_) rows.push_back(server_filter_row(filter));
  view_->show_server_rows(rows, server_selected_);
}

void FiltersManagerModel::on_new_local_filter() {
  if (!view_) return;
  std::optional<LocalFilterAnswer> answer =
      view_->edit_local_filter("New FerrowSocial Filter", nullptr);
  if (!answer) return;
  if (trim(answer->name).empty()) {
    view_->show_information("Filter name is required.");
    return;
  }
  local_.push_back(
      make_local_filter(answer->name, answer->enabled, answer->contains_text, answer->categories));
  // Selected before the fill, so that kept_selection keeps the new last row and the view is given
  // it.
  local_selected_ = local_.size() - 1;
  fill_local();
  view_->speak("Filter added");
}

void FiltersManagerModel::on_edit_local_filter() {
  if (!view_) return;
  if (!local_selected_ || *local_selected_ >= local_.size())
    return view_->speak(NO_FILTER_SELECTED);
  // Copied so that the entry replaced is the one that was opened, even if local_selected_ changes
  // while the edit window is up.
  const std::size_t row = *local_selected_;
  std::optional<LocalFilterAnswer> answer =
      view_->edit_local_filter("Edit FerrowSocial Filter", &local_[row]);
  if (!answer) return;
  if (trim(answer->name).empty()) {
    view_->show_information("Filter name is required.");
    return;
  }
  Json edited =
      make_local_filter(answer->name, answer->enabled, answer->contains_text, answer->categories);
  // The edited filter is built anew, so the old id is carried over to keep its identity. This has
  // to come before the old entry is overwritten.
  if (std::string id = text_field(local_[row], "id"); !id.empty()) edited["id"] = id;
  local_[row] = std::move(edited);
  fill_local();
  view_->speak("Filter updated");
}

void FiltersManagerModel::on_delete_local_filter() {
  if (!view_) return;
  if (!local_selected_ || *local_selected_ >= local_.size())
    return view_->speak(NO_FILTER_SELECTED);
  const std::size_t row = *local_selected_;
  const std::string name = name_or_unnamed(text_field(local_[row], "name"));
  if (!view_->confirm("Delete " + name + "?", "Delete Filter")) return;
  // The selection is left to fill_local: deleting row 0 of three selects the entry that moved up,
  // and deleting row 2 selects row 1.
  local_.erase(local_.begin() + static_cast<std::ptrdiff_t>(row));
  fill_local();
  view_->speak("Filter deleted");
}

// --- the management run -------------------------------------------------------------------

void FiltersManager::say(const std::string& text) {
  host_.set_status_text(text);
  host_.speak(text);
}

std::optional<Json> FiltersManager::load_server_filters(SocialClient& client) {
  // Held until the function is left, also by an exception, so the busy cursor is released before a
  // caller's handler opens its error box.
  std::shared_ptr<void> busy = host_.busy_cursor();
  try {
    Json filters = client.filters();
    offered_ = true;
    return array_or_empty(filters);
  } catch (const std::exception& error) {
    // Real failures go on to the caller and leave offered_ as the last completed answer set it.
    if (!is_unoffered(error)) throw;
    offered_ = false;
    return std::nullopt;
  }
}

void FiltersManager::on_filters_manager() {
  std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  Json server = Json::array();
  // A failed load does not end the run: the window still opens with an empty server list, and
  // local filters can be edited.
  try {
    if (std::optional<Json> loaded = load_server_filters(*client))
      server = std::move(*loaded);
    else
      say(NO_SERVER_FILTERS);
  } catch (const std::exception& error) {
    host_.show_error(std::string("Could not load server filters. ") + error.what());
  }
  FiltersManagerModel model(store_.local_filters(), server);
  // Taken from the model rather than the store, because the constructor turns a value that is not
  // an array into an empty one. Compared with the raw value, that alone would look like an edit.
  const std::string before = sorted_json_text(model.get_local_filters());
  for (;;) {
    const FiltersWindowEnd end = host_.run_filters_window(model);
    if (end == FiltersWindowEnd::close) break;
    // Kept in memory before the server is asked, so a failure loses no local edits.
    store_.set_local_filters(model.get_local_filters());
    if (end == FiltersWindowEnd::add_server_filter)
      create_server_filter_from_dialog(model);
    else if (end == FiltersWindowEnd::delete_server_filter)
      delete_selected_server_filter(model);
    else
      refresh_server_filters_dialog(model);
  }
  // Repeated after the loop because closing skips the call inside it. Edits that were undone
  // before closing give the same sorted text, so the area is not reloaded.
  store_.set_local_filters(model.get_local_filters());
  store_.save_settings();
  if (sorted_json_text(model.get_local_filters()) != before) host_.load_current_area();
}

void FiltersManager::refresh_server_filters_dialog(FiltersManagerModel& model) {
  std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  try {
    std::optional<Json> loaded = load_server_filters(*client);
    // A server without filters empties the list, while an exception leaves the old rows in place.
    model.set_server_filters(loaded ? *loaded : Json::array());
  } catch (const std::exception& error) {
    host_.show_error(std::string("Could not refresh server filters. ") + error.what());
    return;
  }
  say(offered_ ? "Server filters refreshed" : NO_SERVER_FILTERS);
}

void FiltersManager::create_server_filter_from_dialog(FiltersManagerModel& model) {
  std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  // Uses what the latest completed load found, so the user is not asked to fill in a form the
  // server cannot take.
  if (!offered_) {
    say(NO_SERVER_FILTERS);
    return;
  }
  std::optional<ServerFilterAnswer> answer = host_.ask_server_filter();
  if (!answer) return;
  // Each rejected answer returns to the loop in on_filters_manager, which shows the manager window
  // again without having sent anything.
  if (trim(answer->name).empty()) return host_.show_error("Filter name is required.");
  if (answer->contexts.empty()) return host_.show_error("Choose at least one server context.");
  if (trim(answer->text).empty())
    return host_.show_error("Contains text is required for server filters.");
  FilterDraft draft{trim(answer->name), answer->contexts,   answer->action,
                    trim(answer->text), answer->whole_word, answer->expires_in};
  try {
    // Scoped to the try block, so this cursor is gone before an error is shown and before the
    // reload takes its own.
    std::shared_ptr<void> busy = host_.busy_cursor();
    client->create_filter(draft);
  } catch (const std::exception& error) {
    host_.show_error(std::string("Could not create server filter. ") + error.what());
    return;
  }
  // The filter exists by now, so a failed reload reports its own error and the success message
  // still follows.
  refresh_quietly(*client, model);
  say("Server filter created");
}

void FiltersManager::delete_selected_server_filter(FiltersManagerModel& model) {
  std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  const Json* selected = model.selected_server_filter();
  if (!selected) return host_.show_error("No server filter selected.");
  // Title and id are copied out while the pointer is good, since refresh_quietly replaces the list
  // it points into.
  const std::string title = name_or_unnamed(text_field(*selected, "title"));
  const std::string id = id_field(*selected, "id");
  if (!host_.confirm("Delete " + title + "?", "Delete Server Filter")) return;
  try {
    std::shared_ptr<void> busy = host_.busy_cursor();
    client->delete_filter(id);
  } catch (const std::exception& error) {
    host_.show_error(std::string("Could not delete server filter. ") + error.what());
    return;
  }
  refresh_quietly(*client, model);
  say("Server filter deleted");
}

// Reports a failure as one of refreshing, so it is not mistaken for a failed create or delete. The
// model then keeps its previous rows.
void FiltersManager::refresh_quietly(SocialClient& client, FiltersManagerModel& model) {
  try {
    std::optional<Json> loaded = load_server_filters(client);
    model.set_server_filters(loaded ? *loaded : Json::array());
  } catch (const std::exception& error) {
    host_.show_error(std::string("Could not refresh server filters. ") + error.what());
  }
}

}  // namespace ferrow
