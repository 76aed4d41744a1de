/*
 * Opens, refreshes, restores and closes the timelines a user adds, keeping the timeline order, the
 * saved configurations, the engine's cache and the selected area in step. A command gathers its
 * input, builds a configuration and takes one of two ways: open_loaded_timeline loads first and
 * adds the timeline when the items arrive, while open_simple_dynamic_timeline adds it at once and
 * then refreshes it. Both load on a worker that gets copies of what it needs and hands its result
 * back through ui.post. There a weak pointer tells whether this object still exists, and the
 * account key taken at the start ties the result to its account.
 */
#include "timelines/dynamic_timelines.hpp"

#include <algorithm>
#include <exception>

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "base/workers.hpp"
#include "compose/actions.hpp"
#include "compose/posting.hpp"
#include "model/account.hpp"
#include "net/client.hpp"
#include "render/post_text.hpp"

namespace ferrow {

namespace {

bool is_listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// "local" gives "Local Instance", but a kind whose name carries a value, such as "search", gives
// an empty string, so commands for those build the name themselves. An unknown kind is its own
// name.
std::string area_name_of(const std::string& kind) {
  const DynamicTimelineKind* row = dynamic_timeline_kind(kind);
  return row ? row->area_name : kind;
}

// Leaves out "source_area"; show_dynamic_timeline fills it in when the command has not.
Json configuration(const std::string& kind, const std::string& value) {
  Json config = Json::object();
  config["kind"] = kind;
  config["value"] = value;
  return config;
}

// Plain texts are worked out on the worker, so filling the list costs the GUI thread little.
std::vector<Record> prepared_records(std::vector<Json> items) {
  // The texts have to be added before make_records, which moves each item into a record whose
  // value is constant.
  for (Json& item : items) prepare_post_texts(item);
  return make_records(std::move(items));
}

}  // namespace

DynamicTimelines::DynamicTimelines(DynamicTimelinesHost& host, TimelineEngine& engine,
                                   SettingsStore& store, UiServices& ui)
    : host_(host), engine_(engine), store_(store), ui_(ui) {}

// Results and progress texts still queued in the UI hold weak pointers to alive_. Once it is reset
// their lock() fails, and they leave the host and the engine alone.
DynamicTimelines::~DynamicTimelines() { alive_.reset(); }

// --- stored configurations -------------------------------------------------------------------

Json& DynamicTimelines::dynamic_timelines() {
  // The map lives inside the account settings and is made on first use. The reference should not
  // be kept across a change of account or settings.
  return ensure_member(store_.account_settings(), "dynamic_timelines", Json::object());
}

// The result points into the settings, so callers copy what they need before the entry is erased
// or handed to a worker. An entry that is not an object is treated like a missing one.
const Json* DynamicTimelines::dynamic_timeline_config(const std::string& area) {
  if (area.empty() || is_base_timeline(area)) return nullptr;
  Json& map = dynamic_timelines();
  auto found = map.find(area);
  if (found == map.end() || !found->is_object()) return nullptr;
  return &*found;
}

void DynamicTimelines::persist_dynamic_timeline_config(const std::string& name,
                                                       const Json& config) {
  set_member(dynamic_timelines(), name, config);
  store_.save_settings();
}

// Drops the items and the position along with the configuration, so a later timeline of the same
// name does not start from old ones. The order is left to the caller, as close_timeline does.
void DynamicTimelines::remove_dynamic_timeline(const std::string& name) {
  dynamic_timelines().erase(name);
  engine_.timeline_cache().erase(name);
  store_.timeline_positions().erase(name);
  store_.save_settings();
}

// Names are collected first because erasing from the map during the walk would invalidate the
// iterator. The change is made in memory; nothing is saved here.
void DynamicTimelines::drop_unlisted_dynamic_timelines(const std::vector<std::string>& order) {
  Json& map = dynamic_timelines();
  std::vector<std::string> unlisted;
  for (auto entry = map.begin(); entry != map.end(); ++entry)
    if (!is_listed(order, entry.key())) unlisted.push_back(entry.key());
  for (const std::string& name : unlisted) map.erase(name);
}

// Timelines with a configuration but no place in the order are put at its end: an order of Home,
// Sent and a saved "Pinned Posts" gives Home, Sent, Pinned Posts. The selection is looked up in
// the completed order, so it can be one of those added here. The order is not written back.
void DynamicTimelines::restore_dynamic_timeline_entries() {
  std::vector<std::string> order = store_.timeline_order();
  const Json& map = dynamic_timelines();
  for (auto entry = map.begin(); entry != map.end(); ++entry)
    if (entry->is_object() && !is_listed(order, entry.key())) order.push_back(entry.key());
  host_.apply_timeline_order(order, store_.saved_selected_timeline(order));
}

// Replaces the stored list as a whole, so callers pass the full order and not a change to it.
void DynamicTimelines::store_timeline_order(const std::vector<std::string>& order) {
  Json names = Json::array();
  for (const std::string& name : order) names.push_back(name);
  store_.account_settings()["timeline_order"] = std::move(names);
  store_.save_settings();
}

// Finds the area to go back to when `name` is closed. A timeline reopened while it is itself on
// view keeps the source it had: opened from Home and then again from itself, it still returns to
// Home. The current area is read here, so this has to run before select_new_area changes it.
std::string DynamicTimelines::source_area_for(const std::string& name) {
  const std::string& current = store_.current_area();
  if (current != name) return current;
  const Json* config = dynamic_timeline_config(name);
  return config ? text_field(*config, "source_area") : std::string();
}

// A name already in the order keeps its place; a new one goes to the end, and only then is the
// order saved. The host gets the order before the store is told of the new current area.
void DynamicTimelines::select_new_area(const std::string& name) {
  std::vector<std::string> order = store_.timeline_order();
  if (!is_listed(order, name)) {
    order.push_back(name);
    store_timeline_order(order);
  }
  host_.apply_timeline_order(order, name);
  store_.set_current_area(name);
  store_.remember_selected_timeline();
}

// --- showing and loading ---------------------------------------------------------------------

void DynamicTimelines::show_dynamic_timeline(const std::string& name,
                                             const std::vector<Record>& items, const Json& config) {
  // The source and the reading position both belong to the area being left, so they are taken
  // before select_new_area moves on.
  const std::string source = source_area_for(name);
  engine_.remember_current_position();
  select_new_area(name);
  engine_.timeline_cache()[name] = items;
  Json stored = config;
  // A source set when the command was given wins over the one found now, since the user may have
  // changed areas during the load.
  if (text_field(stored, "source_area").empty()) stored["source_area"] = source;
  persist_dynamic_timeline_config(name, stored);
  engine_.show_statuses(name, items, /*from_cache=*/false, /*announce=*/true);
}

// Unlike open_loaded_timeline, this adds and saves the timeline before anything is loaded, so it
// stays in the order even when the load fails.
void DynamicTimelines::open_simple_dynamic_timeline(const std::string& name,
                                                    const std::string& kind,
                                                    const std::string& value) {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  Json config = configuration(kind, value);
  config["source_area"] = source_area_for(name);
  host_.set_status_text("Loading " + name + ".");
  engine_.remember_current_position();
  select_new_area(name);
  // Has to come before the refresh, which reads the configuration back from the settings and does
  // nothing when there is none.
  persist_dynamic_timeline_config(name, config);
  refresh_dynamic_timeline(name, true);
}

// Called before the worker starts, so the limit and the account are copied here and the worker
// need not ask the store or the host. The graph reads are shared by pointer, which lets loads
// running at once use the same ones.
DynamicLoadContext DynamicTimelines::load_context(const std::string& account_key,
                                                  bool with_progress) {
  DynamicLoadContext context;
  context.limit = store_.platform_timeline_load_limit();
  if (const Account* account = host_.active_account()) context.account = *account;
  context.account_key = account_key;
  context.graphs = graphs_;
  // The callback runs on the worker and uses `ui` there, so `ui` must outlive the load. The host
  // is touched only inside the posted function.
  if (with_progress)
    context.progress = [alive = std::weak_ptr<bool>(alive_), &ui = ui_, this,
                        account_key](const std::string& text) {
      ui.post([alive, this, account_key, text] {
        // Tested when the text is shown, not when it is sent: the object may be gone or the
        // account changed in between. The pointer comes first because still_active uses members.
        if (alive.lock() && still_active(account_key)) host_.set_status_text(text);
      });
    };
  return context;
}

// The key a load started with goes through the engine's current_account_key before it is compared,
// so the two keys are not matched directly.
bool DynamicTimelines::still_active(const std::string& account_key) const {
  return engine_.current_account_key(account_key) == store_.active_account_key();
}

void DynamicTimelines::refresh_dynamic_timeline(const std::string& area, bool announce) {
  const Json* config = dynamic_timeline_config(area);
  if (!config) return;
  std::shared_ptr<SocialClient> client = host_.client();
  // begin_load comes last, so an area without a client is not marked as loading with no worker to
  // end it. A refresh during a running load ends here without a message.
  if (!client || !engine_.begin_load(area)) return;
  const std::string key = store_.active_account_key();
  // The configuration is copied because the pointer leads into settings that may change while the
  // worker runs.
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, engine = &engine_,
                client = std::move(client), config = *config, context = load_context(key, true),
                area, announce]() mutable {
    dynamic_timeline_worker(alive, ui, engine, std::move(client), std::move(config),
                            std::move(context), std::move(area), announce);
  });
}

// Runs without an object of its own: the engine pointer is just passed along and is used in the
// posted functions, after `alive` has been tested.
void DynamicTimelines::dynamic_timeline_worker(std::weak_ptr<bool> alive, UiServices& ui,
                                               TimelineEngine* engine,
                                               std::shared_ptr<SocialClient> client, Json config,
                                               DynamicLoadContext context, std::string area,
                                               bool announce) {
  const std::string key = context.account_key;
  std::function<void()> result;
  try {
    std::vector<Record> items =
        prepared_records(load_dynamic_timeline_items(*client, config, context));
    // Everything is captured by copy except the items, which are moved in; `mutable` lets them be
    // moved on to the engine.
    result = [=, items = std::move(items)]() mutable {
      if (alive.lock()) engine->on_area_loaded(key, area, std::move(items), announce);
    };
  } catch (const std::exception& e) {
    std::string error = e.what();
    result = [=] {
      if (alive.lock()) engine->on_area_load_failed(key, area, error, announce);
    };
  } catch (...) {
    // Catches what is not a std::exception too, so the engine is told of a failure and the
    // exception does not leave the worker's function.
    result = [=] {
      if (alive.lock()) engine->on_area_load_failed(key, area, "Unknown error.", announce);
    };
  }
  ui.post(std::move(result));
}

// Loads on the calling thread without marking the area as loading and without progress texts. A
// missing configuration or client gives no items, while a failed request throws to the caller.
std::vector<Json> DynamicTimelines::load_dynamic_items_sync(const std::string& area) {
  const Json* config = dynamic_timeline_config(area);
  std::shared_ptr<SocialClient> client = host_.client();
  if (!config || !client) return {};
  return load_dynamic_timeline_items(*client, *config,
                                     load_context(store_.active_account_key(), false));
}

// Nothing is added to the order or the settings until the items are there, so a failed load leaves
// no timeline behind. `failure` is put before the error's own text: "Could not search." and "Timed
// out" become "Could not search. Timed out".
void DynamicTimelines::open_loaded_timeline(const std::string& name, const Json& config,
                                            const std::string& progress,
                                            const std::string& failure) {
  std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  if (refused_while_loading(name)) return;
  // The check above has already refused a name that is loading, so the result is not looked at.
  engine_.begin_load(name);
  host_.set_status_text(progress);
  const std::string key = store_.active_account_key();
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, client, name, config, failure,
                context = load_context(key, true)] {
    std::function<void()> result;
    try {
      std::vector<Record> items =
          prepared_records(load_dynamic_timeline_items(*client, config, context));
      result = [=, this, items = std::move(items)]() mutable {
        if (alive.lock()) on_timeline_loaded(context.account_key, name, std::move(items), config);
      };
    } catch (const std::exception& e) {
      std::string text = failure + " " + e.what();
      result = [=, this] {
        if (!alive.lock()) return;
        // Ends the load before the error is shown; while it counts as running,
        // refused_while_loading would turn down another try.
        engine_.end_load(context.account_key, name);
        host_.show_error(text);
      };
    }
    ui.post(std::move(result));
  });
}

void DynamicTimelines::on_timeline_loaded(const std::string& account_key, const std::string& name,
                                          std::vector<Record> items, const Json& config) {
  // Comes before the account check, so the load is also ended when its items are dropped.
  engine_.end_load(account_key, name);
  // Opened for an account that is no longer active: nothing of it joins the new account's
  // timelines or settings.
  if (!still_active(account_key)) return;
  show_dynamic_timeline(name, items, config);
}

// Tells the user itself when it returns true, so the caller has nothing left to do but return.
bool DynamicTimelines::refused_while_loading(const std::string& name) {
  if (!engine_.is_loading(name)) return false;
  answer(host_, still_loading_message(name));
  return true;
}

// --- commands --------------------------------------------------------------------------------

void DynamicTimelines::on_conversation() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::optional<Json> status = host_.selected_status(true);
  const Json* post = status ? &*status : nullptr;
  // A boost stands for the post it boosts, whose thread is the one wanted.
  if (post && member(*post, "reblog").is_object()) post = &member(*post, "reblog");
  const std::string id = post ? id_field(*post, "id") : std::string();
  if (id.empty()) {
    return answer(host_, NO_POST_SELECTED_MESSAGE);
  }
  const std::string own = id_field(*status, "id");
  Json config = configuration("conversation", id);
  // For a boost "12" of post "7" the value is "7" and the fallback "12". For the plain post "7"
  // both ids are the same and the fallback is empty, so no second request is made.
  config["fallback_value"] = own != id ? own : "";
  // Taken now and not when the items arrive, by which time another area may be on view.
  config["source_area"] = source_area_for("Conversation");
  open_loaded_timeline("Conversation", config, "Loading conversation.",
                       "Could not load conversation.");
}

void DynamicTimelines::on_user_timeline() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  std::vector<std::string> entries;
  const Account* account = host_.active_account();
  // Without a selected post the list of choices stays empty, and the dialog is still shown.
  if (const std::optional<Json> status = host_.selected_status(true))
    entries = user_choices_from_status(*status, account ? account->instance : "");
  const std::optional<std::string> chosen = host_.choose_user("User Timeline", entries);
  if (!chosen) return;
  const std::string username = handle_from_user_choice(*chosen);
  // No answer means the dialog was cancelled and passes in silence; an answer without a username
  // gets a message.
  if (username.empty()) return answer(host_, NO_USERNAME_TYPED_MESSAGE);
  open_loaded_timeline("User: " + username, configuration("user", username),
                       "Loading posts for " + username + ".", "Could not load user timeline.");
}

void DynamicTimelines::on_instance_timeline() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::optional<std::string> typed = host_.ask_single_field(
      "Instance Timeline", "Instance", refuse_blank(NO_INSTANCE_TYPED_MESSAGE));
  if (!typed) return;
  // The trimmed text becomes part of the timeline's name, so the same instance typed with blanks
  // around it opens the same timeline.
  const std::string instance = trim(*typed);
  if (instance.empty()) return answer(host_, NO_INSTANCE_TYPED_MESSAGE);
  open_loaded_timeline("Instance: " + instance, configuration("instance", instance),
                       "Loading posts from " + instance + ".", "Could not load instance timeline.");
}

// The missing client is reported by open_loaded_timeline. The loader asks for "Local" by itself
// and does not read the value stored here.
void DynamicTimelines::on_local_instance_timeline() {
  open_loaded_timeline(area_name_of("local"), configuration("local", "Local"),
                       "Loading local instance posts.", "Could not load local instance posts.");
}

void DynamicTimelines::on_search() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::optional<SearchAnswer> answer = host_.ask_search(refuse_blank(NO_SEARCH_TEXT_MESSAGE));
  if (!answer) return;
  const std::string query = trim(answer->query);
  // The local variable `answer` hides the function of that name, hence the qualified call.
  if (query.empty()) return ferrow::answer(host_, NO_SEARCH_TEXT_MESSAGE);
  const std::string label =
      is_listed(SEARCH_LABELS, answer->label) ? answer->label : SEARCH_LABELS.front();
  Json config = configuration("search", query);
  config["search_type"] = search_type_for_label(label);
  config["label"] = label;
  // open_loaded_timeline asks this again; asking here keeps the search sound from playing for a
  // search that is then refused.
  if (refused_while_loading("Search: " + query)) return;
  host_.play_sound_event("search");
  // The name holds the query but not the label, so searching the same text among users and then
  // among posts fills one timeline, with the later configuration replacing the earlier.
  open_loaded_timeline("Search: " + query, config, "Searching " + utf8::fold_case(label) + ".",
                       "Could not search.");
}

// The id is what gets stored and requested; the title serves for the name and the messages.
void DynamicTimelines::open_list_timeline(const std::string& list_id, const std::string& title) {
  open_loaded_timeline("List: " + title, configuration("list", list_id),
                       "Loading list " + title + ".", "Could not load list timeline.");
}

void DynamicTimelines::open_follow_graph_timeline(const std::string& kind) {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::string name = area_name_of(kind);
  // Asked before the account id is looked up, so a refused command does not go through that step.
  if (refused_while_loading(name)) return;
  std::string own_id;
  try {
    own_id = host_.own_account_id();
  } catch (const std::exception& e) {
    return host_.show_error(std::string("Could not identify your account. ") + e.what());
  }
  // An empty id has two meanings: the account is still being checked, which gets a plain answer,
  // or it could not be found, which is an error. The pending case must be tested first, or it
  // would be reported as the error.
  if (own_id.empty() && host_.own_account_pending())
    return answer(host_, OWN_ACCOUNT_CHECKING_MESSAGE);
  if (own_id.empty()) return host_.show_error("Could not identify your account.");
  open_loaded_timeline(name, configuration(kind, own_id), "Loading " + name + ".",
                       "Could not load " + name + ".");
}

void DynamicTimelines::on_pinned_posts() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  if (refused_while_loading(area_name_of("pinned"))) return;
  std::string own_id;
  try {
    own_id = host_.own_account_id();
  } catch (const std::exception& e) {
    return host_.show_error(std::string("Could not identify your account. ") + e.what());
  }
  if (own_id.empty() && host_.own_account_pending())
    return answer(host_, OWN_ACCOUNT_CHECKING_MESSAGE);
  if (own_id.empty()) return host_.show_error("Could not identify your account.");
  // The id is stored as the value, so later refreshes send it without identifying the account
  // again.
  open_loaded_timeline(area_name_of("pinned"), configuration("pinned", own_id),
                       "Loading pinned posts.", "Could not load pinned posts.");
}

// For kinds that have a fixed name in the table and need no value; another kind would get an empty
// name here.
void DynamicTimelines::open_simple_kind(const std::string& kind) {
  open_simple_dynamic_timeline(area_name_of(kind), kind, "");
}

void DynamicTimelines::on_hashtag_timeline() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  // A hashtag of number signs alone is no hashtag.
  const auto check = [](const std::string& value) -> std::optional<std::string> {
    // The same cleaning is used for the check and for the answer below, so text the dialog accepts
    // still names a hashtag afterwards.
    if (clean_hashtag(value).empty()) return std::string(NO_HASHTAG_TYPED_MESSAGE);
    return std::nullopt;
  };
  const std::optional<std::string> typed =
      host_.ask_single_field("Open Hashtag Timeline", "Hashtag", check);
  if (!typed) return;
  const std::string tag = clean_hashtag(*typed);
  if (tag.empty()) return answer(host_, NO_HASHTAG_TYPED_MESSAGE);
  // "cats" and "#cats" are both cleaned to "cats" and so share the timeline "Hashtag: #cats".
  open_simple_dynamic_timeline("Hashtag: #" + tag, "hashtag_timeline", tag);
}

void DynamicTimelines::on_bluesky_suggested_follows() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const Account* account = host_.active_account();
  if (!account || !account->is_bluesky())
    return host_.show_error("Bluesky Suggested Follows is only available for Bluesky accounts.");
  std::vector<std::string> users;
  if (const std::optional<Json> status = host_.selected_status(true))
    users = user_choices_from_status(*status, account->instance);
  const std::string own = handle_from_user_choice(account->display_name);
  // The own handle is compared without regard to case, so it is not offered twice when the
  // selected post already brings it in.
  const bool own_listed = std::any_of(users.begin(), users.end(), [&](const std::string& entry) {
    return utf8::iequals(handle_from_user_choice(entry), own);
  });
  std::vector<std::string> entries = {"General suggestions"};
  if (!own.empty() && !own_listed) entries.push_back(own);
  entries.insert(entries.end(), users.begin(), users.end());
  const std::optional<std::string> chosen = host_.choose_user("Bluesky Suggested Follows", entries);
  if (!chosen) return;
  const std::string actor = handle_from_user_choice(*chosen);
  if (actor.empty()) return answer(host_, NO_USERNAME_TYPED_MESSAGE);
  // Compared after the choice is reduced to a handle and without regard to case, so the entry also
  // works when typed in small letters. It is stored with an empty value, whereas a named actor
  // becomes both the value and part of the name.
  if (utf8::iequals(actor, "General suggestions"))
    return open_simple_dynamic_timeline("Suggested Follows", "bluesky_suggested_follows", "");
  open_simple_dynamic_timeline("Suggested Follows: " + actor, "bluesky_suggested_follows", actor);
}

void DynamicTimelines::on_close_timeline() {
  const std::string area = engine_.selected_area();
  if (is_base_timeline(area)) return host_.show_error("Built-in timelines cannot be closed.");
  if (!host_.confirm("Close the " + area + " timeline?", "Close Timeline")) return;
  close_timeline(area);
}

void DynamicTimelines::close_timeline(const std::string& name) {
  if (is_base_timeline(name)) return;
  std::vector<std::string> order = store_.timeline_order();
  const Json* config = dynamic_timeline_config(name);
  // Either a configuration or a place in the order is enough to go on, so a name left in just one
  // of them can still be closed.
  if (!config && !is_listed(order, name)) return;
  // The source is copied out as text because remove_dynamic_timeline erases the entry that
  // `config` points to.
  const std::string source = config ? text_field(*config, "source_area") : std::string();
  const bool shown = engine_.selected_area() == name;
  remove_dynamic_timeline(name);
  order.erase(std::remove(order.begin(), order.end(), name), order.end());
  store_timeline_order(order);
  if (!shown) {
    // Another timeline is on view: it stays selected and is not loaded again.
    host_.apply_timeline_order(order, store_.current_area());
    host_.play_sound_event("close");
    return;
  }
  // With Home, Sent left in the order, a timeline opened from Sent returns to Sent; one whose
  // source has since been closed goes to Home, the first in the order. An empty order selects
  // nothing.
  const std::string select =
      is_listed(order, source) ? source : (order.empty() ? std::string() : order.front());
  host_.apply_timeline_order(order, select);
  store_.remember_selected_timeline();
  host_.play_sound_event("close");
  // The area on view has changed, unlike in the branch above, so its items have to be loaded.
  host_.load_current_area();
}

}  // namespace ferrow
