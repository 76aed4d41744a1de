/*
 * Turns status, notification, search result and scheduled post records into five column texts, a
 * joined row line and spoken announcements. A row item passes through item_columns, which finds
 * its post and its second record, then columns, which picks the builder for that kind of record,
 * and last row_line, which joins the chosen columns. The builders work from a Context, a copy of
 * one account's reading settings and nickname rules. Row lines reuse the Context in kept_ until
 * the stored settings differ from it, while other calls that need one build it afresh. The
 * selection functions at the end need no renderer and return pointers into the caller's rows.
 */
#include "render/rows.hpp"

#include <cctype>

#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "model/records.hpp"
#include "render/dates.hpp"
#include "render/post_text.hpp"

namespace ferrow {
namespace {

// Positions in ColumnValues. They must keep the order of POST_COLUMNS, because
// selected_post_column_indices returns positions in that list and row_line uses them to index the
// values.
enum Column { AUTHOR, POST, DATE, CLIENT, STATUS };

// One static object, so callers can hold a reference to it where a record is absent; field lookups
// on it then find nothing.
const Json& empty_record() {
  static const Json empty = Json::object();
  return empty;
}

// Upper-cases the first letter of each word and leaves the other letters alone, so callers
// lower-case the text first. For example "mutuals_only" becomes "Mutuals_Only", the underscore
// being kept.
std::string title_case_words(std::string_view text) {
  std::string out(text);
  bool start = true;
  for (char& c : out) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte)) {
      if (start) c = static_cast<char>(std::toupper(byte));
      start = false;
    } else {
      // A new word starts after ASCII punctuation or white space. Digits, apostrophes and the
      // bytes of non-ASCII characters do not start one, so the "t" in "don't" stays small, and so
      // does a letter that follows an accented one.
      start = byte < 128 && !std::isalnum(byte) && c != '\'';
    }
  }
  return out;
}

// Returns a reference into `status` or `status` itself, never a copy; columns compares the
// addresses to tell whether the post is a boost. One level of boost is resolved.
const Json& displayed_post(const Json& status) {
  const Json& boosted = member(status, "reblog");
  return boosted.is_object() ? boosted : status;
}

const Json& first_history_entry(const Json& record) {
  const Json& history = array_field(record, "history");
  return history.empty() ? empty_record() : history.front();
}

// Counts arrive as numbers or as text depending on the server.
std::string count_text(const Json& record, std::string_view key) {
  const Json& value = member(record, key);
  // Integers are written out as digits; whatever else the field holds is left to id_field.
  if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
  return id_field(record, key);
}

// Each value is cut to a row's length first, so a huge name or warning costs the nickname
// rules (and the GUI thread) no more than a normal one.
void with_nicknames(ColumnValues& values, const std::vector<Nickname>& nicknames) {
  // The cut comes before the rules, so a value is not bounded once they have run. row_line
  // therefore caps the joined line again.
  for (auto& value : values)
    value = apply_nickname_rules(cap_text(value, MAX_ROW_TEXT_BYTES), nicknames);
}

// With an empty text the trim drops the space after the full stop, leaving "Audio attached."; a
// post without audio keeps its text untrimmed.
std::string prefix_audio(const Json& post, std::string text) {
  return has_audio_attachments(post) ? trim("Audio attached. " + text) : text;
}

}  // namespace

std::string status_visibility_label(const Json& status) {
  // Lower-cased first so that the comparisons ignore case and an unknown value such as "LOCAL"
  // reaches title_case_words as "local" and reads "Local".
  std::string visibility = utf8::ascii_lower(text_field(status, "visibility"));
  if (visibility.empty()) return "Not provided";
  if (visibility == "public") return "Public";
  if (visibility == "unlisted") return "Unlisted";
  if (visibility == "private") return "Followers only";
  if (visibility == "direct") return "Direct message";
  return title_case_words(visibility);
}

std::string status_client(const Json& status) {
  return text_field(member(status, "application"), "name");
}

std::string account_display_name(const Json& account, std::string_view fallback) {
  std::string name = text_field(account, "display_name");
  if (name.empty()) name = text_field(account, "acct");
  return name.empty() ? std::string(fallback) : name;
}

// The store is kept by reference and must outlive the renderer. The callback may be empty:
// speech_account_prefix then behaves as if the focus were elsewhere.
RowRenderer::RowRenderer(SettingsStore& settings, std::function<bool()> focus_in_main_window)
    : settings_(settings), focus_in_main_window_(std::move(focus_in_main_window)) {}

std::vector<std::string> RowRenderer::post_columns(std::string_view key) {
  return settings_.post_columns(key);
}

void RowRenderer::set_post_columns(const std::vector<std::string>& columns, std::string_view key) {
  settings_.set_post_columns(columns, key);
}

// The result follows the order of the stored names, which is the order row_line speaks them in:
// "Date" then "Author" gives 2, 0. A name that is not in POST_COLUMNS is dropped.
std::vector<std::size_t> RowRenderer::selected_post_column_indices() {
  std::vector<std::size_t> indices;
  for (const std::string& name : post_columns())
    for (std::size_t i = 0; i < POST_COLUMNS.size(); ++i)
      if (POST_COLUMNS[i] == name) indices.push_back(i);
  return indices;
}

// This is a mutable reference to the store's own settings, not a copy. Changes made through it are
// noticed by kept_is_current, which compares the stored values at the next row line.
Json& RowRenderer::reading_settings(std::string_view key) {
  return settings_.reading_settings(key);
}

bool RowRenderer::use_ctrl_enter_to_send() {
  return bool_field(reading_settings(), "ctrl_enter_to_send");
}

// Reads each setting once so that a builder need not go back to the store for every row. The
// condense setting is global; the rest belongs to the account `key`. A setting added here that row
// lines use must also be compared in kept_is_current, or rows keep its old value.
RowRenderer::Context RowRenderer::context(std::string_view key) {
  Context ctx;
  const Json& reading = reading_settings(key);
  ctx.warning_mode = text_field(reading, "content_warning_mode");
  ctx.remove_unicode = bool_field(reading, "remove_unicode");
  ctx.condense = settings_.condense_mentions();
  ctx.nicknames = nickname_rules(settings_.nicknames(key));
  return ctx;
}

std::string RowRenderer::formatted_text(const Context& ctx, const Json& status, bool condense,
                                        bool multiline) {
  std::string text = display_post_text(status, condense, multiline);
  std::string warning = trim(text_field(status, "spoiler_text"));
  if (!warning.empty()) {
    // A post with the warning "Film" and the text "Hi" reads "Content warning: Film. Hi" on one
    // line. With an empty text the outer trim removes the separator. Any mode other than the two
    // tested here shows the text without mentioning the warning.
    if (ctx.warning_mode == "warning_then_text") {
      text =
          trim("Content warning: " + warning + "." + (multiline ? "\r\n\r\n" : " ") + trim(text));
    } else if (ctx.warning_mode == "warning_only") {
      // The body is replaced altogether; a post without a warning never gets here and keeps its
      // text.
      text = "Content warning: " + warning;
    }
  }
  // Done last so that the removal covers the warning as well as the body.
  return ctx.remove_unicode ? remove_non_ascii_text(text) : text;
}

std::string RowRenderer::formatted_post_text(const Json& status, std::optional<bool> condense,
                                             bool multiline, std::string_view key) {
  Context ctx = context(key);
  return formatted_text(ctx, status, condense.value_or(ctx.condense), multiline);
}

// The audio note is added after the warning is handled, so it is still read when the mode hides
// the body.
std::string RowRenderer::post_text_with_audio(const Context& ctx, const Json& status) {
  return prefix_audio(status, formatted_text(ctx, status, ctx.condense, false));
}

// Picks the builder from the second record, or from the status itself when there is none. The
// result type is tested before the notification type, and a record with neither is read as a plain
// post.
ColumnValues RowRenderer::columns(const Context& ctx, const Json& status, const Json* second) {
  const Json& other = second ? *second : status;
  const std::string result_type = text_field(other, "_result_type");
  if (result_type == "user") return user_values(ctx, member(other, "account"));
  if (result_type == "hashtag") return hashtag_result_columns(member(other, "hashtag"));
  if (result_type == "link") return link_values(ctx, member(other, "link"));
  if (result_type == "scheduled") return scheduled_values(ctx, member(other, "scheduled"));
  // Notifications of type "status" are shown as the ordinary post they announce, so they skip
  // notification_values here; that function meets this type when it is called through
  // notification_columns.
  const std::string type = text_field(other, "type");
  if (!type.empty() && type != "status") return notification_values(ctx, status, other);

  const Json& post = displayed_post(status);
  ColumnValues values;
  std::string author = account_display_name(member(post, "account"));
  // Different addresses mean a boost, giving "Ann boosted Bob". From here on text, date, client
  // and visibility are those of the boosted post, so the date is not the time of the boost.
  if (&post != &status)
    author = account_display_name(member(status, "account")) + " boosted " + author;
  values[AUTHOR] = author;
  values[POST] = post_text_with_audio(ctx, post);
  values[DATE] = format_status_date(text_field(post, "created_at"));
  values[CLIENT] = status_client(post);
  values[STATUS] = status_visibility_label(post);
  // Run on the finished values, so both names in a boost line pass through the nickname rules.
  with_nicknames(values, ctx.nicknames);
  return values;
}

ColumnValues RowRenderer::status_columns(const Json& status, const Json* second) {
  return columns(context(), status, second);
}

// The date stays empty, and row_line leaves empty columns out. An account "ann" without a note
// gives "@ann." as its post text.
ColumnValues RowRenderer::user_values(const Context& ctx, const Json& account) {
  ColumnValues values;
  values[AUTHOR] = account_display_name(account);
  values[POST] = trim("@" + text_field(account, "acct") + ". " + record_text_line(account, "note"));
  values[CLIENT] = "User";
  values[STATUS] = "User";
  with_nicknames(values, ctx.nicknames);
  return values;
}

ColumnValues RowRenderer::user_result_columns(const Json& account) {
  return user_values(context(), account);
}

// Needs no Context, since no nicknames are applied to hashtags. Only the first history entry
// counts: 12 uses there read "12 recent uses", and the address is shown when there is no history.
ColumnValues RowRenderer::hashtag_result_columns(const Json& hashtag) {
  ColumnValues values;
  values[AUTHOR] = "#" + text_field(hashtag, "name");
  const Json& history = array_field(hashtag, "history");
  if (!history.empty())
    values[POST] = trim(count_text(history.front(), "uses") + " recent uses");
  else
    values[POST] = text_field(hashtag, "url");
  values[CLIENT] = "Hashtag";
  values[STATUS] = "Hashtag";
  return values;
}

ColumnValues RowRenderer::link_values(const Context& ctx, const Json& link) {
  ColumnValues values;
  std::string url = text_field(link, "url");
  values[AUTHOR] = text_field(link, "title");
  if (values[AUTHOR].empty()) values[AUTHOR] = url.empty() ? "Link" : url;
  const Json& first = first_history_entry(link);
  std::string count = count_text(first, "accounts");
  // The fallback is for a missing count; an "accounts" value of 0 gives the text "0" and is kept.
  if (count.empty()) count = count_text(first, "uses");
  std::vector<std::string> parts;
  // Empty parts are left out so that no stray ". " appears: the description "News", no address and
  // a count of 7 give "News. 7 recent interactions". The loop variable is a copy because elements
  // of an initializer list are const and could not be moved from.
  for (std::string part : {html_to_text(text_field(link, "description")), url,
                           count.empty() ? std::string() : count + " recent interactions"})
    if (!part.empty()) parts.push_back(std::move(part));
  values[POST] = join(parts, ". ");
  values[CLIENT] = "Trending link";
  values[STATUS] = "Link";
  with_nicknames(values, ctx.nicknames);
  return values;
}

ColumnValues RowRenderer::link_result_columns(const Json& link) {
  return link_values(context(), link);
}

ColumnValues RowRenderer::scheduled_values(const Context& ctx, const Json& scheduled) {
  ColumnValues values;
  const Json& params = member(scheduled, "params");
  std::string text = text_field(params, "text");
  // The text may be under either name; "text" wins when both are filled. Both are read as HTML.
  if (text.empty()) text = text_field(params, "status");
  text = html_to_text(text);
  if (!array_field(scheduled, "media_attachments").empty()) text = trim("Media attached. " + text);
  values[AUTHOR] = "Scheduled post";
  values[POST] = text;
  values[DATE] = format_status_date(text_field(scheduled, "scheduled_at"));
  values[CLIENT] = "Scheduled";
  std::string visibility = text_field(params, "visibility");
  // The visibility is shown as stored, without the labels of status_visibility_label.
  values[STATUS] = visibility.empty() ? "Not provided" : visibility;
  with_nicknames(values, ctx.nicknames);
  return values;
}

ColumnValues RowRenderer::scheduled_result_columns(const Json& scheduled) {
  return scheduled_values(context(), scheduled);
}

// Builds the row of a notification, with or without a post behind it. Without one, `target` is the
// empty record, so its text is empty and its author falls back to "you": a favourite by Ann reads
// "Ann favourited you", and with a post by Bob "Ann favourited Bob".
ColumnValues RowRenderer::notification_values(const Context& ctx, const Json& post,
                                              const Json& notification) {
  const Json& target = post.is_object() ? post : empty_record();
  const bool has_target = post.is_object() && !post.empty();
  const std::string type = text_field(notification, "type");
  const std::string actor = account_display_name(member(notification, "account"));
  const std::string target_name = account_display_name(member(target, "account"), "you");

  std::string action;
  bool action_as_post = false;  // follow and follow request: the action is the post text
  if (type == "follow") {
    action = "followed you", action_as_post = true;
  } else if (type == "follow_request") {
    action = "requested to follow you", action_as_post = true;
  } else if (type == "poll") {
    action = "has a poll update";
  } else if (type == "favourite") {
    action = "favourited";
  } else if (type == "reblog") {
    action = "boosted";
  } else if (type == "status") {
    action = "posted";
  } else if (type == "update") {
    action = "edited a post";
  } else if (type != "mention") {
    // Types not listed above are read as words, "_" becoming a space, so "some_event" reads "some
    // event". A mention keeps an empty action because its author column is the actor alone.
    action = type.empty() ? "notified" : replace_all(type, "_", " ");
  }

  ColumnValues values;
  std::string notified_at = text_field(notification, "created_at");
  // Follows have no post text to show, so the action takes that column and the client stays empty.
  if (action_as_post) {
    values[AUTHOR] = actor;
    values[POST] = action;
    values[DATE] = format_status_date(notified_at);
  } else {
    std::string text = formatted_text(ctx, target, ctx.condense, false);
    if (type == "poll") {
      // For a poll the action moves to the post column, as in "has a poll update: Tea or coffee?",
      // and the author column holds just the actor.
      values[AUTHOR] = actor;
      values[POST] = action + ": " + text;
    } else {
      values[AUTHOR] = type == "mention" ? actor : actor + " " + action + " " + target_name;
      values[POST] = prefix_audio(target, text);
    }
    // A notification without its own time shows that of its post.
    if (notified_at.empty()) notified_at = text_field(target, "created_at");
    values[DATE] = format_status_date(notified_at);
    values[CLIENT] = status_client(target);
  }
  values[STATUS] = has_target ? status_visibility_label(target) : "Notification";
  with_nicknames(values, ctx.nicknames);
  return values;
}

ColumnValues RowRenderer::notification_columns(const Json& post, const Json& notification) {
  return notification_values(context(), post, notification);
}

// The qualification is needed: the bare name would find this member function and call it without
// end. apply_nicknames below does the same.
std::string RowRenderer::format_status_date(std::string_view text) {
  return ferrow::format_status_date(text);
}

std::string RowRenderer::status_author_name(const Json& status) {
  return apply_nicknames(account_display_name(member(displayed_post(status), "account")));
}

// A pair supplies its status and its notification; any other item serves as both records, which
// lets columns read its result type. A pair whose status is not an object gives no columns,
// whereas an empty object passes and reads as a notification without a post.
std::optional<ColumnValues> RowRenderer::item_columns(const Context& ctx, const Json& item) {
  const Json* post = &item;
  const Json* second = &item;
  if (is_pair_record(item)) {
    post = &member(item, "status");
    second = &member(item, "notification");
  }
  if (!post->is_object()) return std::nullopt;
  return columns(ctx, *post, second);
}

ColumnValues RowRenderer::row_columns(const Json& item) {
  return item_columns(context(), item).value_or(ColumnValues{});
}

// Joins the non-empty columns in the order of `indices`: "Ann", "Hi", an empty date and "Public"
// give "Ann, Hi, Public". An item without a post gives an empty line.
std::string RowRenderer::row_line(const Context& ctx, const std::vector<std::size_t>& indices,
                                  const Json& item) {
  std::optional<ColumnValues> found = item_columns(ctx, item);
  if (!found) return {};
  const ColumnValues& values = *found;
  std::string line;
  for (std::size_t index : indices) {
    if (index >= values.size() || values[index].empty()) continue;
    if (!line.empty()) line += ", ";
    line += values[index];
  }
  return cap_text(line, MAX_ROW_TEXT_BYTES);
}

namespace {

// Where account_settings() keeps the account `key`'s state, read without adding anything.
const Json& stored_account_state(const SettingsStore& settings, const std::string& key) {
  return member(member(settings.settings(), "accounts"), key.empty() ? "default" : key);
}

}  // namespace

// Decides whether kept_ can serve again. It has to cover all that the kept Context and column
// indices are derived from: the active account, the condense setting, and the stored reading
// settings, nicknames and columns.
bool RowRenderer::kept_is_current() const {
  if (!kept_.valid || kept_.key != settings_.active_account_key()) return false;
  if (settings_.condense_mentions() != kept_.ctx.condense) return false;
  // Compared in place: a few members, without a copy or an allocation.
  const Json& state = stored_account_state(settings_, kept_.key);
  // These compare whole JSON values, so a change at any depth inside them causes a new read.
  return member(state, "reading") == kept_.reading &&
         member(state, "nicknames") == kept_.nicknames &&
         member(state, "post_columns") == kept_.columns;
}

// Returns a reference to the member, which the next refresh overwrites, so it should not be held
// across a settings change. The refresh takes no lock, so calls that build row lines must not run
// at the same time.
const RowRenderer::Kept& RowRenderer::kept() {
  if (kept_is_current()) return kept_;
  // Reading them fills in what is missing, so the settings are copied after.
  kept_.ctx = context();
  // Like context(), this may add defaults to the store. Copies taken before both calls would lack
  // them, and the next comparison would fail and read everything again.
  kept_.indices = selected_post_column_indices();
  kept_.key = settings_.active_account_key();
  const Json& state = stored_account_state(settings_, kept_.key);
  kept_.reading = member(state, "reading");
  kept_.nicknames = member(state, "nicknames");
  kept_.columns = member(state, "post_columns");
  kept_.valid = true;
  return kept_;
}

std::string RowRenderer::single_row_text(const Json& item) {
  const Kept& now = kept();
  return row_line(now.ctx, now.indices, item);
}

// Gives one line for each item, an empty one where there is no post, so positions in the result
// match those in `items`.
std::vector<std::string> RowRenderer::single_row_texts(const std::vector<Json>& items) {
  const Kept& now = kept();
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (const Json& item : items) lines.push_back(row_line(now.ctx, now.indices, item));
  return lines;
}

std::vector<std::string> RowRenderer::single_row_texts(const RowList& items) {
  const Kept& now = kept();
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (const Json& item : items) lines.push_back(row_line(now.ctx, now.indices, item));
  return lines;
}

std::string RowRenderer::apply_nicknames(std::string_view text, std::string_view key) {
  return ferrow::apply_nicknames(text, settings_.nicknames(key));
}

// Tells the listener which account is speaking. The focus is asked about just for the active
// account, so another account's update is prefixed even while the window has the focus. A key with
// no account gives no prefix.
std::string RowRenderer::speech_account_prefix(std::string_view key) {
  if (settings_.accounts().size() <= 1) return {};
  const bool active = key.empty() || key == settings_.active_account_key();
  if (active && focus_in_main_window_ && focus_in_main_window_()) return {};
  const Account* account = key.empty() ? settings_.active_account() : settings_.account_by_key(key);
  if (!account) return {};
  return account_name(*account) + ". ";
}

// Builds for example "Work. New post from Ann: Hi". Leading mentions are not condensed, whatever
// the setting says, and the name is that of the record's own account, so for a boost it is the
// booster's.
std::string RowRenderer::format_stream_announcement(std::string_view label, const Json& status,
                                                    std::string_view key) {
  std::string name = account_display_name(member(status, "account"));
  std::string content = formatted_text(context(key), status, false, false);
  std::string text = speech_account_prefix(key) + "New " + std::string(label) + " from " + name;
  if (!content.empty()) text += ": " + content;
  // Nicknames go over the whole sentence before the cap, so the limit holds for what is finally
  // spoken.
  return cap_text(apply_nicknames(text, key), MAX_ANNOUNCEMENT_BYTES);
}

std::string RowRenderer::format_notification_announcement(const Json& notification,
                                                          std::string_view key) {
  const Json& status = member(notification, "status");
  ColumnValues values =
      notification_columns(status.is_object() ? status : empty_record(), notification);
  std::string author = values[AUTHOR].empty() ? "Unknown" : values[AUTHOR];
  std::string text = speech_account_prefix(key) + "New notification from " + author;
  if (!values[POST].empty()) text += ": " + values[POST];
  return cap_text(apply_nicknames(text, key), MAX_ANNOUNCEMENT_BYTES);
}

std::string RowRenderer::row_text(const std::vector<Json>& rows, std::size_t index) {
  return index < rows.size() ? single_row_text(rows[index]) : std::string();
}

// --- selection ---------------------------------------------------------------------------------

std::optional<std::size_t> selected_row_index(RowsView rows, std::optional<std::size_t> selection) {
  if (rows.empty()) return std::nullopt;
  std::size_t index = selection.value_or(0);
  // A selection beyond the end gives none rather than the last row: with 3 rows, index 3 yields
  // nothing.
  if (index >= rows.size()) return std::nullopt;
  return index;
}

namespace {

// The view is passed by value but merely points at the list, so the result stays usable after the
// view is gone, for as long as the list is alive and unchanged.
const Json* selected_item(RowsView rows, std::optional<std::size_t> selection) {
  auto index = selected_row_index(rows, selection);
  return index ? &rows[*index] : nullptr;
}

// An item that is not a pair counts as its own post if it is an object, whatever kind of record it
// is; search results therefore come back from here too.
const Json* item_post(const Json& item) {
  const Json* post = is_pair_record(item) ? &member(item, "status") : &item;
  return post->is_object() ? post : nullptr;
}

}  // namespace

const Json* selected_status(RowsView rows, std::optional<std::size_t> selection,
                            bool boost_context) {
  const Json* item = selected_item(rows, selection);
  const Json* post = item ? item_post(*item) : nullptr;
  if (!post || boost_context) return post;
  return &displayed_post(*post);
}

// No value means that the row is neither a user nor a hashtag result; an empty string means that
// it is one but has no address. Callers need to tell the two apart.
std::optional<std::string> selected_result_url(RowsView rows,
                                               std::optional<std::size_t> selection) {
  const Json* item = selected_item(rows, selection);
  if (!item) return std::nullopt;
  std::string type = text_field(*item, "_result_type");
  if (type == "user") return text_field(member(*item, "account"), "url");
  if (type == "hashtag") return text_field(member(*item, "hashtag"), "url");
  return std::nullopt;
}

const Json* selected_account_for_relationship(RowsView rows, std::optional<std::size_t> selection) {
  const Json* item = selected_item(rows, selection);
  if (!item) return nullptr;
  const Json* account = nullptr;
  // User results are tested first because item_post would take the result record itself for a
  // post.
  if (text_field(*item, "_result_type") == "user") {
    account = &member(*item, "account");
  } else if (const Json* post = item_post(*item)) {
    account = &member(displayed_post(*post), "account");
  }
  // A record without an account leaves a non-object here, which is turned into nullptr so that
  // callers have one case to check.
  return account && account->is_object() ? account : nullptr;
}

const Json* selected_notification(RowsView rows, std::optional<std::size_t> selection) {
  const Json* item = selected_item(rows, selection);
  if (!item || !is_pair_record(*item)) return nullptr;
  return &member(*item, "notification");
}

}  // namespace ferrow
