#pragma once
// Profiles: any user's profile shown as a short read-only text with its fields, counts and the
// relationship, with buttons to follow, mute or block; and the own profile edited (display name,
// biography, fields, avatar and header images), sending only what changed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/ui_services.hpp"

namespace ferrow {

class SocialClient;
struct ImageRule;

using ProfileFields = std::vector<std::pair<std::string, std::string>>;

// The summary lines of an account record; the biography (after an empty line) only with
// `include_note`. `relationship` adds its line when it is not empty.
std::vector<std::string> profile_summary_lines(const Json& account, bool include_note,
                                               const Json& relationship = Json::object());
// The lines joined with CR LF.
std::string format_profile(const Json& account, bool include_note,
                           const Json& relationship = Json::object());
// The biography as plain text (HTML converted, an inline quote line dropped); a Bluesky
// biography is plain text already and is kept as written.
std::string profile_note_text(const Json& account);
// "Relationship: following, follows you" and so on; empty for an empty relationship.
std::string relationship_line(const Json& relationship);
// The profile's (name, value) rows, values as plain text.
ProfileFields profile_fields(const Json& account);

enum class ProfileAction { close, follow, unfollow, mute, unmute, block, unblock };

struct ProfileButton {
  ProfileAction action = ProfileAction::close;
  std::string label;  // with its access key
};

// What the profile window shows.
struct ProfileViewForm {
  std::string text;
  std::vector<ProfileButton> buttons;          // before Close, which is always there
  ProfileAction focus = ProfileAction::close;  // the button that has the focus, else the text
};

// The profile window while it is open. Its buttons act without closing it; what they change
// comes back from the server later and is shown in place.
class ProfileWindow {
 public:
  virtual ~ProfileWindow() = default;
  // Shows `form` instead of what the window shows: the text, the buttons and the focus.
  virtual void show_form(const ProfileViewForm& form) = 0;
};

// What the profile window is opened with. `on_action` runs a button other than Close while the
// window stays open.
struct ProfileViewRequest {
  ProfileViewForm form;
  std::function<void(ProfileAction, ProfileWindow&)> on_action;
};

// Said when a profile command comes while an earlier one still waits for the server.
inline constexpr const char* PROFILE_OPENING_MESSAGE = "The profile is still opening.";
inline constexpr const char* PROFILE_SAVING_MESSAGE = "The profile is still being saved.";
// A button of the profile window pressed while the last one pressed still waits for the server.
inline constexpr const char* PROFILE_CHANGE_WAITING_MESSAGE =
    "Still waiting for the server to answer the last change.";

// What the edit window opens with, and gives back on Save (images: chosen file paths).
struct ProfileEditForm {
  std::string details;
  std::string display_name;
  std::string note;
  ProfileFields fields;  // padded to max_fields rows when fields are supported
  bool fields_supported = false;
  std::size_t max_fields = 4;
  std::string avatar_path;
  std::string header_path;
};

class ProfilesHost {
 public:
  virtual ~ProfilesHost() = default;
  virtual std::shared_ptr<SocialClient> client() const = 0;
  // True for a Bluesky account, whose profile has no fields and tighter image limits.
  virtual bool is_bluesky() = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void play_sound_event(const std::string& event) = 0;
  virtual void show_error(const std::string& text) = 0;
  // The users of the selected post for the user-choice box.
  virtual std::vector<std::string> selected_post_users() = 0;
  virtual std::optional<std::string> choose_user(const std::string& title,
                                                 const std::vector<std::string>& entries) = 0;
  // The own account's id (may ask the server, so it is asked on workers); empty when unknown.
  virtual std::string own_account_id() = 0;
  // A post's date (ISO text) in the regional date and time format.
  virtual std::string format_date(const std::string& iso) = 0;
  // The windows, modal. The profile window returns when it closed; the edit window answers
  // cancelled when there is none to show.
  virtual void show_profile(const ProfileViewRequest& request) = 0;
  virtual std::optional<ProfileEditForm> edit_profile(const ProfileEditForm& form) = 0;
};

class Profiles {
 public:
  Profiles(ProfilesHost& host, UiServices& ui) : host_(host), ui_(ui) {}

  // A completed copy of the record: `_last_post_at` from the newest post. Blocks.
  static Json enrich_profile_account(const Json& account, SocialClient* client,
                                     const std::function<std::string(const std::string&)>& date);

  // The View Profile command: asks which user, loads on a worker, shows the profile.
  void on_view_profile();
  // The post view's profile button: the edit window for the own account; anyone else's fresh
  // record and relationship are asked on a worker and the profile window opens with them.
  void open_author_profile(const Json& account, bool own);
  // A user row opened from a list: the edit window when it is the user's own account (asked
  // from the server when needed, on a worker; unknown counts as anyone's), else the profile
  // window.
  void open_profile(const Json& account);
  // Shows the profile window until it is closed. Its buttons ask the server on a worker and the
  // window shows the new relationship in place once it is answered.
  void show_profile_dialog(Json account, Json relationship);
  // The own profile: read on a worker, then edited and saved with only the changed parts.
  void edit_own_profile();
  // Sends the edit window's answer against what it opened with, on a worker; a refused or failed
  // save opens the window again with what the user typed.
  void save_profile(const ProfileEditForm& before, const ProfileEditForm& after);

 private:
  // What a worker read for a profile window or the edit window.
  struct LoadedProfile {
    Json account;
    Json relationship = Json::object();
    std::string error;          // nothing could be read
    std::string refresh_error;  // the author's fresh record failed; the post's own is shown
    bool own = false;           // the edit window's record
  };
  using Loader = std::function<LoadedProfile(SocialClient&)>;
  struct ProfileSession;

  static LoadedProfile load_own_profile(SocialClient& client);
  static LoadedProfile load_author_profile(SocialClient& client, const Json& account);
  // Runs `load` on a worker and opens its window when it is answered; false when an earlier
  // load still waits, which is answered instead.
  bool load_profile(Loader load);
  void show_loaded(const std::shared_ptr<SocialClient>& client, LoadedProfile loaded);
  // The profile window's button `action`, sent on a worker.
  void run_profile_action(const std::shared_ptr<ProfileSession>& session, ProfileAction action);
  ProfileViewForm view_form(const Json& account, const Json& relationship);
  // The edit window over the own account's record as read.
  void edit_profile_of(const Json& own);
  // The edit window opened with `shown`, its answer saved against `before`.
  void show_edit_window(const ProfileEditForm& before, const ProfileEditForm& shown);
  // The last-post date, read as the server gave it, in the regional format.
  Json with_display_dates(Json account);
  const ImageRule& image_rule();
  // A change the server made: the status bar, its sound and the words spoken.
  void announce(const std::string& message);

  ProfilesHost& host_;
  UiServices& ui_;
  bool opening_ = false;  // a profile is being read for its window
  bool saving_ = false;   // the own profile is being sent
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
