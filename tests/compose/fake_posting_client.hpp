/*
 * Takes the place of the network in the tests, with lists that note what was sent and fields that
 * decide the answer. Posting, uploading and editing note their arguments first and only then throw
 * a scripted std::runtime_error or return a small JSON object, so failed attempts show up in the
 * lists too. Limits and quote support come straight from fields a test may change between
 * commands. The rest of the interface ends in one helper that throws with the name of the call.
 */
#pragma once
// A client that records what posting sends and answers from a script; every other call fails.

#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/client.hpp"

namespace ferrow::testing {

class FakePostingClient : public SocialClient {
 public:
  Json post_status(const StatusDraft& draft) override {
    // Held for the whole call and released when the exception below leaves it. Tests read the
    // lists without the lock, so they have to do so while no send is running.
    std::lock_guard lock(mutex);
    drafts.push_back(draft);
    // Each entry fails one attempt and is used up: with two entries the first two posts throw and
    // the third succeeds.
    if (!post_failures.empty()) {
      // Copied out, because pop_front() destroys the string that front() refers to.
      std::string error = post_failures.front();
      post_failures.pop_front();
      throw std::runtime_error(error);
    }
    // The id follows the number of attempts, not of successes: the first post is "p1", and a post
    // sent after one failure is "p2". Thread tests use these ids to see which part a reply hangs
    // on.
    return Json{{"id", "p" + std::to_string(drafts.size())}};
  }
  Json upload_media(const std::string& path, const std::string& description) override {
    std::lock_guard lock(mutex);
    // Path and description are joined by a bar so that one comparison covers both, as in
    // "cat.png|a cat".
    uploads.push_back(path + "|" + description);
    // Unlike post_failures this stays in force: uploads keep failing until the test empties the
    // string. The same holds for edit_error.
    if (!upload_error.empty()) throw std::runtime_error(upload_error);
    // An empty media_id gives a successful answer without a usable identifier, which is a
    // different case from a thrown error.
    return Json{{"id", media_id}};
  }
  Json edit_status(const std::string& id, const std::string& text) override {
    std::lock_guard lock(mutex);
    // Noted as "ID|TEXT" before the error check, so a refused edit can still be counted.
    edits.push_back(id + "|" + text);
    if (!edit_error.empty()) throw std::runtime_error(edit_error);
    return Json::object();
  }
  int status_character_limit() override { return limit; }
  // An empty object names no poll limits, which leaves the caller to its own defaults.
  Json poll_limits() override { return Json::object(); }
  bool quote_posts_supported() override { return quotes; }
  Json search_accounts(const std::string& query) override {
    // Notes the query and finds nobody; a test that needs matches overrides this method.
    searches.push_back(query);
    return Json::array();
  }

  std::mutex mutex;
  // In the order of the attempts, failed ones included.
  std::vector<StatusDraft> drafts;
  std::deque<std::string> post_failures;
  std::vector<std::string> uploads, edits, searches;
  std::string upload_error, edit_error, media_id = "m1";
  // Tests change this before a command to see the number arrive in the dialog request.
  int limit = 500;
  bool quotes = true;

 private:
  // Declared to return Json although it always throws, so that a stub can be a single return
  // statement. std::logic_error sets it apart from the scripted std::runtime_error, but code that
  // catches std::exception gets both; the call's name in the text then tells which stub was hit.
  static Json unexpected(const char* name) {
    throw std::logic_error(std::string("unexpected call: ") + name);
  }

 public:
  // The stubs are marked override, so a signature changed in SocialClient stops the build here
  // instead of leaving a stub that no longer replaces anything. A test that needs one of these
  // calls can override it in a subclass.
  Json timeline(const std::string&, int) override { return unexpected("timeline"); }
  Json paged_get(const std::string&, const QueryParams&, int) override {
    return unexpected("paged_get");
  }
  Json lists() override { return unexpected("lists"); }
  Json create_list(const std::string&, const std::string&, bool) override {
    return unexpected("create_list");
  }
  Json update_list(const std::string&, const std::string&, const std::string&, bool) override {
    return unexpected("update_list");
  }
  Json delete_list(const std::string&) override { return unexpected("delete_list"); }
  Json list_timeline(const std::string&, int) override { return unexpected("list_timeline"); }
  Json list_accounts(const std::string&) override { return unexpected("list_accounts"); }
  Json add_account_to_list(const std::string&, const std::string&) override {
    return unexpected("add_account_to_list");
  }
  Json remove_account_from_list(const std::string&, const std::string&) override {
    return unexpected("remove_account_from_list");
  }
  Json save_home_marker(const std::string&) override { return unexpected("save_home_marker"); }
  Json filters() override { return unexpected("filters"); }
  Json create_filter(const FilterDraft&) override { return unexpected("create_filter"); }
  Json delete_filter(const std::string&) override { return unexpected("delete_filter"); }
  Json vote_poll(const std::string&, const std::vector<int>&) override {
    return unexpected("vote_poll");
  }
  // The upload tests work with the id that upload_media returns at once, so no waiting for the
  // server to process a file is scripted.
  Json wait_for_media(const std::string&) override { return unexpected("wait_for_media"); }
  Json status(const std::string&) override { return unexpected("status"); }
  Json delete_status(const std::string&) override { return unexpected("delete_status"); }
  Json verify_credentials() override { return unexpected("verify_credentials"); }
  Json update_credentials(const std::string&, const std::string&) override {
    return unexpected("update_credentials");
  }
  Json account(const std::string&) override { return unexpected("account"); }
  Json favourite(const std::string&) override { return unexpected("favourite"); }
  Json unfavourite(const std::string&) override { return unexpected("unfavourite"); }
  Json reblog(const std::string&) override { return unexpected("reblog"); }
  Json bookmark(const std::string&) override { return unexpected("bookmark"); }
  Json unbookmark(const std::string&) override { return unexpected("unbookmark"); }
  Json pin_status(const std::string&) override { return unexpected("pin_status"); }
  Json unpin_status(const std::string&) override { return unexpected("unpin_status"); }
  Json mute_conversation(const std::string&) override { return unexpected("mute_conversation"); }
  Json follow(const std::string&) override { return unexpected("follow"); }
  Json unfollow(const std::string&) override { return unexpected("unfollow"); }
  Json mute_user(const std::string&) override { return unexpected("mute_user"); }
  Json unmute_user(const std::string&) override { return unexpected("unmute_user"); }
  Json block_user(const std::string&) override { return unexpected("block_user"); }
  Json unblock_user(const std::string&) override { return unexpected("unblock_user"); }
  Json conversation(const std::string&) override { return unexpected("conversation"); }
  Json account_lookup(const std::string&) override { return unexpected("account_lookup"); }
  Json relationship(const std::string&) override { return unexpected("relationship"); }
  Json account_statuses(const std::string&, int, bool) override {
    return unexpected("account_statuses");
  }
  Json account_following(const std::string&, int) override {
    return unexpected("account_following");
  }
  Json account_followers(const std::string&, int) override {
    return unexpected("account_followers");
  }
  Json account_collection(const std::string&, const std::string&, int) override {
    return unexpected("account_collection");
  }
  Json user_timeline(const std::string&, int) override { return unexpected("user_timeline"); }
  Json pinned_statuses(const std::string&, int) override { return unexpected("pinned_statuses"); }
  Json scheduled_statuses(int) override { return unexpected("scheduled_statuses"); }
  Json account_collection_from_endpoint(const std::string&, int) override {
    return unexpected("account_collection_from_endpoint");
  }
  Json blocked_accounts(int) override { return unexpected("blocked_accounts"); }
  Json muted_accounts(int) override { return unexpected("muted_accounts"); }
  Json followed_tags(int) override { return unexpected("followed_tags"); }
  Json trending_statuses(int) override { return unexpected("trending_statuses"); }
  Json trending_tags(int) override { return unexpected("trending_tags"); }
  Json trending_links(int) override { return unexpected("trending_links"); }
  Json hashtag_timeline(const std::string&, int) override { return unexpected("hashtag_timeline"); }
  Json suggested_follows_for_actor(const std::string&, int) override {
    return unexpected("suggested_follows_for_actor");
  }
  Json report(const std::string&, const std::vector<std::string>&, const std::string&,
              const std::string&, bool) override {
    return unexpected("report");
  }
  Json public_instance_timeline(const std::string&, int) override {
    return unexpected("public_instance_timeline");
  }
  // Account search for auto-complete is answered by search_accounts above; this general search is
  // not part of posting.
  Json search(const std::string&, const std::string&, int) override { return unexpected("search"); }
  Json resolve_status(const Json&) override { return unexpected("resolve_status"); }
};

}  // namespace ferrow::testing
