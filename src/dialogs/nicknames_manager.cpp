/*
 * Runs one editing session on a copy of the stored nicknames and writes the copy back when the
 * window closes. The model holds the rows and the selected index; each button asks the view,
 * changes the rows, then refills the view before speaking the outcome. The list's text is compared
 * before and after the session, so the current area reloads only after a real change.
 */
#include "dialogs/nicknames_manager.hpp"

#include "base/strings.hpp"
#include "dialogs/filters_manager.hpp"

namespace ferrow {
namespace {

std::string or_blank(const std::string& text) { return text.empty() ? std::string("Blank") : text; }

// Edit or Delete with the list empty.
constexpr const char* NO_NICKNAME_SELECTED = "No nickname is selected.";

}  // namespace

std::string nickname_row(const Json& nickname) {
  return or_blank(text_field(nickname, "original")) + " becomes " +
         or_blank(text_field(nickname, "substitute"));
}

// A display name of only spaces trims to nothing and gives way to the handle; no account gives an
// empty name.
std::string nickname_source(const Json* account) {
  if (!account || !account->is_object()) return {};
  std::string name = trim(text_field(*account, "display_name"));
  return name.empty() ? trim(text_field(*account, "acct")) : name;
}

// Anything but an array becomes an empty one, so that the row operations below have a list to work
// on.
NicknamesManagerModel::NicknamesManagerModel(const Json& nicknames, std::string suggested_name)
    : nicknames_(nicknames.is_array() ? nicknames : Json::array()),
      suggested_(trim(suggested_name)) {}

void NicknamesManagerModel::attach(NicknamesManagerView* view) {
  view_ = view;
  fill();
}

// Added, edited and deleted rows are shown through here, and the selection is put back into range
// first: with none the first row is taken, and after deleting row 2 of 3 the index 2 meets a count
// of 2 and becomes 1.
void NicknamesManagerModel::fill() {
  const std::size_t count = nicknames_.size();
  if (count == 0)
    selected_.reset();
  else if (!selected_)
    selected_ = 0;
  else if (*selected_ >= count)
    selected_ = count - 1;
  if (!view_) return;
  std::vector<std::string> rows;
  for (const Json& nickname : nicknames_) rows.push_back(nickname_row(nickname));
  view_->show_rows(rows, selected_);
}

// Uses the view unchecked, so callers must have tested it; spaces alone count as a missing text.
bool NicknamesManagerModel::complete(const NicknameAnswer& answer) {
  if (!trim(answer.original).empty() && !trim(answer.substitute).empty()) return true;
  view_->show_information("Both fields are required.");
  return false;
}

void NicknamesManagerModel::on_new() {
  if (!view_) return;
  std::optional<NicknameAnswer> answer = view_->edit_nickname("New Nickname", {suggested_, {}});
  if (!answer || !complete(*answer)) return;
  nicknames_.push_back(
      Json{{"original", trim(answer->original)}, {"substitute", trim(answer->substitute)}});
  selected_ = nicknames_.size() - 1;
  fill();
  view_->speak("Nickname added");
}

void NicknamesManagerModel::on_edit() {
  if (!view_) return;
  if (!selected_ || *selected_ >= nicknames_.size()) return view_->speak(NO_NICKNAME_SELECTED);
  // This reference is held while the edit window is open, so the list must not grow or shrink
  // before the new value is assigned.
  Json& nickname = nicknames_[*selected_];
  std::optional<NicknameAnswer> answer = view_->edit_nickname(
      "Edit Nickname", {text_field(nickname, "original"), text_field(nickname, "substitute")});
  if (!answer || !complete(*answer)) return;
  nickname = Json{{"original", trim(answer->original)}, {"substitute", trim(answer->substitute)}};
  fill();
  view_->speak("Nickname updated");
}

void NicknamesManagerModel::on_delete() {
  if (!view_) return;
  if (!selected_ || *selected_ >= nicknames_.size()) return view_->speak(NO_NICKNAME_SELECTED);
  const std::string original = text_field(nicknames_[*selected_], "original");
  if (!view_->confirm("Delete " + original + "?", "Delete Nickname")) return;
  nicknames_.erase(nicknames_.begin() + static_cast<std::ptrdiff_t>(*selected_));
  fill();
  view_->speak("Nickname deleted");
}

void NicknamesManager::on_nicknames_manager() {
  NicknamesManagerModel model(store_.nicknames(), host_.focused_nickname_source());
  // Taken from the model and not the store, so that replacing a stored value that is no array does
  // not count as an edit.
  const std::string before = sorted_json_text(model.get_nicknames());
  host_.run_nicknames_window(model);
  store_.set_nicknames(model.get_nicknames());
  store_.save_settings();
  if (sorted_json_text(model.get_nicknames()) == before) return;
  host_.load_current_area();
  host_.set_status_text("Nicknames updated");
  host_.speak("Nicknames updated");
}

}  // namespace ferrow
