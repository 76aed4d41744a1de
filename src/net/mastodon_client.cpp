/*
 * Turns method calls into HTTP requests to one Mastodon server and hands back its JSON. Requests
 * that carry the account's token pass through with_token, which reports a 401 before the error
 * reaches the caller. Long lists are gathered page by page, by max_id in paged_get and by the Link
 * header in linked_walk. The account id may be learned late, so account_mutex_ guards it. The free
 * functions at the end are the sign-in steps and need no client: register the program, build the
 * authorize address, then exchange the code, with one PKCE verifier behind both the challenge and
 * the exchange.
 */
#include "net/mastodon_client.hpp"

#include <algorithm>
#include <thread>

#include "base/crypto.hpp"
#include "base/pattern.hpp"
#include "base/strings.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "net/image_upload.hpp"

namespace ferrow {
namespace {

// The two page sizes are upper bounds for one request; a caller who wants fewer entries gets a
// smaller page.
constexpr int TIMELINE_PAGE_SIZE = 40;
constexpr int COLLECTION_PAGE_SIZE = 80;
// Together with MEDIA_POLL_WAIT this bounds the sleeping at 15 times 2 seconds, 30 seconds in all,
// to which the time of the requests themselves is added.
constexpr int MEDIA_POLLS = 15;
// The number of profile rows a Mastodon server keeps by default.
constexpr std::size_t PROFILE_FIELD_SLOTS = 4;
constexpr std::chrono::milliseconds MEDIA_POLL_WAIT{2000};
constexpr double MEDIA_POLL_TIMEOUT_SECONDS = 30;

std::string flag(bool value) { return value ? "true" : "false"; }

// Strings are taken out bare because dump() would put them in quotes; other values go out as their
// JSON text, so the number 5 becomes "5".
std::string param_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return flag(value.get<bool>());
  return value.dump();
}

// A null value drops its key, and an array becomes one list value, which form_encode later repeats
// under the same key. Anything but an object gives an empty form.
FormData form_from_params(const QueryParams& params) {
  FormData form;
  if (!params.is_object()) return form;
  for (const auto& [key, value] : params.items()) {
    if (value.is_null()) continue;
    if (value.is_array()) {
      std::vector<std::string> items;
      for (const auto& item : value) items.push_back(param_text(item));
      form.emplace_back(key, std::move(items));
    } else {
      form.emplace_back(key, param_text(value));
    }
  }
  return form;
}

// An address that already has a query is extended with '&', and an empty query leaves it
// untouched, without a dangling '?'.
std::string with_query(std::string url, const FormData& query) {
  if (query.empty()) return url;
  url += url.find('?') == std::string::npos ? '?' : '&';
  return url + form_encode(query);
}

// Zero stands for "use the default"; a negative limit becomes 1, so the paging loops have a
// positive target and page size.
int wanted_count(int limit, int default_limit) {
  return limit == 0 ? default_limit : std::max(1, limit);
}

// Entries that are not objects are dropped, so `out` can grow by less than the page length. The
// entries are moved out, so callers must read whatever they need from the page first.
void append_objects(Json& out, Json&& page) {
  for (auto& entry : page)
    if (entry.is_object()) out.push_back(std::move(entry));
}

// A server may send more than was asked for, and a last full page may overshoot. The size test
// also keeps begin() + wanted inside the list.
void keep_first(Json& list, int wanted) {
  if (static_cast<int>(list.size()) > wanted) list.erase(list.begin() + wanted, list.end());
}

Json list_or_empty(Json answer) { return answer.is_array() ? answer : Json::array(); }

// Some compatible servers ignore the type filters of /api/v1/notifications, so the filter is
// applied here again: mentions only, or everything but mentions.
Json notifications_of(Json items, bool mentions) {
  // This runs after paging, so the result can be shorter than the limit the caller gave, even when
  // the server has more matching entries.
  Json kept = Json::array();
  for (Json& item : items)
    if ((text_field(item, "type") == "mention") == mentions) kept.push_back(std::move(item));
  return kept;
}

// The bearer token must only go back to the server it belongs to.
bool same_origin(const std::string& a, const std::string& b) {
  // Scheme and host are compared without regard to ASCII case, the port exactly. An address that
  // cannot be parsed counts as a different server.
  auto first = parse_url(a);
  auto second = parse_url(b);
  return first && second && utf8::ascii_lower(first->scheme) == utf8::ascii_lower(second->scheme) &&
         utf8::ascii_lower(first->host) == utf8::ascii_lower(second->host) &&
         first->port == second->port;
}

}  // namespace

MastodonClient::MastodonClient(Account account, MastodonClientOptions options)
    : account_(std::move(account)), options_(std::move(options)) {
  // Request paths begin with "/", so a slash left at the end of the base would be doubled in the
  // address.
  base_url_ = account_.instance;
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
  // wait_for_media calls the sleeper without testing it, so one must be in place before any
  // upload.
  if (!options_.sleeper)
    options_.sleeper = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
}

// Returns a copy made under the lock, because own_account_id may write the id from another thread.
Account MastodonClient::current_account() const {
  std::lock_guard lock(account_mutex_);
  return account_;
}

// Runs the request once, with no second try. A 401 calls token_refused first and is then rethrown
// unchanged, so the caller still sees the HttpError; other errors pass straight through.
template <typename Request>
auto MastodonClient::with_token(Request&& request) -> decltype(request()) {
  try {
    return request();
  } catch (const HttpError& error) {
    if (error.status() == 401 && options_.token_refused) options_.token_refused();
    throw;
  }
}

Json MastodonClient::get(const std::string& path, const FormData& query) {
  return with_token(
      [&] { return http_json(with_query(base_url_ + path, query), "GET", account_.access_token); });
}

// Without a form the request has no body at all, which is how the deletes and the status and
// account actions go out. An empty FormData would instead send an empty body typed as a form.
Json MastodonClient::send(const std::string& method, const std::string& path,
                          const std::optional<FormData>& form) {
  return with_token(
      [&] { return http_json(base_url_ + path, method, account_.access_token, form); });
}

// The lock is released while the server is asked, so a slow request does not block
// current_account. Two threads may therefore both ask on first use; each then stores the id it was
// told.
std::string MastodonClient::own_account_id() {
  {
    std::lock_guard lock(account_mutex_);
    if (!account_.account_id.empty()) return account_.account_id;
  }
  std::string id = id_field(verify_credentials(), "id");
  if (id.empty()) throw std::runtime_error("The server did not say which account is signed in.");
  {
    std::lock_guard lock(account_mutex_);
    account_.account_id = id;
  }
  // Called after the lock is released, so the callback may itself call current_account, which
  // takes the same mutex.
  if (options_.account_id_learned) options_.account_id_learned(id);
  return id;
}

// Maps an area name to its endpoint. The names are compared exactly, and one that matches no
// branch falls through to the home timeline. "Sent" may cost an extra request, because it needs
// the account's own id.
Json MastodonClient::timeline(const std::string& area, int limit) {
  if (area == "Mentions")
    return notifications_of(
        paged_get("/api/v1/notifications", {{"types[]", Json::array({"mention"})}}, limit), true);
  if (area == "Notifications")
    return notifications_of(
        paged_get("/api/v1/notifications", {{"exclude_types[]", Json::array({"mention"})}}, limit),
        false);
  if (area == "Sent")
    return paged_get("/api/v1/accounts/" + percent_encode(own_account_id()) + "/statuses",
                     Json::object(), limit);
  if (area == "Local") return paged_get("/api/v1/timelines/public", {{"local", "true"}}, limit);
  if (area == "Federated") return paged_get("/api/v1/timelines/public", Json::object(), limit);
  if (area == "Bookmarks") return paged_get("/api/v1/bookmarks", Json::object(), limit);
  if (area == "Favourites") return paged_get("/api/v1/favourites", Json::object(), limit);
  if (area == "Messages") {
    Json conversations;
    try {
      conversations = paged_get("/api/v1/conversations", Json::object(), limit);
    } catch (const HttpError& error) {
      // Servers that keep no conversations answer 404; that will not change during the run.
      if (error.status() == 404)
        throw UnsupportedFeatureError("This server offers no list of conversations.");
      throw;
    }
    Json statuses = Json::array();
    for (auto& conversation : conversations) {
      // paged_get keeps objects alone, so indexing by key is valid here. For a conversation
      // without the key, [] inserts a null, which the next test skips; the list can thus be
      // shorter than the number of conversations.
      Json& last = conversation["last_status"];
      if (last.is_object()) statuses.push_back(std::move(last));
    }
    return statuses;
  }
  return paged_get("/api/v1/timelines/home", Json::object(), limit);
}

// Gathers up to `limit` objects, 100 when it is 0, asking for each next page with the last id
// seen. With 100 wanted the page size is 40 and the requests ask for 40, 40 and 20. An error on a
// later page throws, and the pages already read are lost to the caller.
Json MastodonClient::paged_get(const std::string& path, const QueryParams& params, int limit) {
  const int wanted = wanted_count(limit, 100);
  const int page_size = std::min(TIMELINE_PAGE_SIZE, wanted);
  const FormData base_query = form_from_params(params);
  Json out = Json::array();
  std::string max_id;
  while (static_cast<int>(out.size()) < wanted) {
    FormData query = base_query;
    int still_wanted = wanted - static_cast<int>(out.size());
    query.emplace_back("limit", std::to_string(std::min(page_size, still_wanted)));
    if (!max_id.empty()) query.emplace_back("max_id", max_id);
    Json page = get(path, query);
    if (!page.is_array() || page.empty()) break;
    // The id and the length have to be read before append_objects moves the entries out of the
    // page.
    max_id = id_field(page.back(), "id");
    const int page_length = static_cast<int>(page.size());
    append_objects(out, std::move(page));
    // Without an id the next request would fetch the same page again. A page shorter than
    // page_size is taken as the end, which saves a request that would come back empty.
    if (max_id.empty() || page_length < page_size) break;
  }
  keep_first(out, wanted);
  return out;
}

// Follows the server's own "next" addresses instead of building max_id from the entries, since for
// collections such as followers the paging cursor is not the id of the listed account. The limit
// goes into the first address; later ones are used as the server wrote them.
Json MastodonClient::linked_walk(const std::string& path, int limit, int default_limit,
                                 const PageProgress& progress) {
  const int wanted = wanted_count(limit, default_limit);
  const int page_size = std::min(COLLECTION_PAGE_SIZE, wanted);
  std::string url = with_query(base_url_ + path, {{"limit", std::to_string(page_size)}});
  Json out = Json::array();
  while (!url.empty() && static_cast<int>(out.size()) < wanted) {
    JsonResponse response =
        with_token([&] { return http_json_with_headers(url, "GET", account_.access_token); });
    if (!response.body.is_array() || response.body.empty()) break;
    const int page_length = static_cast<int>(response.body.size());
    append_objects(out, std::move(response.body));
    // The count is capped because the last page may overshoot: with 200 wanted and full pages of
    // 80 the reports are 80, 160 and 200, and keep_first then cuts the 240 entries to 200.
    if (progress) progress(std::min(static_cast<int>(out.size()), wanted));
    if (page_length < page_size) break;
    url = link_header_url(&response.headers, "next");
    // The loop sends the token to whatever address it holds, so a link to another server ends the
    // walk. The entries gathered so far are returned without an error.
    if (!url.empty() && !same_origin(url, base_url_)) break;
  }
  keep_first(out, wanted);
  return out;
}

// An answer that is not an array is turned into an empty one, so callers can loop over the result
// without testing its type.
Json MastodonClient::lists() { return list_or_empty(get("/api/v1/lists")); }

Json MastodonClient::create_list(const std::string& title, const std::string& replies_policy,
                                 bool exclusive) {
  return send(
      "POST", "/api/v1/lists",
      FormData{
          {"title", title}, {"replies_policy", replies_policy}, {"exclusive", flag(exclusive)}});
}

Json MastodonClient::update_list(const std::string& list_id, const std::string& title,
                                 const std::string& replies_policy, bool exclusive) {
  return send(
      "PUT", "/api/v1/lists/" + percent_encode(list_id),
      FormData{
          {"title", title}, {"replies_policy", replies_policy}, {"exclusive", flag(exclusive)}});
}

Json MastodonClient::delete_list(const std::string& list_id) {
  return send("DELETE", "/api/v1/lists/" + percent_encode(list_id));
}

Json MastodonClient::list_timeline(const std::string& list_id, int limit) {
  return paged_get("/api/v1/timelines/list/" + percent_encode(list_id), Json::object(), limit);
}

// A limit of 0 asks Mastodon for the whole membership in one answer, so no paging is done here.
Json MastodonClient::list_accounts(const std::string& list_id) {
  return list_or_empty(
      get("/api/v1/lists/" + percent_encode(list_id) + "/accounts", {{"limit", "0"}}));
}

Json MastodonClient::add_account_to_list(const std::string& list_id,
                                         const std::string& account_id) {
  return send("POST", "/api/v1/lists/" + percent_encode(list_id) + "/accounts",
              FormData{{"account_ids[]", std::vector<std::string>{account_id}}});
}

// The account goes in a form body although the method is DELETE: the address names the list's
// whole membership, and the body says which member to take out.
Json MastodonClient::remove_account_from_list(const std::string& list_id,
                                              const std::string& account_id) {
  return send("DELETE", "/api/v1/lists/" + percent_encode(list_id) + "/accounts",
              FormData{{"account_ids[]", std::vector<std::string>{account_id}}});
}

Json MastodonClient::save_home_marker(const std::string& status_id) {
  return send("POST", "/api/v1/markers", FormData{{"home[last_read_id]", status_id}});
}

Json MastodonClient::filters() { return list_or_empty(get("/api/v2/filters")); }

// Creates a filter with at most one keyword. Without a keyword both keyword fields stay out, so no
// blank keyword row is created.
Json MastodonClient::create_filter(const FilterDraft& filter) {
  FormData form{{"title", filter.title},
                {"context[]", filter.contexts},
                {"filter_action", filter.filter_action}};
  if (!filter.keyword.empty()) {
    // The shared index [0] ties the text and the whole-word flag to the same keyword entry on the
    // server.
    form.emplace_back("keywords_attributes[0][keyword]", filter.keyword);
    form.emplace_back("keywords_attributes[0][whole_word]", flag(filter.whole_word));
  }
  // Unset and 0 are treated alike: the field is left out, which gives a filter that does not
  // expire.
  if (filter.expires_in && *filter.expires_in != 0)
    form.emplace_back("expires_in", std::to_string(*filter.expires_in));
  return send("POST", "/api/v2/filters", form);
}

Json MastodonClient::delete_filter(const std::string& filter_id) {
  return send("DELETE", "/api/v2/filters/" + percent_encode(filter_id));
}

Json MastodonClient::instance_record() { return get("/api/v2/instance"); }

// Does not throw for a failed request or an odd answer: both give 500, so a caller cannot tell a
// real limit of 500 from the fallback. The range test comes before the cast, because a value above
// INT32_MAX would not survive it.
int MastodonClient::status_character_limit() {
  constexpr int FALLBACK = 500;
  try {
    Json instance = instance_record();
    const Json& statuses = member_path(instance, {"configuration", "statuses"});
    std::int64_t limit = int_field(statuses, "max_characters", FALLBACK);
    return limit > 0 && limit <= INT32_MAX ? static_cast<int>(limit) : FALLBACK;
  } catch (const std::exception&) {
    return FALLBACK;
  }
}

// Starts from a full set of defaults and replaces them key by key, so the four keys are present
// whatever the server says. If an exception ends the loop early, the values replaced up to then
// are kept.
Json MastodonClient::poll_limits() {
  Json limits = {{"max_options", 4},
                 {"max_characters_per_option", 50},
                 {"min_expiration", 300},
                 {"max_expiration", 2629746}};
  try {
    Json instance = instance_record();
    const Json& polls = member_path(instance, {"configuration", "polls"});
    for (auto& [key, value] : limits.items()) {
      const Json& given = member(polls, key);
      // The current default is passed as the fallback for int_field, and a key the server leaves
      // out or sets to null is not touched.
      if (!given.is_null()) value = int_field(polls, key, value.get<std::int64_t>());
    }
  } catch (const std::exception&) {
  }
  return limits;
}

// Two signs are accepted: an API version of at least 7, or else a version text of 4.5 or later. A
// lower API version does not settle the matter; the text is still read. Failed requests count as
// "not supported".
bool MastodonClient::quote_posts_supported() {
  try {
    Json instance = instance_record();
    const Json& api_version = member_path(instance, {"api_versions", "mastodon"});
    if (api_version.is_number_integer() && api_version.get<std::int64_t>() >= 7) return true;
    // ASCII digits only: the wrapper matches in Unicode mode, where \d takes every script.
    static const Pattern version_pattern(R"(([0-9]+)\.([0-9]+))");
    std::string version = text_field(instance, "version");
    Pattern::Match match = version_pattern.match(version);
    if (!match.found) return false;
    // The parts are compared as numbers, so "4.10" passes with minor 10 while "4.4" does not.
    // Digits too long for an int make stoi throw, which the handler below turns into false.
    int major = std::stoi(std::string(match.group(version, 1)));
    int minor = std::stoi(std::string(match.group(version, 2)));
    return major > 4 || (major == 4 && minor >= 5);
  } catch (const std::exception&) {
    return false;
  }
}

// Empty draft fields are left out instead of sent blank, so the server applies its own defaults,
// such as the account's usual visibility.
Json MastodonClient::post_status(const StatusDraft& draft) {
  FormData form{{"status", draft.text}};
  auto optional_field = [&](const char* key, const std::string& value) {
    if (!value.empty()) form.emplace_back(key, value);
  };
  optional_field("in_reply_to_id", draft.in_reply_to_id);
  optional_field("visibility", draft.visibility);
  optional_field("quoted_status_id", draft.quoted_status_id);
  optional_field("spoiler_text", draft.spoiler_text);
  if (!draft.media_ids.empty()) form.emplace_back("media_ids[]", draft.media_ids);
  optional_field("scheduled_at", draft.scheduled_at);
  if (draft.poll.is_object()) {
    std::vector<std::string> options;
    for (const auto& option : array_field(draft.poll, "options"))
      options.push_back(option.is_string() ? option.get<std::string>() : param_text(option));
    // A missing or null expires_in goes out as 86400; other values pass through int_field.
    const Json& expires = member(draft.poll, "expires_in");
    FormData poll{
        {"poll[options]", options},
        {"poll[expires_in]",
         expires.is_null() ? "86400" : std::to_string(int_field(draft.poll, "expires_in"))},
        {"poll[multiple]", flag(bool_field(draft.poll, "multiple"))},
        {"poll[hide_totals]", flag(bool_field(draft.poll, "hide_totals"))}};
    // The conversion renames "poll[options]" to "poll[options][]" and leaves the single values
    // alone. It is applied to the poll fields and not to the whole form, because "media_ids[]"
    // already has its brackets and would get a second pair.
    for (auto& field : mastodon_form_data(poll)) form.push_back(std::move(field));
  }
  return send("POST", "/api/v1/statuses", form);
}

// The choices are positions in the poll's option list, counted from 0, and go out as one
// "choices[]" pair each.
Json MastodonClient::vote_poll(const std::string& poll_id, const std::vector<int>& choices) {
  std::vector<std::string> numbers;
  for (int choice : choices) numbers.push_back(std::to_string(choice));
  return send("POST", "/api/v1/polls/" + percent_encode(poll_id) + "/votes",
              FormData{{"choices[]", numbers}});
}

// The v2 endpoint may answer before the server has finished processing the file. This call then
// blocks in wait_for_media, so run it where a long wait does no harm.
Json MastodonClient::upload_media(const std::string& file_path, const std::string& description) {
  NamedTexts fields;
  if (!description.empty()) fields.emplace_back("description", description);
  Json answer = with_token([&] {
    return http_multipart_json(base_url_ + "/api/v2/media", account_.access_token, fields,
                               {{"file", file_path}});
  });
  std::string id = id_field(answer, "id");
  // An id without a url marks an attachment still being processed. An answer without an id cannot
  // be polled and is returned as it came.
  if (answer.is_object() && !id.empty() && text_field(answer, "url").empty())
    return wait_for_media(id);
  return answer;
}

// Sleeps before each poll, the first included, and stops at the first answer with a url. When the
// polls run out it returns the last object seen, which may still lack a url, or an empty object if
// none came; it does not throw for that. An HttpError ends the wait at once.
Json MastodonClient::wait_for_media(const std::string& media_id) {
  Json last = Json::object();
  const std::string url = base_url_ + "/api/v1/media/" + percent_encode(media_id);
  for (int poll = 0; poll < MEDIA_POLLS; ++poll) {
    options_.sleeper(MEDIA_POLL_WAIT);
    Json answer = with_token([&] {
      return http_json(url, "GET", account_.access_token, std::nullopt, MEDIA_POLL_TIMEOUT_SECONDS);
    });
    if (!answer.is_object()) continue;
    last = std::move(answer);
    if (!text_field(last, "url").empty()) break;
  }
  return last;
}

Json MastodonClient::edit_status(const std::string& status_id, const std::string& text) {
  return send("PUT", "/api/v1/statuses/" + percent_encode(status_id), FormData{{"status", text}});
}

Json MastodonClient::status_source(const std::string& status_id) {
  return get("/api/v1/statuses/" + percent_encode(status_id) + "/source");
}

Json MastodonClient::status(const std::string& status_id) {
  return get("/api/v1/statuses/" + percent_encode(status_id));
}

Json MastodonClient::delete_status(const std::string& status_id) {
  return send("DELETE", "/api/v1/statuses/" + percent_encode(status_id));
}

Json MastodonClient::verify_credentials() { return get("/api/v1/accounts/verify_credentials"); }

Json MastodonClient::update_credentials(const std::string& display_name, const std::string& note) {
  return send("PATCH", "/api/v1/accounts/update_credentials",
              FormData{{"display_name", display_name}, {"note", note}});
}

// An unset optional leaves that part of the profile as it is, while one holding an empty string is
// sent and clears it. The same field names serve both the plain form and the multipart request.
Json MastodonClient::update_profile(const ProfileUpdate& update) {
  NamedTexts texts;
  if (update.display_name) texts.emplace_back("display_name", *update.display_name);
  if (update.note) texts.emplace_back("note", *update.note);
  if (update.fields) {
    // Blank slots clear the rows the list no longer has; the server drops blank rows.
    const std::size_t slots = std::max<std::size_t>(PROFILE_FIELD_SLOTS, update.fields->size());
    // With two rows given, indices 0 and 1 carry them and 2 and 3 go out blank; with six rows all
    // six are sent and none is blank.
    for (std::size_t i = 0; i < slots; ++i) {
      const std::string key = "fields_attributes[" + std::to_string(i) + "]";
      const bool given = i < update.fields->size();
      texts.emplace_back(key + "[name]", given ? (*update.fields)[i].first : "");
      texts.emplace_back(key + "[value]", given ? (*update.fields)[i].second : "");
    }
  }
  const std::string path = "/api/v1/accounts/update_credentials";
  // Multipart is needed for files alone, so a change of texts goes out as an ordinary form.
  if (update.avatar_path.empty() && update.header_path.empty()) {
    FormData form;
    for (auto& [name, value] : texts) form.emplace_back(name, value);
    return send("PATCH", path, form);
  }
  // Both images are checked before anything is sent, so a refused header also holds back the
  // avatar and the texts. The refusal arrives as std::invalid_argument. Below, a non-empty type
  // serves as the sign that an image was given.
  const std::string avatar_type =
      update.avatar_path.empty() ? ""
                                 : checked_image_type(update.avatar_path, MASTODON_PROFILE_IMAGE);
  const std::string header_type =
      update.header_path.empty() ? ""
                                 : checked_image_type(update.header_path, MASTODON_PROFILE_IMAGE);
  NamedTexts files;
  if (!avatar_type.empty()) files.emplace_back("avatar", update.avatar_path);
  if (!header_type.empty()) files.emplace_back("header", update.header_path);
  // The time-out is spelled out at its default of 120 because the method follows it in the
  // parameter list.
  return with_token([&] {
    return http_multipart_json(base_url_ + path, account_.access_token, texts, files, 120, "PATCH");
  });
}

Json MastodonClient::account(const std::string& account_id) {
  return get("/api/v1/accounts/" + percent_encode(account_id));
}

// The action becomes the last path segment exactly as written, so it must be a plain word the
// server knows; the id is escaped.
Json MastodonClient::status_action(const std::string& status_id, const std::string& action) {
  return send("POST", "/api/v1/statuses/" + percent_encode(status_id) + "/" + action);
}

Json MastodonClient::favourite(const std::string& id) { return status_action(id, "favourite"); }
Json MastodonClient::unfavourite(const std::string& id) { return status_action(id, "unfavourite"); }
Json MastodonClient::reblog(const std::string& id) { return status_action(id, "reblog"); }
Json MastodonClient::bookmark(const std::string& id) { return status_action(id, "bookmark"); }
Json MastodonClient::unbookmark(const std::string& id) { return status_action(id, "unbookmark"); }
Json MastodonClient::pin_status(const std::string& id) { return status_action(id, "pin"); }
Json MastodonClient::unpin_status(const std::string& id) { return status_action(id, "unpin"); }
Json MastodonClient::mute_conversation(const std::string& id) { return status_action(id, "mute"); }

// The counterpart of status_action for people. The word "mute" occurs in both: here it silences a
// person, there the notifications of one conversation.
Json MastodonClient::account_action(const std::string& account_id, const std::string& action) {
  return send("POST", "/api/v1/accounts/" + percent_encode(account_id) + "/" + action);
}

Json MastodonClient::follow(const std::string& id) { return account_action(id, "follow"); }
Json MastodonClient::unfollow(const std::string& id) { return account_action(id, "unfollow"); }
Json MastodonClient::mute_user(const std::string& id) { return account_action(id, "mute"); }
Json MastodonClient::unmute_user(const std::string& id) { return account_action(id, "unmute"); }
Json MastodonClient::block_user(const std::string& id) { return account_action(id, "block"); }
Json MastodonClient::unblock_user(const std::string& id) { return account_action(id, "unblock"); }

// Returns the thread in reading order: ancestors, the post itself, then descendants. The context
// answer leaves out the post it was asked about, hence the second request; if either request
// fails, the whole call throws.
Json MastodonClient::conversation(const std::string& status_id) {
  Json context = get("/api/v1/statuses/" + percent_encode(status_id) + "/context");
  Json post = status(status_id);
  Json out = array_field(context, "ancestors");
  out.push_back(std::move(post));
  for (const auto& reply : array_field(context, "descendants")) out.push_back(reply);
  return out;
}

Json MastodonClient::account_lookup(const std::string& acct) {
  return get("/api/v1/accounts/lookup", {{"acct", acct}});
}

// The endpoint takes a list of ids and answers with an array, so one id is sent as a list and the
// first entry is unwrapped. No usable entry gives an empty object, not an error.
Json MastodonClient::relationship(const std::string& account_id) {
  Json answer =
      get("/api/v1/accounts/relationships", {{"id[]", std::vector<std::string>{account_id}}});
  if (answer.is_array() && !answer.empty() && answer.front().is_object()) return answer.front();
  return Json::object();
}

// The filter is added for pinned posts alone; otherwise the key is absent, not "false". A limit of
// 0 means 100 here, the default of paged_get.
Json MastodonClient::account_statuses(const std::string& account_id, int limit, bool pinned) {
  Json params = {{"exclude_replies", "false"}, {"exclude_reblogs", "false"}};
  if (pinned) params["pinned"] = "true";
  return paged_get("/api/v1/accounts/" + percent_encode(account_id) + "/statuses", params, limit);
}

Json MastodonClient::account_following(const std::string& account_id, int limit) {
  return account_collection(account_id, "following", limit);
}

Json MastodonClient::account_followers(const std::string& account_id, int limit) {
  return account_collection(account_id, "followers", limit);
}

Json MastodonClient::account_collection(const std::string& account_id,
                                        const std::string& collection, int limit) {
  // The empty callback tests false in linked_walk, so no progress is reported.
  return account_collection_with_progress(account_id, collection, limit, {});
}

Json MastodonClient::account_collection_with_progress(const std::string& account_id,
                                                      const std::string& collection, int limit,
                                                      const PageProgress& progress) {
  // With a limit of 0 this wants 80 entries, exactly one full page.
  return linked_walk(
      "/api/v1/accounts/" + percent_encode(account_id) + "/" + percent_encode(collection), limit,
      80, progress);
}

// Takes two steps, since the statuses endpoint needs an id and not a name. A server that answers
// the lookup with 404 raises HttpError; the message here covers an answer that came without an id.
Json MastodonClient::user_timeline(const std::string& acct, int limit) {
  std::string id = id_field(account_lookup(acct), "id");
  if (id.empty()) throw std::runtime_error("Could not find the user " + acct + ".");
  return account_statuses(id, limit);
}

Json MastodonClient::pinned_statuses(const std::string& account_id, int limit) {
  return account_statuses(account_id, limit, true);
}

Json MastodonClient::scheduled_statuses(int limit) {
  return paged_get("/api/v1/scheduled_statuses", Json::object(), limit);
}

// Serves tags and links as well as accounts, because linked_walk does not look inside the entries.
// A limit of 0 means 200 here, against 80 for followers.
Json MastodonClient::account_collection_from_endpoint(const std::string& path, int limit) {
  return linked_walk(path, limit, 200);
}

Json MastodonClient::blocked_accounts(int limit) {
  return account_collection_from_endpoint("/api/v1/blocks", limit);
}

Json MastodonClient::muted_accounts(int limit) {
  return account_collection_from_endpoint("/api/v1/mutes", limit);
}

Json MastodonClient::followed_tags(int limit) {
  return account_collection_from_endpoint("/api/v1/followed_tags", limit);
}

Json MastodonClient::trending_statuses(int limit) {
  return paged_get("/api/v1/trends/statuses", Json::object(), limit);
}

Json MastodonClient::trending_tags(int limit) {
  return account_collection_from_endpoint("/api/v1/trends/tags", limit);
}

Json MastodonClient::trending_links(int limit) {
  return account_collection_from_endpoint("/api/v1/trends/links", limit);
}

// Trimming comes first so that a leading space does not hide the '#': " ##news" becomes "news".
// For text made of '#' alone find_first_not_of gives npos, erase empties the tag, and no request
// is made.
Json MastodonClient::hashtag_timeline(const std::string& hashtag, int limit) {
  std::string tag = trim(hashtag);
  tag.erase(0, tag.find_first_not_of('#'));
  if (tag.empty()) return Json::array();
  return paged_get("/api/v1/timelines/tag/" + percent_encode(tag), Json::object(), limit);
}

Json MastodonClient::suggested_follows_for_actor(const std::string&, int) {
  throw UnsupportedFeatureError("Suggested follows are available for Bluesky accounts only.");
}

// An empty category goes out as "other", and the list of posts is left out when the report
// concerns the account as a whole.
Json MastodonClient::report(const std::string& account_id,
                            const std::vector<std::string>& status_ids, const std::string& comment,
                            const std::string& category, bool forward) {
  FormData form{{"account_id", account_id},
                {"comment", comment},
                {"category", category.empty() ? "other" : category},
                {"forward", flag(forward)}};
  if (!status_ids.empty()) form.emplace_back("status_ids[]", status_ids);
  return send("POST", "/api/v1/reports", form);
}

// Reads another server's local timeline as a guest. It calls http_json directly, without the
// token, which belongs to the account's own server, and outside with_token, so a 401 from there
// does not report the account's token as refused. One page is fetched, and the limit is sent as
// given.
Json MastodonClient::public_instance_timeline(const std::string& instance, int limit) {
  std::string server = normalize_instance_url(instance);
  std::string source = url_netloc(server);
  Json answer = http_json(with_query(server + "/api/v1/timelines/public",
                                     {{"local", "true"}, {"limit", std::to_string(limit)}}));
  Json out = Json::array();
  if (!answer.is_array()) return out;
  for (auto& entry : answer) {
    if (!entry.is_object()) continue;
    entry["_source_instance"] = source;
    // The test must come before the indexing: [] on a null "reblog" would turn it into an object,
    // and an ordinary post would then look like a boost.
    if (member(entry, "reblog").is_object()) entry["reblog"]["_source_instance"] = source;
    out.push_back(std::move(entry));
  }
  return out;
}

// With "resolve" the server may look up an account it does not know yet on the account's home
// server.
Json MastodonClient::search_accounts(const std::string& query) {
  Json answer = get("/api/v2/search",
                    {{"q", query}, {"type", "accounts"}, {"limit", "10"}, {"resolve", "true"}});
  return array_field(answer, "accounts");
}

// Flattens three result groups into one array, statuses first, then accounts, then hashtags.
// Statuses stay bare, while the other two are wrapped with a "_result_type" so that a reader can
// tell the kinds apart. An empty search_type asks for all three.
Json MastodonClient::search(const std::string& query, const std::string& search_type, int limit) {
  FormData params{{"q", query}, {"limit", std::to_string(limit)}, {"resolve", "true"}};
  if (!search_type.empty()) params.emplace_back("type", search_type);
  Json answer = get("/api/v2/search", params);
  Json out = Json::array();
  if (!answer.is_object()) return out;
  // Applied to the answer as well as the request, so a server that ignores the type parameter does
  // not slip other kinds into the list.
  auto wants = [&](const char* type) { return search_type.empty() || search_type == type; };
  if (wants("statuses"))
    for (const auto& status : array_field(answer, "statuses")) out.push_back(status);
  if (wants("accounts"))
    for (const auto& account : array_field(answer, "accounts"))
      out.push_back({{"_result_type", "user"}, {"account", account}});
  if (wants("hashtags"))
    for (const auto& tag : array_field(answer, "hashtags"))
      out.push_back({{"_result_type", "hashtag"}, {"hashtag", tag}});
  return out;
}

// Finds the signed-in server's own copy of a post by searching for its address, since ids differ
// from server to server. A post without an address, or one the search does not find, is returned
// unchanged, so the id in the result may still be the foreign one. Request errors are passed on.
Json MastodonClient::resolve_status(const Json& status) {
  std::string address = text_field(status, "url");
  if (address.empty()) address = text_field(status, "uri");
  if (address.empty()) return status;
  Json found = Json::array();
  append_objects(found, search(address, "statuses", 5));
  if (found.empty()) return status;
  for (const auto& candidate : found)
    if (text_field(candidate, "url") == address || text_field(candidate, "uri") == address)
      return candidate;
  // No result carries the exact address, so the first one is taken as the server's best answer.
  return found.front();
}

// The first sign-in step. base_url must have no trailing slash, and the redirect address given
// here must be used again in the authorize address and the code exchange, or the server will
// refuse them.
MastodonApp register_mastodon_app(const std::string& base_url, const std::string& client_name,
                                  const std::string& website, const std::string& redirect_uri) {
  FormData form{{"client_name", client_name},
                {"redirect_uris", redirect_uri},
                {"scopes", std::string(DEFAULT_SCOPES)}};
  if (!website.empty()) form.emplace_back("website", website);
  Json answer = http_json(base_url + "/api/v1/apps", "POST", "", form);
  MastodonApp app{id_field(answer, "client_id"), text_field(answer, "client_secret")};
  if (app.client_id.empty() || app.client_secret.empty())
    throw std::runtime_error("The server did not register the program.");
  return app;
}

namespace {
// The alphabet for use in addresses: "+/8=" becomes "-_8". The result needs no percent-encoding in
// a query or form.
std::string base64url(std::string_view bytes) {
  std::string text = base64_encode(bytes);
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}
}  // namespace

// 32 bytes give 44 base64 characters, one of them padding, so the verifier has 43, the shortest
// length PKCE allows.
std::string make_pkce_verifier() { return base64url(random_bytes(32)); }

// PKCE hashes the verifier's text and encodes the raw digest, not its hex form. The loop therefore
// turns each pair of hex digits back into one byte, "ff" into 255, and the 32 bytes give 43
// characters.
std::string pkce_challenge(const std::string& verifier) {
  const std::string hex = sha256_hex(verifier);
  std::string digest;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    digest.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return base64url(digest);
}

// An HTTP error or an answer that is not JSON counts as "no", which includes servers without this
// metadata. A NetworkError is passed on, since an unreachable server says nothing about its
// support.
bool mastodon_supports_pkce_s256(const std::string& base_url) {
  Json metadata;
  try {
    metadata = http_json(base_url + "/.well-known/oauth-authorization-server", "GET", "",
                         std::nullopt, 15);
  } catch (const HttpError&) {
    return false;
  } catch (const BadResponseError&) {
    return false;
  }
  const Json& methods = member(metadata, "code_challenge_methods_supported");
  if (!methods.is_array()) return false;
  return std::any_of(methods.begin(), methods.end(),
                     [](const Json& method) { return method.is_string() && method == "S256"; });
}

// An empty challenge leaves both PKCE fields out. Otherwise it must come from pkce_challenge, and
// the verifier it was made from has to be kept for exchange_mastodon_code.
std::string mastodon_authorize_url(const std::string& base_url, const std::string& client_id,
                                   const std::string& code_challenge,
                                   const std::string& redirect_uri) {
  FormData query{{"response_type", std::string("code")},
                 {"client_id", client_id},
                 {"redirect_uri", redirect_uri},
                 {"scope", std::string(DEFAULT_SCOPES)}};
  if (!code_challenge.empty()) {
    query.emplace_back("code_challenge", code_challenge);
    query.emplace_back("code_challenge_method", std::string("S256"));
  }
  return base_url + "/oauth/authorize?" + form_encode(query);
}

// The last sign-in step. Pass the verifier exactly when the authorize address carried its
// challenge; an empty one is left out. An authorization code is good for one exchange, so a failed
// attempt may mean asking the user to authorize again.
std::string exchange_mastodon_code(const std::string& base_url, const MastodonApp& app,
                                   const std::string& code, const std::string& code_verifier,
                                   const std::string& redirect_uri) {
  FormData form{{"client_id", app.client_id},
                {"client_secret", app.client_secret},
                {"redirect_uri", redirect_uri},
                {"grant_type", std::string("authorization_code")},
                {"code", code},
                {"scope", std::string(DEFAULT_SCOPES)}};
  if (!code_verifier.empty()) form.emplace_back("code_verifier", code_verifier);
  Json answer = http_json(base_url + "/oauth/token", "POST", "", form);
  std::string token = text_field(answer, "access_token");
  if (token.empty()) throw std::runtime_error("The server gave no access token.");
  return token;
}

}  // namespace ferrow
