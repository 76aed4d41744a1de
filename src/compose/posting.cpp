/*
 * Runs composing from the command to the server's answer: it gathers options, reads the server's
 * limits, shows the dialog, keeps a draft, uploads media and sends. Replies, quotes, mentions and
 * new posts share one Sequence, which passes from open_part through the upload to send_part and
 * back to open_part for the next thread part or after a failure. Network calls run on workers that
 * touch only what they captured, and results return through ui.post, where an expired alive_ stops
 * them. Flags for busy work, limit loading and an open dialog keep these steps from overlapping,
 * and dialogs that must wait are queued.
 */
#include "compose/posting.hpp"

#include <filesystem>
#include <system_error>

#include "base/answers.hpp"
#include "base/pattern.hpp"
#include "base/strings.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "base/workers.hpp"
#include "net/client.hpp"
#include "output/sound_events.hpp"
#include "render/dates.hpp"
#include "render/post_text.hpp"

namespace ferrow {

// The result refers into the status passed in, or is that status itself, so the argument must
// outlive it. Callers can compare addresses to learn whether the post was a boost.
const Json& shown_post(const Json& status) {
  const Json& boosted = member(status, "reblog");
  return boosted.is_object() ? boosted : status;
}

// Removes every leading sign, so "@@alice" gives "alice"; a text of signs alone gives an empty
// string.
std::string strip_leading_at(std::string text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == '@') ++start;
  return text.substr(start);
}

namespace {

// Without an "@" the search gives npos and substr returns the whole handle, so a local name passes
// unchanged.
std::string before_at(const std::string& handle) { return handle.substr(0, handle.find('@')); }

std::string mention_name(const Json& mention) {
  std::string acct = text_field(mention, "acct");
  return acct.empty() ? text_field(mention, "username") : acct;
}

std::string clean_handle(const std::string& raw) {
  std::string handle = strip_leading_at(trim(raw));
  while (!handle.empty() && std::string_view(".,;:!?)]}").find(handle.back()) != std::string::npos)
    handle.pop_back();
  return handle;
}

}  // namespace

// Returns the message that explains the refusal, or null for a post. Search results are recognised
// by "_result_type" and notifications by "type"; the first test wins when both are set.
const char* not_a_post(const Json& status) {
  if (!text_field(status, "_result_type").empty()) return NO_POST_SELECTED_MESSAGE;
  if (!text_field(status, "type").empty()) return NO_POST_IN_NOTIFICATION_MESSAGE;
  return nullptr;
}

std::string reply_prefix(const Json& status, bool include_all, const std::string& own_handle) {
  const Json& post = shown_post(status);
  const std::string own = utf8::fold_case(strip_leading_at(trim(own_handle)));
  std::vector<std::string> own_names;
  if (!own.empty()) own_names = {own, before_at(own)};
  auto is_own = [&](const std::string& name) {
    for (const std::string& candidate : {utf8::fold_case(name), utf8::fold_case(before_at(name))})
      for (const std::string& mine : own_names)
        if (candidate == mine) return true;
    return false;
  };
  std::vector<std::string> candidates{text_field(member(post, "account"), "acct")};
  if (include_all)
    for (const Json& mention : array_field(post, "mentions"))
      candidates.push_back(mention_name(mention));
  std::vector<std::string> listed;
  for (const std::string& candidate : candidates) {
    std::string handle = strip_leading_at(trim(candidate));
    if (handle.empty() || is_own(handle)) continue;
    if (std::find(listed.begin(), listed.end(), handle) != listed.end()) continue;
    listed.push_back(handle);
  }
  std::string prefix;
  for (const std::string& handle : listed) prefix += "@" + handle + " ";
  return prefix;
}

// Lists the users a command could act on, ordered by role: author, booster, quoted author,
// mentions, then handles found in the text. Labelled entries read "Author: alice", a form
// username_from_entry can take apart again.
std::vector<std::string> user_choices_from_status(const Json& status,
                                                  const std::string& own_instance) {
  static const Pattern full_handle(R"((?<![\w@.\-])\b(\w[\w.\-]*@[\w.\-]*\.\p{L}{2,})(?![\w\-]))");
  static const Pattern at_mention(
      R"((?<![\w.\-])@(\w[\w.\-]*(?:@[\w.\-]*\.\p{L}{2,}(?![\w\-]))?))");
  const std::string own_host = utf8::fold_case(url_netloc(own_instance));
  const Json& post = shown_post(status);
  // shown_post returns the status itself when nothing was boosted, so differing addresses mean a
  // boost.
  const bool boost = &post != &status;
  std::vector<std::string> entries;
  auto add = [&](const std::string& label, const std::string& raw, const Json& from) {
    std::string handle = clean_handle(raw);
    if (handle.empty()) return;
    if (handle.find('@') == std::string::npos) {
      std::string source = text_field(from, "_source_instance");
      if (source.empty()) source = text_field(status, "_source_instance");
      if (!source.empty() && utf8::fold_case(source) != own_host) handle += "@" + source;
    }
    std::string entry = label.empty() ? handle : label + ": " + handle;
    // Repeats are judged on the whole entry, so "Author: alice" and a plain "alice" from the text
    // can both appear.
    if (std::find(entries.begin(), entries.end(), entry) == entries.end())
      entries.push_back(std::move(entry));
  };
  add(boost ? "Author" : "", text_field(member(post, "account"), "acct"), post);
  if (boost) add("Boosted by", text_field(member(status, "account"), "acct"), status);
  if (const Json* quoted = quoted_status_from(post))
    add("Quoted author", text_field(member(*quoted, "account"), "acct"), *quoted);
  for (const Json& mention : array_field(post, "mentions")) add("", mention_name(mention), post);
  const std::string text = record_text_line(post, "content");
  for (const Pattern* pattern : {&full_handle, &at_mention}) {
    std::size_t start = 0;
    while (start <= text.size()) {
      Pattern::Match match = pattern->match(text, start);
      if (!match.found) break;
      add("", std::string(match.group(text, 1)), post);
      // Continues after the match, and at least one byte past its start, so the loop moves forward
      // whatever the match length.
      start = std::max(match.groups[0].second, match.groups[0].first + 1);
    }
  }
  return entries;
}

// Gives the text as its author typed it, with line ends normalised and outer blanks trimmed. Every
// failure and an empty text give nullopt, so it can run on a worker without handling of its own
// and the caller simply keeps its fallback.
std::optional<std::string> source_text(SocialClient& client, const std::string& status_id) {
  if (status_id.empty()) return std::nullopt;
  try {
    const Json source = client.status_source(status_id);
    const Json& text = member(source, "text");
    if (!text.is_string()) return std::nullopt;
    std::string written = trim(replace_all(text.get<std::string>(), "\r\n", "\n"));
    if (written.empty()) return std::nullopt;
    return written;
  } catch (...) {
    // A server without the endpoint (404, 501) or one that fails: the post's own text will do.
    return std::nullopt;
  }
}

std::string username_from_entry(const std::string& value) {
  static const Pattern whole(R"(\A[\w][\w.\-]*(?:@[\w\-]+(?:\.[\w\-]+)*\.\p{L}{2,})?\z)");
  static const Pattern ending(
      R"((?:\A|\s)@([\w][\w.\-]*(?:@[\w\-]+(?:\.[\w\-]+)*\.\p{L}{2,})?)\s*\z)");
  std::string text = trim(value);
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) text = trim(text.substr(colon + 1));
  if (!text.empty() && text[0] == '@') return trim(text.substr(1));
  if (whole.matches(text)) return text;
  const Pattern::Match match = ending.match(text);
  if (match.found) return std::string(match.group(text, 1));
  return text;
}

// --- the posting subsystem -------------------------------------------------------------------

struct Posting::Sequence {
  ComposeSequenceOptions options;
  // Taken once in start_sequence, so the parts of a thread are posted through the same client even
  // if the active account changes between them.
  std::shared_ptr<SocialClient> client;
  // Empty when there was no active account; the draft helpers then do nothing.
  std::string account_key;
  bool quote_through_mastodon = false;
  // The post the next part answers. It starts as the post replied to and moves on to each thread
  // part that was sent.
  std::string reply_to;
  // Cleared after the first thread part is sent, so later parts neither repeat the quote nor fall
  // under its restrictions.
  std::string quote_id;
  // Tells finish_sequence whether closing the dialog completes a thread or just abandons a post.
  bool parts_sent = false;
  // What the next dialog opens with: the initial text, a restored draft, the fields of a failed
  // send, or nothing for a new part.
  ComposeFields next_fields;
  bool restore = false;
  // Unset until read; open_part fetches the limits first when they are absent.
  std::optional<InstanceLimits> limits;
};

Posting::Posting(PostingHost& host, UiServices& ui, std::filesystem::path drafts_folder)
    : host_(host), ui_(ui) {
  // An empty folder turns drafts off: drafts_ stays unset, and the code that uses it checks for
  // that.
  if (!drafts_folder.empty()) drafts_.emplace(std::move(drafts_folder));
}

// The draft timer's callback uses this object without checking alive_, so a pending timer must not
// survive it.
Posting::~Posting() { cancel_draft_save(); }

// busy_ covers media uploads and the sending of thread parts, not a single post in flight. Returns
// true when the caller must stop; the user has then already been told why.
bool Posting::refuse_when_busy() {
  if (!busy_) return false;
  host_.set_status_text(POSTING_BUSY_MESSAGE);
  host_.speak(POSTING_BUSY_MESSAGE);
  return true;
}

// Reads the limits on a worker and calls done back through the UI. One read runs at a time: while
// it lasts, a further request is announced and its done is dropped. The optional also runs on the
// worker before done, for other slow reads the dialog needs.
void Posting::with_limits(std::shared_ptr<SocialClient> client, bool ask_quotes, LimitsDone done,
                          std::function<void()> also) {
  if (loading_limits_) {
    host_.set_status_text(COMPOSE_OPENING_MESSAGE);
    host_.speak(COMPOSE_OPENING_MESSAGE);
    return;
  }
  loading_limits_ = true;
  // ui is captured on its own because this object may be gone when the worker ends; its members
  // are touched only after the alive check.
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, client, ask_quotes,
                done = std::move(done), also = std::move(also)] {
    InstanceLimits limits;
    // These fall back to defaults themselves; a failure here only costs the server's values.
    try {
      // The reads are independent assignments, so if the second one throws, the character limit
      // already read is kept and the rest stay at their defaults.
      limits.characters = client->status_character_limit();
      limits.poll = poll_limits_from(client->poll_limits());
      if (ask_quotes) limits.quotes = client->quote_posts_supported();
    } catch (...) {
    }
    if (also) also();
    ui.post([alive, this, limits, done] {
      if (alive.expired()) return;
      loading_limits_ = false;
      done(limits);
    });
  });
}

void Posting::with_character_limit(std::shared_ptr<SocialClient> client,
                                   std::function<void(int)> done) {
  with_limits(std::move(client), false,
              [done = std::move(done)](const InstanceLimits& limits) { done(limits.characters); });
}

void Posting::on_new_post() {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_POSTING_MESSAGE);
  if (refuse_when_busy()) return;
  ComposeSequenceOptions options;
  options.title = "New Post";
  options.label = "Post text";
  options.show_visibility = true;
  const Account* account = host_.active_account();
  if (drafts_ && account) {
    const std::string key = account_key(*account);
    if (std::optional<Draft> draft = drafts_->load(key)) {
      // Declining deletes the saved draft, so the question is not asked again for it.
      if (host_.confirm("Restore the unsent post from " + draft->saved_at + "?", "FerrowSocial"))
        options.restored = std::move(draft->fields);
      else
        remove_draft(key);
    }
  }
  compose_post_sequence(std::move(options));
}

void Posting::open_reply_dialog(bool include_all) {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::optional<Json> status = host_.selected_status(false);
  if (!status) return answer(host_, NO_POST_SELECTED_MESSAGE);
  if (const char* refusal = not_a_post(*status)) return answer(host_, refusal);
  const Account* account = host_.active_account();
  ComposeSequenceOptions options;
  options.title = include_all ? "Reply All" : "Reply";
  options.label = "Reply text";
  options.initial_text = reply_prefix(*status, include_all, account ? account->display_name : "");
  options.in_reply_to_id = id_field(*status, "id");
  // A reply takes over the visibility of the selected post, and send_part prefers it to any choice
  // in the dialog. A reply to a direct message therefore stays direct.
  options.fixed_visibility = text_field(*status, "visibility");
  options.success_message = "Reply sent";
  if (utf8::iequals(options.fixed_visibility, "direct")) {
    const std::string acct = username_from_entry(text_field(member(*status, "account"), "acct"));
    options.title = acct.empty() ? "Direct Reply" : "Direct Reply to @" + acct;
  }
  compose_post_sequence(std::move(options));
}

void Posting::on_quote() {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::optional<Json> status = host_.selected_status(false);
  if (!status) return answer(host_, NO_POST_SELECTED_MESSAGE);
  if (const char* refusal = not_a_post(*status)) return answer(host_, refusal);
  // Checked before the limits are read to answer at once; start_sequence checks again because an
  // upload or a thread part may have begun during the read.
  if (refuse_when_busy()) return;
  const std::string author = host_.status_author_name(*status);
  ComposeSequenceOptions options;
  options.title = "Quote " + author;
  options.label = "Quote text";
  options.show_visibility = true;
  options.success_message = "Quoted " + author;
  // The status is copied into the callback, since the selection may change before the limits
  // arrive.
  with_limits(client, true, [this, options, post = *status](const InstanceLimits& limits) mutable {
    // Where the server has no quote posts, the quote becomes a link in the text, "RE: <url> ",
    // which the user can still edit. No quote id is set then, so the media and poll restrictions
    // do not apply.
    if (limits.quotes) {
      options.quoted_status_id = id_field(post, "id");
    } else {
      std::string url = text_field(post, "url");
      if (url.empty()) url = text_field(post, "uri");
      if (!url.empty()) options.initial_text = "RE: " + url + " ";
    }
    start_sequence(std::move(options), limits);
  });
}

void Posting::open_mention_dialog(const std::string& acct) {
  if (!host_.client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  ComposeSequenceOptions options;
  options.title = "Mention";
  options.label = "Post text";
  options.initial_text = "@" + acct + " ";
  options.show_visibility = true;
  options.success_message = "Mention sent";
  compose_post_sequence(std::move(options));
}

// Holds what posts and edits have in common. It leaves on_change unset: open_part adds it to keep
// drafts, while open_edit does not, so an unfinished edit never replaces the account's unsent
// post.
ComposeRequest Posting::base_request(const std::string& title, const std::string& label,
                                     int limit) {
  ComposeRequest request;
  request.title = title;
  request.label = label;
  request.character_limit = limit;
  request.ctrl_enter_to_send = host_.ctrl_enter_to_send();
  request.autocomplete = [this](const std::string& query,
                                std::function<void(AccountMatches)> done) {
    search_accounts_for_compose(query, std::move(done));
  };
  request.play_sound = [this](const std::string& event) { host_.play_sound_event(event); };
  request.shape.clean_path = [this](const std::string& typed) { return host_.clean_path(typed); };
  return request;
}

void Posting::compose_post_sequence(ComposeSequenceOptions options) {
  start_sequence(std::move(options), std::nullopt);
}

// Limits may be passed in by a caller that has read them, as on_quote does, which avoids a second
// read. Without them open_part fetches them before the dialog.
void Posting::start_sequence(ComposeSequenceOptions options, std::optional<InstanceLimits> limits) {
  if (refuse_when_busy()) return;
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return;
  host_.remember_position();
  auto sequence = std::make_shared<Sequence>();
  sequence->client = client;
  sequence->limits = limits;
  const Account* account = host_.active_account();
  sequence->quote_through_mastodon =
      !options.quoted_status_id.empty() && !(account && account->is_bluesky());
  sequence->reply_to = options.in_reply_to_id;
  sequence->quote_id = options.quoted_status_id;
  if (account) sequence->account_key = account_key(*account);
  sequence->next_fields.text = options.initial_text;
  if (options.restored) {
    // A restored draft replaces all the fields, the initial text included.
    sequence->next_fields = *options.restored;
    sequence->restore = true;
  }
  sequence->options = std::move(options);
  open_part(std::move(sequence));
}

// Shows one dialog and decides what follows. A cancelled dialog or an empty part ends the
// sequence; otherwise the draft is saved, the media uploaded and the part sent. It calls itself
// again once the limits are known, so the rest can rely on them.
void Posting::open_part(std::shared_ptr<Sequence> sequence) {
  if (!sequence->limits) {
    // Read once per sequence: the parts of a thread share them.
    return with_limits(sequence->client, false, [this, sequence](const InstanceLimits& limits) {
      sequence->limits = limits;
      open_part(sequence);
    });
  }
  const ComposeSequenceOptions& options = sequence->options;
  ComposeRequest request = base_request(options.title, options.label, sequence->limits->characters);
  request.initial = sequence->next_fields;
  request.restore = sequence->restore;
  request.shape.show_visibility = options.show_visibility;
  if (const Account* account = host_.active_account(); account && account->is_bluesky()) {
    request.shape.count_graphemes = true;
    request.shape.grapheme_limit = sequence->limits->characters;
    request.shape.byte_limit = BLUESKY_BYTE_LIMIT;
  }
  request.poll_limits = sequence->limits->poll;
  const std::string key = sequence->account_key;
  request.on_change = [this, key](const ComposeFields& fields) {
    schedule_draft_save(key, fields);
  };
  // Reset for each dialog, so that on cancel it tells whether this one was changed.
  draft_touched_ = false;
  const ComposeResult result = show_compose(request);
  // Must come before the result is handled: a timer still pending could write the draft back after
  // it was removed.
  cancel_draft_save();
  if (!result.accepted) {
    on_compose_cancelled(key, result.fields, draft_touched_ || sequence->restore);
    return finish_sequence(*sequence);
  }
  const ComposeValues& values = result.values;
  // Submitting a part with neither text nor media is also how a thread ends; finish_sequence
  // announces it if earlier parts went out.
  if (values.text.empty() && !values.media_path) {
    remove_draft(key);
    return finish_sequence(*sequence);
  }
  // Kept until the server has it.
  save_draft_now(key, result.fields);
  // Applies only while the quote is still to be sent. Refusing here, before the upload, spares the
  // user a wait and reopens the dialog with everything kept.
  if (sequence->quote_through_mastodon && !sequence->quote_id.empty()) {
    const char* refusal = values.media_path
                              ? "Mastodon quote posts cannot include a media attachment."
                          : values.poll ? "Mastodon quote posts cannot include a poll."
                                        : nullptr;
    if (refusal) {
      host_.show_error(refusal);
      return reopen(std::move(sequence), result.fields);
    }
  }
  // No value means the upload failed or was declined, so the dialog returns. An empty list means
  // there was no media, and sending goes on.
  upload_media_for_post(values.media_path, values.alt_text,
                        [this, sequence, result](std::optional<std::vector<std::string>> ids) {
                          if (!ids) return reopen(sequence, result.fields);
                          send_part(sequence, result, std::move(*ids));
                        });
}

// Sends a single post through run_status_action, or a thread part with its own worker, because a
// part needs the returned id. Either way a failure reopens the dialog with the same fields.
void Posting::send_part(std::shared_ptr<Sequence> sequence, const ComposeResult& result,
                        std::vector<std::string> media_ids) {
  const ComposeValues& values = result.values;
  StatusDraft draft;
  draft.text = values.text;
  draft.in_reply_to_id = sequence->reply_to;
  // A fixed visibility wins over the dialog's choice; when neither applies, the draft keeps its
  // default.
  if (!sequence->options.fixed_visibility.empty())
    draft.visibility = sequence->options.fixed_visibility;
  else if (sequence->options.show_visibility)
    draft.visibility = values.visibility;
  draft.quoted_status_id = sequence->quote_id;
  draft.spoiler_text = values.spoiler_text;
  draft.media_ids = std::move(media_ids);
  draft.scheduled_at = values.scheduled_at.value_or("");
  if (values.poll) draft.poll = *values.poll;
  const std::shared_ptr<SocialClient> client = sequence->client;

  if (!values.thread_mode) {
    const std::string message =
        values.scheduled_at ? "Post scheduled" : sequence->options.success_message;
    run_status_action([client, draft] { client->post_status(draft); }, message, false,
                      [this, sequence, fields = result.fields] { reopen(sequence, fields); },
                      [this, key = sequence->account_key] {
                        // An open dialog owns the draft file now.
                        if (!dialog_open_) remove_draft(key);
                      });
    host_.remember_position();
    return;
  }

  // Blocks other posting until this part is answered, since the next part depends on the id it
  // returns.
  busy_ = true;
  host_.set_status_text("Sending thread part.");
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, client, draft, sequence,
                fields = result.fields] {
    std::optional<Json> posted;
    std::string error;
    try {
      posted = client->post_status(draft);
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Unknown error.";
    }
    ui.post([alive, this, posted = std::move(posted), error, sequence, fields] {
      if (alive.expired()) return;
      busy_ = false;
      if (!posted) {
        host_.show_error("Could not send post. " + error);
        return reopen(sequence, fields);
      }
      sequence->parts_sent = true;
      // The draft goes only after the server has accepted the part, so a failed one can still be
      // recovered.
      remove_draft(sequence->account_key);
      if (posted->is_object()) {
        const std::string id = id_field(*posted, "id");
        // If the first part returns id "101", the second is sent as a reply to "101". Without an
        // id, the next part keeps the earlier target.
        if (!id.empty()) sequence->reply_to = id;
      }
      sequence->quote_id.clear();
      host_.set_status_text("Thread part sent.");
      host_.play_sound_event("send_reply");
      host_.speak("Thread part sent");
      sequence->next_fields = {};
      sequence->restore = false;
      when_no_dialog([this, sequence] { open_part(sequence); });
    });
  });
}

// Setting restore also makes a later cancel ask before discarding, even if the user changed
// nothing in the reopened dialog.
void Posting::reopen(std::shared_ptr<Sequence> sequence, const ComposeFields& fields) {
  sequence->next_fields = fields;
  sequence->restore = true;
  when_no_dialog([this, sequence] { open_part(sequence); });
}

// Wraps the host's blocking dialog so that dialog_open_ is right on every way out, including an
// exception; left set, it would hold back the queued dialogs.
ComposeResult Posting::show_compose(const ComposeRequest& request) {
  dialog_open_ = true;
  ComposeResult result;
  try {
    result = host_.compose(request);
  } catch (...) {
    dialog_open_ = false;
    throw;
  }
  dialog_open_ = false;
  if (!waiting_dialogs_.empty()) {
    // Posted rather than called, so the caller can deal with its result first. One entry is opened
    // per closed dialog. If another dialog opened meanwhile, the entry stays queued and that
    // dialog's closing posts again.
    ui_.post([alive = std::weak_ptr<bool>(alive_), this] {
      if (alive.expired() || dialog_open_ || waiting_dialogs_.empty()) return;
      std::function<void()> open = std::move(waiting_dialogs_.front());
      waiting_dialogs_.erase(waiting_dialogs_.begin());
      open();
    });
  }
  return result;
}

// A send can fail while the user is already writing something else; its dialog then waits instead
// of opening on top.
void Posting::when_no_dialog(std::function<void()> open) {
  if (dialog_open_)
    waiting_dialogs_.push_back(std::move(open));
  else
    open();
}

// Silent unless a thread part was sent, because single posts are announced by action_success.
void Posting::finish_sequence(const Sequence& sequence) {
  if (!sequence.parts_sent) return;
  host_.set_status_text("Thread sent.");
  host_.play_sound_event("send_reply");
  host_.speak("Thread sent");
  host_.remember_position();
}

// Calls done with an empty list for no media, one id after an upload, or nullopt when the file is
// missing, the user declines or the upload fails. Without media, or on an early refusal, done runs
// before this returns.
void Posting::upload_media_for_post(const std::optional<std::string>& path,
                                    const std::string& alt_text, MediaDone done) {
  if (!path || path->empty()) return done(std::vector<std::string>{});
  std::error_code ec;
  // The path is UTF-8 text, which u8path converts for the platform; ec keeps a file system error
  // from throwing, so it counts as a missing file.
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(*path), ec)) {
    host_.show_error("Media file could not be found.");
    return done(std::nullopt);
  }
  if (is_image_path(*path) && alt_text.empty() &&
      !host_.confirm("This image has no alternative text. Send it anyway?", "Alternative Text"))
    return done(std::nullopt);
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return done(std::nullopt);
  busy_ = true;
  host_.set_status_text("Uploading media.");
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, client, file = *path,
                alt_text, done = std::move(done)] {
    std::string id, error;
    try {
      id = id_field(client->upload_media(file, alt_text), "id");
      // An upload without an id cannot be attached, so it is reported as a failure instead of
      // sending the post without its media.
      if (id.empty()) error = "The instance did not return a media identifier.";
    } catch (const std::exception& e) {
      error = "Could not upload media. " + std::string(e.what());
    } catch (...) {
      error = "Could not upload media. Unknown error.";
    }
    ui.post([alive, this, id, error, done] {
      if (alive.expired()) return;
      // Cleared before done, which may open a dialog and not return until it closes.
      busy_ = false;
      if (!error.empty()) {
        host_.show_error(error);
        return done(std::nullopt);
      }
      host_.speak("Media uploaded");
      done(std::vector<std::string>{id});
    });
  });
}

void Posting::on_edit_post() {
  if (refuse_when_busy()) return;
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return host_.show_error(NO_ACCOUNT_MESSAGE);
  const std::optional<Json> status = host_.selected_status(false);
  if (!status) return answer(host_, NO_POST_SELECTED_MESSAGE);
  if (const char* refusal = not_a_post(*status)) return answer(host_, refusal);
  const Account* account = host_.active_account();
  // Said before the dialog opens: the request would fail after the user had written the edit.
  if (account && account->is_bluesky())
    return host_.show_error("Editing posts is not available for Bluesky accounts yet.");
  const std::string author = id_field(member(*status, "account"), "id");
  // An unknown account id is refused too; otherwise an empty id could equal an empty author id and
  // pass as ownership.
  if (!account || account->account_id.empty() || author != account->account_id) {
    host_.show_error("You can only edit posts you have sent.");
    return;
  }
  // The text as written, when the server keeps it; else the text read back from the post.
  auto text = std::make_shared<std::string>(post_edit_text(*status));
  const std::string id = id_field(*status, "id");
  // The worker overwrites the shared text before the UI callback is posted, so the dialog sees
  // either the source or the fallback.
  with_limits(
      client, false,
      [this, client, id, text](const InstanceLimits& limits) {
        ComposeFields fields;
        fields.text = *text;
        open_edit(client, limits.characters, id, fields, false);
      },
      [client, id, text] {
        if (std::optional<std::string> source = source_text(*client, id)) *text = *source;
      });
}

// An empty text closes the edit without a request. On failure the same text is offered again
// through when_no_dialog, as another dialog may be open by then.
void Posting::open_edit(std::shared_ptr<SocialClient> client, int limit, std::string status_id,
                        ComposeFields fields, bool restore) {
  ComposeRequest request = base_request("Edit Post", "Post text", limit);
  request.initial = std::move(fields);
  request.restore = restore;
  request.shape.allow_thread_mode = false;
  request.shape.allow_media = false;
  const ComposeResult result = show_compose(request);
  if (!result.accepted || result.values.text.empty()) return;
  run_status_action(
      [client, status_id, text = result.values.text] { client->edit_status(status_id, text); },
      "Post updated", true,
      [this, client, limit, status_id, fields = result.fields] {
        when_no_dialog([=, this] { open_edit(client, limit, status_id, fields, true); });
      });
}

// Runs the action on a worker, then reports through the UI. on_success comes before the
// announcement; on_failure comes after the error was shown, so the reopened dialog follows the
// explanation.
void Posting::run_status_action(std::function<void()> action, const std::string& message,
                                bool refresh, std::function<void()> on_failure,
                                std::function<void()> on_success) {
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, this, action = std::move(action),
                message, refresh, on_failure = std::move(on_failure),
                on_success = std::move(on_success)] {
    std::optional<std::string> error;
    try {
      action();
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Unknown error.";
    }
    ui.post([alive, this, error, message, refresh, on_failure, on_success] {
      if (alive.expired()) return;
      if (!error) {
        if (on_success) on_success();
        return action_success(message, refresh);
      }
      host_.show_error(*error);
      if (on_failure) on_failure();
    });
  });
}

void Posting::schedule_draft_save(const std::string& key, const ComposeFields& fields) {
  // Set even without a draft store.
  draft_touched_ = true;
  if (!drafts_ || key.empty()) return;
  // Each change restarts the delay, so only a pause leads to a write: changes at 0, 400 and 900 ms
  // give one save, at about 1900 ms.
  cancel_draft_save();
  draft_timer_ =
      ui_.call_later(std::chrono::milliseconds(DRAFT_SAVE_DELAY_MS), [this, key, fields] {
        // Zero means no timer is pending; it is cleared first so a later cancel does not use the
        // id of a timer that has fired.
        draft_timer_ = 0;
        save_draft_now(key, fields);
      });
}

void Posting::save_draft_now(const std::string& key, const ComposeFields& fields) {
  if (!drafts_ || key.empty()) return;
  try {
    drafts_->save(key, Draft{fields, format_regional_datetime(local_time_now())});
  } catch (const std::exception& error) {
    // The dialog stays usable; the user hears that the safety copy is missing.
    host_.set_status_text(std::string("Could not save the draft. ") + error.what());
  }
}

void Posting::cancel_draft_save() {
  if (draft_timer_) ui_.cancel_timer(draft_timer_);
  draft_timer_ = 0;
}

void Posting::remove_draft(const std::string& key) {
  if (drafts_ && !key.empty()) drafts_->remove(key);
}

// kept means the fields were changed or restored. Only then, and with some text, is the user
// asked; refusing to discard saves the latest fields at once, since the pending timer was
// cancelled. Otherwise the draft is removed without a question.
void Posting::on_compose_cancelled(const std::string& key, const ComposeFields& fields, bool kept) {
  if (!drafts_) return;
  if (kept && !trim(fields.text).empty() && !host_.confirm("Discard this draft?", "FerrowSocial"))
    return save_draft_now(key, fields);
  remove_draft(key);
}

void Posting::action_success(const std::string& message, bool refresh) {
  host_.set_status_text(message);
  play_success_sound(message);
  host_.speak(message);
  if (refresh) host_.load_current_area();
}

// The sound is looked up from the message's wording, so rewording a success message can change or
// silence it.
void Posting::play_success_sound(const std::string& message) {
  const std::string event = action_sound_event(message);
  if (!event.empty()) host_.play_sound_event(event);
}

// Without a client it answers at once with no matches. An exception's text travels in the error
// field instead of a dialog, since this runs while the user types. After this object is gone, done
// is not called.
void Posting::search_accounts_for_compose(const std::string& query,
                                          std::function<void(AccountMatches)> done) {
  const std::shared_ptr<SocialClient> client = host_.client();
  if (!client) return done({});
  start_worker([alive = std::weak_ptr<bool>(alive_), &ui = ui_, client, query,
                done = std::move(done)]() mutable {
    AccountMatches matches;
    try {
      Json found = client->search_accounts(query);
      if (found.is_array())
        for (Json& account : found) {
          // Result records carry the account inside.
          const Json& inner = member(account, "account");
          matches.accounts.push_back(inner.is_object() ? inner : std::move(account));
        }
    } catch (const std::exception& e) {
      matches.error = e.what();
    }
    ui.post([alive, done = std::move(done), matches = std::move(matches)]() mutable {
      if (!alive.expired()) done(std::move(matches));
    });
  });
}

}  // namespace ferrow
