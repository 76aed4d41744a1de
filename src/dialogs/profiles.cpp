/*
 * Turns account records into profile text and buttons, and runs the loading, changing and saving
 * behind the profile windows. A command hands a loader to load_profile, which runs it on a worker
 * and posts the result to show_loaded; that opens the view window or, for a record marked as own,
 * the edit window. Button changes and saves take the same route from worker to posted task. Each
 * posted task checks the `alive_` token before touching the object, while `opening_`, `saving_`
 * and a session's `waiting` turn away a second request as long as one is pending.
 */
#include "dialogs/profiles.hpp"

#include <algorithm>
#include <exception>

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "base/workers.hpp"
#include "net/client.hpp"
#include "net/image_upload.hpp"
#include "output/sound_events.hpp"
#include "render/post_text.hpp"

namespace ferrow {
namespace {

// Whole numbers are printed as they are and fractional ones are cut toward zero, so 12.0 reads
// "12". A value that is no number at all is left to text_field.
std::string count_text(const Json& account, const char* key) {
  const Json& value = member(account, key);
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number()) return std::to_string(static_cast<long long>(value.get<double>()));
  return text_field(account, key);
}

// The account decides here, not the value: either the whole record carries plain text or its
// values are converted from HTML.
std::string field_text(const Json& account, const std::string& value) {
  return has_plain_content(account) ? trim(value) : html_to_text(value);
}

}  // namespace

// The quote line is taken out before the conversion, while the markup is still there to work on.
// Plain biographies skip both steps and are only trimmed.
std::string profile_note_text(const Json& account) {
  const std::string note = text_field(account, "note");
  if (has_plain_content(account)) return trim(note);
  return html_to_text(strip_inline_quote_text(note));
}

// A row is dropped only when both halves are blank after trimming, so a name without a value still
// gets its line.
ProfileFields profile_fields(const Json& account) {
  ProfileFields out;
  for (const Json& field : array_field(account, "fields")) {
    const std::string name = trim(text_field(field, "name"));
    const std::string value = field_text(account, text_field(field, "value"));
    if (!name.empty() || !value.empty()) out.emplace_back(name, value);
  }
  return out;
}

// A granted follow wins over a pending request. With following true, followed_by false and muting
// true the line reads "Relationship: you follow them, they do not follow you, muted".
std::string relationship_line(const Json& relationship) {
  if (!relationship.is_object() || relationship.empty()) return {};
  std::string text = bool_field(relationship, "following")   ? "you follow them"
                     : bool_field(relationship, "requested") ? "follow requested"
                                                             : "you do not follow them";
  // Read as a raw member because it has three states: true and false each add their words, while a
  // missing value says nothing rather than claiming they do not follow.
  const Json& back = member(relationship, "followed_by");
  if (back.is_boolean())
    text += back.get<bool>() ? ", they follow you" : ", they do not follow you";
  if (bool_field(relationship, "muting")) text += ", muted";
  if (bool_field(relationship, "blocking")) text += ", blocked";
  return "Relationship: " + text;
}

// The first line is never empty: it falls back from the display name to the account name and then
// to "Unknown". `_last_post_at` is not read from the server under that name;
// enrich_profile_account puts it into the record, so a record that skipped that step shows "Not
// available".
std::vector<std::string> profile_summary_lines(const Json& account, bool include_note,
                                               const Json& relationship) {
  std::string name = text_field(account, "display_name");
  if (name.empty()) name = text_field(account, "acct");
  if (name.empty()) name = "Unknown";
  std::string last_post = text_field(account, "_last_post_at");
  if (last_post.empty()) last_post = "Not available";
  std::vector<std::string> lines = {name,
                                    "Username: @" + text_field(account, "acct"),
                                    "Followers: " + count_text(account, "followers_count"),
                                    "Following: " + count_text(account, "following_count"),
                                    "Posts: " + count_text(account, "statuses_count"),
                                    "Last post: " + last_post,
                                    "URL: " + text_field(account, "url")};
  for (const auto& [field, value] : profile_fields(account)) lines.push_back(field + ": " + value);
  const std::string related = relationship_line(relationship);
  if (!related.empty()) lines.push_back(related);
  if (include_note) {
    const std::string note = profile_note_text(account);
    if (!note.empty()) {
      // This empty element becomes the blank line between the facts and the biography once
      // format_profile joins the lines.
      lines.emplace_back();
      lines.push_back(note);
    }
  }
  return lines;
}

// The separator depends on text already being there. That loses no line, since the first one
// always has content, and a later empty line still gets its own CR LF.
std::string format_profile(const Json& account, bool include_note, const Json& relationship) {
  std::string text;
  for (const std::string& line : profile_summary_lines(account, include_note, relationship)) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

// The last-post date has two sources: the record's last_status_at goes in first, and the newest
// post's created_at replaces it when the server gives one. Without an id or a client the first
// source is all there is. The result is passed through `date`, so the caller chooses between raw
// ISO text and a display format.
Json Profiles::enrich_profile_account(const Json& account, SocialClient* client,
                                      const std::function<std::string(const std::string&)>& date) {
  // Anything but an object is replaced by an empty one, because writing a member by key into
  // another kind of JSON value throws.
  Json copy = account.is_object() ? account : Json::object();
  const std::string last_status = text_field(copy, "last_status_at");
  if (!last_status.empty()) copy["_last_post_at"] = date(last_status);
  const std::string id = id_field(copy, "id");
  if (id.empty() || !client) return copy;
  try {
    const Json posts = client->account_statuses(id, 1);
    if (posts.is_array() && !posts.empty()) {
      const std::string created = text_field(posts[0], "created_at");
      if (!created.empty()) copy["_last_post_at"] = date(created);
    }
  } catch (const std::exception&) {
    // The server's last_status_at (or "Not available") stays.
  }
  return copy;
}

// An empty relationship means text without action buttons, as for the own profile or when the
// question failed. Otherwise there are three buttons in a fixed order, each showing the one action
// that would change the present state.
ProfileViewForm Profiles::view_form(const Json& account, const Json& relationship) {
  ProfileViewForm form;
  form.text = format_profile(account, true, relationship);
  if (!relationship.is_object() || relationship.empty()) return form;
  // A pending request counts as following here, so the button offers to withdraw it with Unfollow
  // while the text says "follow requested".
  const bool following =
      bool_field(relationship, "following") || bool_field(relationship, "requested");
  form.buttons.push_back(following ? ProfileButton{ProfileAction::unfollow, "&Unfollow"}
                                   : ProfileButton{ProfileAction::follow, "&Follow"});
  form.buttons.push_back(bool_field(relationship, "muting")
                             ? ProfileButton{ProfileAction::unmute, "Un&mute"}
                             : ProfileButton{ProfileAction::mute, "&Mute"});
  form.buttons.push_back(bool_field(relationship, "blocking")
                             ? ProfileButton{ProfileAction::unblock, "Un&block"}
                             : ProfileButton{ProfileAction::block, "&Block"});
  return form;
}

namespace {

// The date as the server gave it: the GUI thread puts it in the regional format.
std::string as_given(const std::string& iso) { return iso; }

// One row per button action. `message` is shown, spoken and used to find the sound; `failure` ends
// in a space because the server's error text is appended to it. `opposite` is the button that
// takes this one's place after success.
struct Step {
  ProfileAction action;
  Json (SocialClient::*call)(const std::string&);
  const char* message;
  const char* failure;
  ProfileAction opposite;
};

// `close` has no row, so step_of answers null for it. The rows form pairs that name each other as
// opposite; a new action needs its counterpart here too, or the focus would be sent to a button
// that view_form does not make.
constexpr Step STEPS[] = {
    {ProfileAction::follow, &SocialClient::follow, "User followed", "Could not follow user. ",
     ProfileAction::unfollow},
    {ProfileAction::unfollow, &SocialClient::unfollow, "User unfollowed",
     "Could not unfollow user. ", ProfileAction::follow},
    {ProfileAction::mute, &SocialClient::mute_user, "User muted", "Could not mute user. ",
     ProfileAction::unmute},
    {ProfileAction::unmute, &SocialClient::unmute_user, "User unmuted", "Could not unmute user. ",
     ProfileAction::mute},
    {ProfileAction::block, &SocialClient::block_user, "User blocked", "Could not block user. ",
     ProfileAction::unblock},
    {ProfileAction::unblock, &SocialClient::unblock_user, "User unblocked",
     "Could not unblock user. ", ProfileAction::block},
};

// The pointer leads into the static table, so a worker can keep it after the caller has returned.
const Step* step_of(ProfileAction action) {
  for (const Step& step : STEPS)
    if (step.action == action) return &step;
  return nullptr;
}

}  // namespace

// One profile window: what it shows, and the window itself while it is open.
struct Profiles::ProfileSession {
  std::shared_ptr<SocialClient> client;  // the account the profile was read for
  Json account;
  // Replaced as a whole after each successful change. The account beside it stays as it was read,
  // so the follower count in the text does not move when the user follows someone.
  Json relationship;
  ProfileWindow* window = nullptr;  // null once closed
  bool waiting = false;             // a button's change is with the server
};

// Meant to run once per record: afterwards the member holds formatted text and no longer the ISO
// date that format_date expects. It is called from show_loaded and not from the loaders, which
// keep the raw date through as_given.
Json Profiles::with_display_dates(Json account) {
  const std::string iso = text_field(account, "_last_post_at");
  if (!iso.empty()) account["_last_post_at"] = host_.format_date(iso);
  return account;
}

// The relationship stays empty, as nobody has one with themselves. Being static, it cannot reach
// the object's state from the worker.
Profiles::LoadedProfile Profiles::load_own_profile(SocialClient& client) {
  LoadedProfile loaded;
  loaded.own = true;
  try {
    loaded.account = enrich_profile_account(client.verify_credentials(), &client, as_given);
  } catch (const std::exception& e) {
    loaded.error = e.what();
  }
  return loaded;
}

// Asks by id when there is one, else by account name. A failure goes into `refresh_error` and not
// `error`, because the record passed in is still good enough to open the window with.
Profiles::LoadedProfile Profiles::load_author_profile(SocialClient& client, const Json& account) {
  LoadedProfile loaded;
  try {
    const std::string id = id_field(account, "id");
    const Json full =
        id.empty() ? client.account_lookup(text_field(account, "acct")) : client.account(id);
    loaded.account = enrich_profile_account(full, &client, as_given);
  } catch (const std::exception& e) {
    // The post carries the author's record: shown as it came, with what can still be asked.
    loaded.account = account;
    loaded.refresh_error = e.what();
  }
  // A separate try, so that a failed relationship question costs only the buttons and not the
  // account already read.
  try {
    loaded.relationship = client.relationship(id_field(loaded.account, "id"));
  } catch (const std::exception&) {
  }
  return loaded;
}

// Callers check for a client first, since the worker dereferences it unasked. The shared pointer
// keeps that client alive during the load and later tells show_loaded which account was read. A
// loader has to report failure through `error` rather than throw: `opening_` is cleared only in
// show_loaded, and until then further loads are turned away.
bool Profiles::load_profile(Loader load) {
  if (opening_) {
    answer(host_, PROFILE_OPENING_MESSAGE);
    return false;
  }
  const std::shared_ptr<SocialClient> client = host_.client();
  opening_ = true;
  start_worker(
      [alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, client, load = std::move(load)] {
        LoadedProfile loaded = load(*client);
        ui.post([alive, this, client, loaded = std::move(loaded)]() mutable {
          // The token dies with the Profiles object. If it has expired, `this` dangles, so the
          // test comes before any member is used.
          if (alive.expired()) return;
          show_loaded(client, std::move(loaded));
        });
      });
  return true;
}

void Profiles::show_loaded(const std::shared_ptr<SocialClient>& client, LoadedProfile loaded) {
  // Cleared before every return below and before the windows open. They are modal, so clearing it
  // afterwards would refuse new loads for as long as a window stays up.
  opening_ = false;
  // Read for an account that is no longer the active one: its window would act for that one.
  if (host_.client() != client) return;
  // Tested before `own`: a failed own load is marked as own as well, and would otherwise open the
  // edit window over an empty record.
  if (!loaded.error.empty()) return host_.show_error("Could not load profile. " + loaded.error);
  if (loaded.own) {
    // Asked again here because a save may have begun while this record was being read, which would
    // make the record outdated.
    if (saving_) return answer(host_, PROFILE_SAVING_MESSAGE);
    return edit_profile_of(with_display_dates(std::move(loaded.account)));
  }
  if (!loaded.refresh_error.empty())
    host_.set_status_text("Could not refresh profile. Showing profile from the post. " +
                          loaded.refresh_error);
  show_profile_dialog(with_display_dates(std::move(loaded.account)),
                      std::move(loaded.relationship));
}

// No value from the box means cancelled, while an empty string means it was confirmed without a
// name. The loader leaves `own` false, so the user's own name opens the read-only window without
// buttons and not the edit window.
void Profiles::on_view_profile() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  if (opening_) return answer(host_, PROFILE_OPENING_MESSAGE);
  const std::optional<std::string> chosen =
      host_.choose_user("View Profile", host_.selected_post_users());
  if (!chosen) return;
  if (chosen->empty()) return answer(host_, NO_USERNAME_TYPED_MESSAGE);
  const std::string name = *chosen;
  // The box is modal, but the account may have changed behind it (a global hotkey).
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  host_.set_status_text("Loading profile for " + name + ".");
  load_profile([&host = host_, name](SocialClient& client) {
    LoadedProfile loaded;
    try {
      loaded.account = enrich_profile_account(client.account_lookup(name), &client, as_given);
    } catch (const std::exception& e) {
      loaded.error = e.what();
      return loaded;
    }
    const std::string id = id_field(loaded.account, "id");
    std::string own_id;
    try {
      own_id = host.own_account_id();
    } catch (const std::exception&) {
      // Unknown: asked like anyone's.
    }
    // The own profile has no relationship; a failed question only leaves the buttons out.
    if (!id.empty() && id != own_id) try {
        loaded.relationship = client.relationship(id);
      } catch (const std::exception&) {
      }
    return loaded;
  });
}

void Profiles::open_author_profile(const Json& account, bool own) {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  if (own) return edit_own_profile();
  load_profile([account](SocialClient& client) { return load_author_profile(client, account); });
}

// Without an id the record cannot be compared with the own one, so it goes the author's way and is
// looked up by name. `saving_` is checked up front because only the worker finds out whether this
// will become the edit window.
void Profiles::open_profile(const Json& account) {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::string id = id_field(account, "id");
  if (id.empty()) return open_author_profile(account, false);
  if (saving_) return answer(host_, PROFILE_SAVING_MESSAGE);
  load_profile([&host = host_, account, id](SocialClient& client) {
    bool own = false;
    try {
      own = id == host.own_account_id();
    } catch (const std::exception&) {
      // Unknown: shown as anyone's profile.
    }
    return own ? load_own_profile(client) : load_author_profile(client, account);
  });
}

// The session is shared by the button callback and the workers it starts, so it outlives this call
// if an answer is still pending. It keeps the client that was active on opening; the buttons go on
// acting for that account even if another becomes active.
void Profiles::show_profile_dialog(Json account, Json relationship) {
  auto session = std::make_shared<ProfileSession>();
  session->client = host_.client();
  session->account = std::move(account);
  session->relationship = std::move(relationship);
  ProfileViewRequest request;
  request.form = view_form(session->account, session->relationship);
  request.on_action = [this, session](ProfileAction action, ProfileWindow& window) {
    // Set at each press, so a worker's answer knows where to show itself. Before the first press
    // it is null.
    session->window = &window;
    run_profile_action(session, action);
  };
  host_.show_profile(request);
  // The window is gone: an answer still on its way is spoken but shown nowhere.
  session->window = nullptr;
}

// Allows one change at a time per window. The worker makes the call and gets the new relationship,
// and the posted task rebuilds the form from it, so the buttons follow what the server said and
// not what was pressed.
void Profiles::run_profile_action(const std::shared_ptr<ProfileSession>& session,
                                  ProfileAction action) {
  const Step* step = step_of(action);
  if (!step) return;
  if (session->waiting) return answer(host_, PROFILE_CHANGE_WAITING_MESSAGE);
  if (!session->client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::string id = id_field(session->account, "id");
  session->waiting = true;
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, session, id, step] {
    SocialClient& client = *session->client;
    Json relationship;
    std::string error;
    try {
      const Json answer = (client.*step->call)(id);
      // The answer is the new relationship on Mastodon; otherwise it is asked again.
      relationship =
          answer.is_object() && answer.contains("following") ? answer : client.relationship(id);
    } catch (const std::exception& e) {
      error = e.what();
    }
    ui.post([alive, this, session, step, relationship, error] {
      if (alive.expired()) return;
      // Cleared before the outcome is looked at, so the buttons work again after a failure too.
      session->waiting = false;
      if (!error.empty()) {
        // The focus stays on the button, which still does what it did.
        host_.show_error(step->failure + error);
        return;
      }
      session->relationship = relationship;
      // With the window closed the form is skipped, but the change did happen on the server and is
      // still announced below.
      if (session->window) {
        ProfileViewForm form = view_form(session->account, relationship);
        // The focus stays on the button the user pressed, which now does the opposite.
        form.focus = step->opposite;
        session->window->show_form(form);
      }
      announce(step->message);
    });
  });
}

// The sound is looked up from the message text itself, so rewording a message such as "User
// followed" can change or lose its sound.
void Profiles::announce(const std::string& message) {
  host_.set_status_text(message);
  const std::string event = action_sound_event(message);
  if (!event.empty()) host_.play_sound_event(event);
  host_.speak(message);
}

const ImageRule& Profiles::image_rule() {
  return host_.is_bluesky() ? BLUESKY_PROFILE_IMAGE : MASTODON_PROFILE_IMAGE;
}

void Profiles::edit_own_profile() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  if (saving_) return answer(host_, PROFILE_SAVING_MESSAGE);
  load_profile(load_own_profile);
}

// Builds the baseline that a save is later compared with. It prefers the source values, which are
// what the user typed; the displayed ones have been through HTML and serve as a fallback.
void Profiles::edit_profile_of(const Json& own) {
  ProfileEditForm before;
  try {
    before.details = format_profile(own, false);
    before.display_name = text_field(own, "display_name");
    const std::string source_note = text_field(member(own, "source"), "note");
    before.note = source_note.empty() ? profile_note_text(own) : source_note;
    before.fields_supported = !host_.is_bluesky();
    if (before.fields_supported) {
      // The source keeps the fields as typed; the shown ones carry HTML links.
      const Json& source_fields = member(member(own, "source"), "fields");
      if (source_fields.is_array()) {
        for (const Json& field : source_fields)
          before.fields.emplace_back(text_field(field, "name"), text_field(field, "value"));
      } else {
        before.fields = profile_fields(own);
      }
      // An account may hold more rows than the default of 4. With 6 fields the limit becomes 6, so
      // none of them is left out of the window.
      before.max_fields = std::max(before.max_fields, before.fields.size());
    }
  } catch (const std::exception& e) {
    return host_.show_error(std::string("Could not load profile. ") + e.what());
  }
  show_edit_window(before, before);
}

// No answer means cancelled and nothing is sent. `before` and `shown` differ when the window opens
// again after a refused or failed save: the typed text is shown, but the comparison stays with the
// server's record.
void Profiles::show_edit_window(const ProfileEditForm& before, const ProfileEditForm& shown) {
  const std::optional<ProfileEditForm> after = host_.edit_profile(shown);
  if (after) save_profile(before, *after);
}

namespace {

// Brings both sides of the comparison to one form. The window pads its rows, so {"Site", "x "}
// followed by an empty row becomes just {"Site", "x"} and does not count as a change.
ProfileFields kept_rows(const ProfileFields& fields) {
  ProfileFields out;
  for (const auto& [name, value] : fields)
    if (!trim(name).empty() || !trim(value).empty()) out.emplace_back(trim(name), trim(value));
  return out;
}

}  // namespace

void Profiles::save_profile(const ProfileEditForm& before, const ProfileEditForm& after) {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  if (saving_) return answer(host_, PROFILE_SAVING_MESSAGE);
  // Both images are checked before anything is sent, so a refused file leaves the server's profile
  // untouched. The window then opens again with what was typed.
  for (const std::string* path : {&after.avatar_path, &after.header_path}) {
    if (trim(*path).empty()) continue;
    const std::string refusal = image_upload_refusal(trim(*path), image_rule());
    if (!refusal.empty()) {
      host_.show_error(refusal);
      return show_edit_window(before, after);
    }
  }
  ProfileUpdate update;
  const std::string name = trim(after.display_name);
  const std::string note = trim(after.note);
  // A member is set only when the trimmed text differs. Emptying a name that was "Ann" is such a
  // difference and sends an empty name, while an added trailing space is not.
  if (name != trim(before.display_name)) update.display_name = name;
  if (note != trim(before.note)) update.note = note;
  if (after.fields_supported && kept_rows(after.fields) != kept_rows(before.fields))
    update.fields = kept_rows(after.fields);
  update.avatar_path = trim(after.avatar_path);
  update.header_path = trim(after.header_path);
  saving_ = true;
  start_worker(
      [alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, client, update, before, after] {
        std::string error;
        try {
          client->update_profile(update);
        } catch (const std::exception& e) {
          error = e.what();
        }
        ui.post([alive, this, client, error, before, after] {
          if (alive.expired()) return;
          // Must come before the window opens again below: saving from it leads back into
          // save_profile, which refuses while this is true.
          saving_ = false;
          if (error.empty()) return announce("Profile updated");
          host_.show_error("Could not update profile. " + error);
          // Typed for that account: its window opens again only while it is the active one.
          if (host_.client() == client) show_edit_window(before, after);
        });
      });
}

}  // namespace ferrow
