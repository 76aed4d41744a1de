#pragma once
// Helpers every dialog of the program uses.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/window.h>

#include "app/prompts.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

inline constexpr int FOCUS_REPEAT_MS = 100;

// UTF-8 texts as the rows of a list control.
wxArrayString to_wx(const std::vector<std::string>& texts);

// When `dialog` is shown, `control` gets the focus by a call posted right after the show event
// and again after 100 ms, so the screen reader lands on it. Neither moves a focus that is on
// `control` already, and the second is dropped once the user has pressed a key.
void focus_when_shown(wxWindow* dialog, wxWindow* control);

// The Yes/No question; the first window from `parent` upwards that decides about
// confirmations (the main window) may answer Yes without showing it.
bool confirmation_dialog(wxWindow* parent, const wxString& message, const wxString& title,
                         long style = wxYES_NO | wxICON_QUESTION | wxYES_DEFAULT);

// A modal error box before any window exists; brings up the toolkit for it and shuts it down
// again.
void show_startup_error(const std::string& message);

// The OK (default) and Cancel buttons in a row, after `first` when one is given, `margin` apart;
// `ok_label` is the OK button's caption with its access key.
wxBoxSizer* ok_cancel_row(wxWindow* parent, wxWindow* first = nullptr, int margin = 8,
                          const wxString& ok_label = "&OK");
// What every dialog does last: it reads as a dialog, answers Where am I, gives `focus` the
// focus when it is shown, and stands centred over its parent.
void finish_dialog(wxDialog* dialog, Feedback& feedback, wxWindow* focus);
// A list's selected row, or nullopt.
std::optional<std::size_t> selected_row(const wxListBox* list);
// Fills a list with `rows` and selects `selected` when it is one of them.
void show_list_rows(wxListBox* list, const std::vector<std::string>& rows,
                    std::optional<std::size_t> selected);
// Delete (either key) without a modifier.
bool is_delete_key(const wxKeyEvent& event);
// A caption over a list that is named by it and reads as a list, both added to `sizer`.
wxListBox* add_captioned_list(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                              int margin = 8);
// A button named by its caption (without the "&") that runs `action`, added to a row.
wxButton* add_action_button(wxWindow* parent, wxSizer* row, const wxString& caption,
                            std::function<void()> action, int margin = 8);
// A list's Delete key runs `remove`; a double click runs `edit` when there is one.
void bind_list_actions(wxListBox* list, std::function<void()> edit, std::function<void()> remove);
// An information box over `parent`, titled with the program's name.
void information_box(wxWindow* parent, const std::string& text);

// Prompts shown as real dialogs over `parent`.
class WxPrompts final : public Prompts {
 public:
  WxPrompts(wxWindow* parent, Feedback& feedback) : parent_(parent), feedback_(feedback) {}
  void show_message(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool ask_yes_no(const std::string& text, const std::string& caption) override;
  std::optional<std::string> ask_single_field(const std::string& title, const std::string& label,
                                              const std::string& initial,
                                              const FieldCheck& check) override;
  std::optional<CommandId> run_command_palette(const std::vector<PaletteCommand>& rows) override;
  // The account dialogs (ui/accounts/account_prompts.cpp).
  std::optional<AddAccountAnswer> ask_add_account(const AddAccountForm& form) override;
  std::optional<std::string> ask_authorization_code(const std::function<void()>& open_again,
                                                    CodeArrival& arrival) override;
  ManageAccountsAnswer run_manage_accounts(const std::vector<std::string>& labels) override;
  std::optional<std::string> ask_password(const std::string& title,
                                          const std::string& label) override;
  std::unique_ptr<BusyIndicator> show_busy(const std::string& title, const std::string& text,
                                           std::function<void()> on_cancel) override;
  ComposeResult compose(const ComposeRequest& request) override;  // ui/compose/
  // The link, image and text dialogs (ui/integrations/integration_prompts.cpp).
  LinkListAnswer choose_link(const LinkListRequest& request) override;
  ImageChoiceAnswer choose_image(const std::vector<Json>& images) override;
  void show_text_view(const std::string& title, const std::string& label,
                      const std::string& text) override;
  DirectMessageResult direct_message(const DirectMessageRequest& request) override;  // ui/compose/
  // The action dialogs (ui/compose/action_dialogs.cpp).
  std::optional<std::string> ask_user_choice(const std::string& title,
                                             const std::vector<std::string>& entries) override;
  std::optional<std::vector<int>> ask_poll_vote(const Json& poll) override;
  std::optional<ReportAnswer> ask_report(const ReportForm& form) override;
  // The filters and nicknames managers (ui/dialogs/).
  FiltersWindowEnd run_filters_manager(FiltersManagerModel& model) override;
  std::optional<ServerFilterAnswer> ask_server_filter() override;
  std::shared_ptr<void> busy_cursor() override;
  void run_nicknames_manager(NicknamesManagerModel& model) override;
  // The Search dialog (ui/search_dialog.cpp).
  std::optional<SearchAnswer> ask_search(const FieldCheck& check) override;
  // The post view and the export chooser (ui/dialogs/).
  void show_post_details(const PostDetailsRequest& request) override;
  std::optional<std::string> ask_save_file(const std::string& title, const std::string& file_name,
                                           const std::string& filter) override;
  // The Options dialog (ui/dialogs/options_dialog.cpp).
  std::optional<OptionsValues> ask_options(const OptionsForm& form) override;
  // The lists and profile dialogs (ui/dialogs/).
  ListsManagerAnswer run_lists_manager(const std::vector<std::string>& rows, int selected) override;
  std::optional<ListEditValues> ask_list_edit(const ListEditForm& form) override;
  ListMembersAnswer run_list_members(const std::string& title, const std::vector<std::string>& rows,
                                     int selected) override;
  void show_profile(const ProfileViewRequest& request) override;
  std::optional<ProfileEditForm> ask_profile_edit(const ProfileEditForm& form) override;

 private:
  wxWindow* parent_;
  Feedback& feedback_;
};

}  // namespace ferrow::ui
