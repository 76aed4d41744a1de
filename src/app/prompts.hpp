#pragma once
// The questions and message boxes the main window shows, each returning a plain result, so
// controller tests script the answers. Every call is modal: it returns after the user answered.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/accounts/account_prompts.hpp"
#include "app/commands.hpp"
#include "base/answers.hpp"
#include "compose/actions.hpp"
#include "compose/compose_request.hpp"
#include "compose/direct_messages.hpp"
#include "dialogs/filters_manager.hpp"
#include "dialogs/lists.hpp"
#include "dialogs/nicknames_manager.hpp"
#include "dialogs/options.hpp"
#include "dialogs/post_details.hpp"
#include "dialogs/profiles.hpp"
#include "integrations/integrations.hpp"
#include "timelines/dynamic_kinds.hpp"

namespace ferrow {

enum class MessageIcon { information, warning, error, question };

class ConfirmationPolicy;

// A code that can arrive by itself while the code dialog is open (the browser's redirect). The
// dialog listens; the sign-in delivers on the GUI thread, before or after the dialog listens.
class CodeArrival {
 public:
  void listen(std::function<void(const std::string& code)> fill) {
    fill_ = std::move(fill);
    if (fill_ && !pending_.empty()) fill_(std::exchange(pending_, {}));
  }
  void deliver(const std::string& code) {
    if (fill_)
      fill_(code);
    else
      pending_ = code;
  }
  // Whether the browser comes back to this program with the code, so the dialog says it will
  // arrive by itself; otherwise the user pastes it.
  void expect_from_browser(bool expected) { expected_ = expected; }
  bool expected_from_browser() const { return expected_; }

 private:
  std::function<void(const std::string&)> fill_;
  std::string pending_;
  bool expected_ = false;
};

class Prompts {
 public:
  virtual ~Prompts() = default;
  // A message box with one OK button.
  virtual void show_message(const std::string& text, const std::string& caption,
                            MessageIcon icon) = 0;
  // A Yes/No question; true only for Yes.
  virtual bool ask_yes_no(const std::string& text, const std::string& caption) = 0;
  // A dialog with one text field under `label`; the text trimmed and without leading "@", or
  // nullopt when cancelled. OK runs `check` on that text and, when it answers, says the answer
  // and keeps the dialog open.
  virtual std::optional<std::string> ask_single_field(const std::string& title,
                                                      const std::string& label,
                                                      const std::string& initial = {},
                                                      const FieldCheck& check = {}) = 0;
  // The command palette; the chosen command, or nullopt when it was cancelled.
  virtual std::optional<CommandId> run_command_palette(const std::vector<PaletteCommand>& rows) = 0;

  // --- accounts (each answers as if cancelled unless a window implements it) ---------------
  // The add-account dialog opened with `form`; nullopt when cancelled.
  virtual std::optional<AddAccountAnswer> ask_add_account(const AddAccountForm& form);
  // The authorization-code dialog; its button calls `open_again`, and a code that comes through
  // `arrival` fills its field. The code trimmed, or nullopt when cancelled.
  virtual std::optional<std::string> ask_authorization_code(const std::function<void()>& open_again,
                                                            CodeArrival& arrival);
  // The manage-accounts dialog over the account labels.
  virtual ManageAccountsAnswer run_manage_accounts(const std::vector<std::string>& labels);
  // A one-field dialog whose field is a password field; the text trimmed, or nullopt.
  virtual std::optional<std::string> ask_password(const std::string& title,
                                                  const std::string& label);
  // Shows that a sign-in runs, with a Cancel that calls `on_cancel` (on the GUI thread); null
  // when nothing is shown.
  virtual std::unique_ptr<BusyIndicator> show_busy(const std::string& title,
                                                   const std::string& text,
                                                   std::function<void()> on_cancel);
  // The compose dialog; returns when it closed (not accepted when there is none to show).
  virtual ComposeResult compose(const ComposeRequest& request) {
    return ComposeResult{false, request.initial, {}};
  }

  // --- links, media and images (each answers as if cancelled unless a window implements it) -
  // The list dialog over (label, address) pairs.
  virtual LinkListAnswer choose_link(const LinkListRequest& /*request*/) { return {}; }
  // The image chooser over a post's image attachments.
  virtual ImageChoiceAnswer choose_image(const std::vector<Json>& /*images*/) { return {}; }
  // A read-only text window; returns when it closed.
  virtual void show_text_view(const std::string& /*title*/, const std::string& /*label*/,
                              const std::string& /*text*/) {}
  // The direct-message dialog; not accepted when there is none to show.
  virtual DirectMessageResult direct_message(const DirectMessageRequest& request) {
    return DirectMessageResult{false, request.username, request.message};
  }
  // --- post and user actions (each answers as if cancelled unless a window implements it) --
  // The user-choice box titled `title` over `entries`; the bare handle, or nullopt.
  virtual std::optional<std::string> ask_user_choice(const std::string& /*title*/,
                                                     const std::vector<std::string>& /*entries*/) {
    return std::nullopt;
  }
  // The poll dialog; the zero-based positions ticked, or nullopt.
  virtual std::optional<std::vector<int>> ask_poll_vote(const Json& /*poll*/) {
    return std::nullopt;
  }
  virtual std::optional<ReportAnswer> ask_report(const ReportForm& /*form*/) {
    return std::nullopt;
  }
  // --- filters and nicknames managers (each answers as if cancelled unless a window does) --
  // One modal run of the Filters Manager over `model`.
  virtual FiltersWindowEnd run_filters_manager(FiltersManagerModel& /*model*/) {
    return FiltersWindowEnd::close;
  }
  virtual std::optional<ServerFilterAnswer> ask_server_filter() { return std::nullopt; }
  // A busy cursor shown while the result is held.
  virtual std::shared_ptr<void> busy_cursor() { return nullptr; }
  // The Nicknames Manager over `model`; returns when it closed.
  virtual void run_nicknames_manager(NicknamesManagerModel& /*model*/) {}
  // --- timelines opened on demand (answers as if cancelled unless a window implements it) ---
  // The Search dialog; nullopt when cancelled. OK runs `check` on the trimmed search text, as
  // ask_single_field does.
  virtual std::optional<SearchAnswer> ask_search(const FieldCheck& /*check*/) {
    return std::nullopt;
  }
  // --- post view and export (each answers as if cancelled unless a window implements it) ---
  // The modal post view; its buttons run `request.on_action` while it is open.
  virtual void show_post_details(const PostDetailsRequest& /*request*/) {}
  // The save-file chooser; the chosen path, or nullopt when cancelled.
  virtual std::optional<std::string> ask_save_file(const std::string& /*title*/,
                                                   const std::string& /*file_name*/,
                                                   const std::string& /*filter*/) {
    return std::nullopt;
  }
  // The Options dialog; the values to apply, or nullopt when it was cancelled.
  virtual std::optional<OptionsValues> ask_options(const OptionsForm& /*form*/) {
    return std::nullopt;
  }
  // --- lists and profiles (each answers Close or cancelled unless a window implements it) --
  virtual ListsManagerAnswer run_lists_manager(const std::vector<std::string>& /*rows*/,
                                               int /*selected*/) {
    return {};
  }
  virtual std::optional<ListEditValues> ask_list_edit(const ListEditForm& /*form*/) {
    return std::nullopt;
  }
  virtual ListMembersAnswer run_list_members(const std::string& /*title*/,
                                             const std::vector<std::string>& /*rows*/,
                                             int /*selected*/) {
    return {};
  }
  // The profile window; its buttons run `request.on_action` while it is open.
  virtual void show_profile(const ProfileViewRequest& /*request*/) {}
  virtual std::optional<ProfileEditForm> ask_profile_edit(const ProfileEditForm& /*form*/) {
    return std::nullopt;
  }
};

// A window that decides whether confirmation questions are shown (the main window).
class ConfirmationPolicy {
 public:
  virtual ~ConfirmationPolicy() = default;
  // May throw; a failure means the question is shown.
  virtual bool should_provide_confirmations() = 0;
};

// The confirmation rule, given the chain of windows from the parent upwards (nullptr for
// windows that do not decide): the first policy decides; confirmations off answers Yes without
// asking; a policy that fails stops the walk and the question is asked.
bool confirmation_dialog(const std::vector<ConfirmationPolicy*>& parents,
                         const std::function<bool()>& ask);

}  // namespace ferrow
