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
  virtual void show_error(const std::string& text) = 0;
  // The users of the selected post for the user-choice box.
  virtual std::vector<std::string> selected_post_users() = 0;
  virtual std::optional<std::string> choose_user(const std::string& title,
                                                 const std::vector<std::string>& entries) = 0;
  // The own account's id (may ask the server); empty when unknown.
  virtual std::string own_account_id() = 0;
  // A post's date (ISO text) in the regional date and time format.
  virtual std::string format_date(const std::string& iso) = 0;
  // The windows; each answers Close or cancelled when there is none to show.
  virtual ProfileAction show_profile(const ProfileViewForm& form) = 0;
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
  // from the server when needed; unknown counts as anyone's), else the profile window.
  void open_profile(const Json& account);
  // Shows the profile window and carries out its buttons until it is closed.
  void show_profile_dialog(Json account, Json relationship);
  // The own profile: read on a worker, then edited and saved with only the changed parts.
  void edit_own_profile();
  // Sends the edit window's answer against what it opened with; false when refused or failed.
  bool save_profile(const ProfileEditForm& before, const ProfileEditForm& after);

 private:
  ProfileViewForm view_form(const Json& account, const Json& relationship);
  // The edit window over the own account's record as read, until saved or cancelled.
  void edit_profile_of(const Json& own);
  const ImageRule& image_rule();

  ProfilesHost& host_;
  UiServices& ui_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
