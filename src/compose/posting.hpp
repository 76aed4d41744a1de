#pragma once
// The main window's side of writing: New Post, Reply, Reply All, Quote, Mention and Edit open
// compose dialogs and send what was written; threads, media uploads, the users a post names
// and the background action runner. Runs on the GUI thread; every server call runs on a worker.
// Nothing written is lost: a send that fails opens the same dialog again with every field.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "compose/compose_request.hpp"
#include "compose/drafts.hpp"
#include "model/account.hpp"

namespace ferrow {

class SocialClient;

// What posting needs from the window and the other subsystems.
class PostingHost {
 public:
  virtual ~PostingHost() = default;
  virtual std::shared_ptr<SocialClient> client() const = 0;
  // The active account, or null.
  virtual const Account* active_account() = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  virtual void play_sound_event(const std::string& event) = 0;
  // The Yes/No question that counts as Yes when confirmations are off.
  virtual bool confirm(const std::string& message, const std::string& title) = 0;
  // Shows a compose dialog and waits until it closes.
  virtual ComposeResult compose(const ComposeRequest& request) = 0;
  // The selected row's post: a boost gives the boosted post unless `boost_context`.
  virtual std::optional<Json> selected_status(bool boost_context) = 0;
  // Display name, else acct, else "Unknown", with nicknames.
  virtual std::string status_author_name(const Json& status) = 0;
  virtual bool ctrl_enter_to_send() = 0;
  // Stores the current timeline's selected item in the timeline positions and saves.
  virtual void remember_position() = 0;
  virtual void load_current_area() = 0;
  // The clean-up of a typed path (quotes, variables, home).
  virtual std::string clean_path(const std::string& typed) { return typed; }
};

// What a compose sequence is opened for.
struct ComposeSequenceOptions {
  std::string title;
  std::string label;
  std::string initial_text;
  bool show_visibility = false;
  std::string in_reply_to_id;
  std::string quoted_status_id;
  std::string fixed_visibility;
  std::string success_message = "Post sent";
  // The first dialog shows these instead of `initial_text` (a restored draft).
  std::optional<ComposeFields> restored;
};

// Said when a compose command comes while a thread part or an upload is on its way.
inline constexpr const char* POSTING_BUSY_MESSAGE =
    "A post is still being sent. Try again when it is on the server.";

// Said when a compose or message command comes while an earlier one still waits for the
// server's limits before its window opens.
inline constexpr const char* COMPOSE_OPENING_MESSAGE = "The writing window is still opening.";

// Why a selected row's record is no post to act on, or nullptr when it is one: a search result,
// or a notification without a post, which stands for its own post in its row and whose id is no
// post's id.
const char* not_a_post(const Json& status);

// Handles to start a reply with ("@a @b "), leaving out the user's own names.
std::string reply_prefix(const Json& status, bool include_all, const std::string& own_handle);
// The users a post names, for a user-choice box ("Author: b", "Boosted by: a", "c" ...).
// `own_instance` is the active account's instance address.
std::vector<std::string> user_choices_from_status(const Json& status,
                                                  const std::string& own_instance);
// The text of a post as its author wrote it, from the server's copy; nullopt when the server
// lacks it, fails or keeps no text. Runs on a worker.
std::optional<std::string> source_text(SocialClient& client, const std::string& status_id);
// A bare handle from a typed or chosen entry.
std::string username_from_entry(const std::string& value);
// The post a status shows: the boosted post of a boost, else the status itself.
const Json& shown_post(const Json& status);
// The text without the "@" signs it starts with.
std::string strip_leading_at(std::string text);

class Posting {
 public:
  // Drafts are kept in `drafts_folder`; an empty path keeps none.
  Posting(PostingHost& host, UiServices& ui, std::filesystem::path drafts_folder = {});
  // The data folder moved: drafts are read and written in `drafts_folder` from now on.
  void set_drafts_folder(std::filesystem::path drafts_folder) {
    drafts_.emplace(std::move(drafts_folder));
  }
  ~Posting();
  Posting(const Posting&) = delete;
  Posting& operator=(const Posting&) = delete;

  void on_new_post();
  void on_reply() { open_reply_dialog(false); }
  void on_reply_all() { open_reply_dialog(true); }
  void open_reply_dialog(bool include_all);
  void on_quote();
  void open_mention_dialog(const std::string& acct);
  void on_edit_post();
  void compose_post_sequence(ComposeSequenceOptions options);

  // Runs `action` on a worker; its success is announced with `message` (and the current
  // timeline reloaded with `refresh`), its failure reported with its own text, after which
  // `on_failure` runs on the GUI thread.
  void run_status_action(std::function<void()> action, const std::string& message, bool refresh,
                         std::function<void()> on_failure = {},
                         std::function<void()> on_success = {});
  void action_success(const std::string& message, bool refresh);
  void play_success_sound(const std::string& message);
  // The account search of auto-complete, on a worker; no accounts without a client.
  void search_accounts_for_compose(const std::string& query,
                                   std::function<void(AccountMatches)> done);

  // Reads the server's character limit on a worker (its default when the server does not say),
  // then runs `done` with it on the GUI thread; a second request while one is loading is dropped.
  void with_character_limit(std::shared_ptr<SocialClient> client, std::function<void(int)> done);

  // True while a thread part or a media upload is on its way.
  bool busy() const { return busy_; }

 private:
  struct Sequence;
  // What a dialog is opened with, read from the server on a worker.
  struct InstanceLimits {
    int characters = 500;
    PollLimits poll;
    bool quotes = false;
  };
  using LimitsDone = std::function<void(const InstanceLimits&)>;
  using MediaDone = std::function<void(std::optional<std::vector<std::string>>)>;

  bool refuse_when_busy();
  // Reads the limits on a worker, then runs `done` on the GUI thread; a second request while
  // one is loading is dropped, so a doubled key press opens one dialog. `also` runs on the same
  // worker after the limits are read.
  void with_limits(std::shared_ptr<SocialClient> client, bool ask_quotes, LimitsDone done,
                   std::function<void()> also = {});
  ComposeRequest base_request(const std::string& title, const std::string& label, int limit);
  void start_sequence(ComposeSequenceOptions options, std::optional<InstanceLimits> limits);
  void open_part(std::shared_ptr<Sequence> sequence);
  void send_part(std::shared_ptr<Sequence> sequence, const ComposeResult& result,
                 std::vector<std::string> media_ids);
  void reopen(std::shared_ptr<Sequence> sequence, const ComposeFields& fields);
  // Shows a compose dialog; a dialog asked for while another is open (a failed send coming
  // back) waits until that one has closed.
  ComposeResult show_compose(const ComposeRequest& request);
  void when_no_dialog(std::function<void()> open);
  void finish_sequence(const Sequence& sequence);
  // Empty list for no file, one id after the upload, nullopt on failure; `done` runs on the
  // GUI thread, at once when nothing is uploaded.
  void upload_media_for_post(const std::optional<std::string>& path, const std::string& alt_text,
                             MediaDone done);
  void open_edit(std::shared_ptr<SocialClient> client, int limit, std::string status_id,
                 ComposeFields fields, bool restore);

  // --- drafts: saved about a second after the last change, removed once sent or discarded --
  void schedule_draft_save(const std::string& key, const ComposeFields& fields);
  void save_draft_now(const std::string& key, const ComposeFields& fields);
  void cancel_draft_save();
  void remove_draft(const std::string& key);
  // A cancelled dialog: asks before a written draft is thrown away.
  void on_compose_cancelled(const std::string& key, const ComposeFields& fields, bool kept);

  PostingHost& host_;
  UiServices& ui_;
  bool busy_ = false;
  bool loading_limits_ = false;
  std::optional<DraftStore> drafts_;
  UiServices::TimerId draft_timer_ = 0;
  // The open dialog changed since it was shown.
  bool draft_touched_ = false;
  bool dialog_open_ = false;
  std::vector<std::function<void()>> waiting_dialogs_;
  // Workers hold a weak reference: a result that arrives after posting is gone is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
