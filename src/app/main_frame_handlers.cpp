// The handlers of the command table that delegate to a subsystem. Commands whose feature is not
// built yet have no handler in the table, and say so when chosen.
#include "app/main_frame.hpp"

#include "base/answers.hpp"

namespace ferrow {

// Starts first and counts afterwards, so the count covers streams that were already running as
// well as those started by this call. The checks then go from no accounts, to no streams, to newly
// started, to nothing new, and each later message relies on the earlier cases having returned.
void MainFrame::on_start_streaming() {
  // Started at start-up without a word; chosen by the user it is answered, also when every
  // account already streams and nothing starts.
  const int started = live_updates_->start_streaming();
  // Without this return, a user with no accounts would fall through to the zero-stream case below
  // and hear a second, vaguer message.
  if (store_->accounts().empty()) return;  // answered with why it cannot start
  // Read after the start call; taken earlier, it would miss the streams just started.
  const std::size_t n = live_updates_->stream_threads().size();
  // Accounts exist here but not one has a stream, so the failure is reported whatever the start
  // call returned.
  if (n == 0) return answer(*this, "Streaming could not start.");
  // Zero is ruled out by now, so only one needs the singular: 1 gives "1 account." and 3 gives "3
  // accounts." The full stop is included, so both messages below append nothing.
  const std::string accounts = std::to_string(n) + " account" + (n == 1 ? "" : "s") + ".";
  // The number spoken is the total, not the newly started: if 1 stream starts while 2 already run,
  // the user hears "Streaming 3 accounts."
  if (started > 0) return speak("Streaming " + accounts);  // on the status bar already
  answer(*this, "Already streaming " + accounts);
}

// From here on each handler forwards straight to a subsystem member without checking the pointer,
// so that member must be set before its command can run.
void MainFrame::on_speak_reference_post() { reading_->on_speak_reference_post(); }
void MainFrame::on_find() { reading_->on_find(); }
void MainFrame::on_find_next() { reading_->on_find_next(); }
void MainFrame::on_find_previous() { reading_->on_find_previous(); }
void MainFrame::on_copy_post() { reading_->on_copy_post(); }
void MainFrame::on_where_am_i() { reading_->on_where_am_i(); }
void MainFrame::on_new_post() { posting_->on_new_post(); }
void MainFrame::on_reply() { posting_->on_reply(); }
void MainFrame::on_reply_all() { posting_->on_reply_all(); }
void MainFrame::on_quote() { posting_->on_quote(); }
void MainFrame::on_edit_post() { posting_->on_edit_post(); }
void MainFrame::on_open_web() { integrations_->on_open_web(); }
void MainFrame::on_open_links() { integrations_->on_open_links(); }
// The forwarded name drops the "_command" suffix here and for deleting a post, while the follow
// and unfollow handlers keep it on both sides.
void MainFrame::on_play_media_command() { integrations_->on_play_media(); }
void MainFrame::on_describe_image() { integrations_->on_describe_image(); }
void MainFrame::on_favourite() { actions_->on_favourite(); }
void MainFrame::on_unfavourite() { actions_->on_unfavourite(); }
void MainFrame::on_boost() { actions_->on_boost(); }
void MainFrame::on_bookmark() { actions_->on_bookmark(); }
void MainFrame::on_unbookmark() { actions_->on_unbookmark(); }
void MainFrame::on_vote_poll() { actions_->on_vote_poll(); }
void MainFrame::on_pin_post() { actions_->on_pin_post(); }
void MainFrame::on_unpin_post() { actions_->on_unpin_post(); }
void MainFrame::on_delete_post_command() { actions_->on_delete_post(); }
void MainFrame::on_mute_conversation() { actions_->on_mute_conversation(); }
void MainFrame::on_follow_user_command() { actions_->on_follow_user_command(); }
void MainFrame::on_unfollow_user_command() { actions_->on_unfollow_user_command(); }
void MainFrame::on_mute_user() { actions_->on_mute_user(); }
void MainFrame::on_unmute_user() { actions_->on_unmute_user(); }
void MainFrame::on_block_user() { actions_->on_block_user(); }
void MainFrame::on_unblock_user() { actions_->on_unblock_user(); }
void MainFrame::on_report_post() { actions_->on_report_post(); }
void MainFrame::on_report_user() { actions_->on_report_user(); }
void MainFrame::on_speak_relationship() { actions_->on_speak_relationship(); }
void MainFrame::on_filters_manager() { filters_manager_->on_filters_manager(); }
void MainFrame::on_nicknames_manager() { nicknames_manager_->on_nicknames_manager(); }
void MainFrame::on_conversation() { dynamic_->on_conversation(); }
void MainFrame::on_user_timeline() { dynamic_->on_user_timeline(); }
void MainFrame::on_close_timeline() { dynamic_->on_close_timeline(); }
void MainFrame::on_local_instance_timeline() { dynamic_->on_local_instance_timeline(); }
void MainFrame::on_instance_timeline() { dynamic_->on_instance_timeline(); }
void MainFrame::on_pinned_posts() { dynamic_->on_pinned_posts(); }
// The kind travels as plain text, so a misspelling still compiles; the string has to match one
// that open_simple_kind knows.
void MainFrame::on_scheduled_posts() { dynamic_->open_simple_kind("scheduled"); }
void MainFrame::on_blocked_users() { dynamic_->open_simple_kind("blocked_users"); }
void MainFrame::on_muted_users() { dynamic_->open_simple_kind("muted_users"); }
void MainFrame::on_followed_hashtags() { dynamic_->open_simple_kind("followed_hashtags"); }
// These four handlers share one entry point and differ only in the string, which selects the
// relation to open.
void MainFrame::on_following() { dynamic_->open_follow_graph_timeline("following"); }
void MainFrame::on_followers() { dynamic_->open_follow_graph_timeline("followers"); }
void MainFrame::on_following_not_followers() {
  dynamic_->open_follow_graph_timeline("following_not_followers");
}
// The mirror image of the handler above; swapping the two strings would compile and open the
// opposite list.
void MainFrame::on_followers_not_following() {
  dynamic_->open_follow_graph_timeline("followers_not_following");
}
void MainFrame::on_trending_posts() { dynamic_->open_simple_kind("trending_posts"); }
void MainFrame::on_trending_hashtags() { dynamic_->open_simple_kind("trending_hashtags"); }
void MainFrame::on_trending_links() { dynamic_->open_simple_kind("trending_links"); }
void MainFrame::on_hashtag_timeline() { dynamic_->on_hashtag_timeline(); }
void MainFrame::on_bluesky_suggested_follows() { dynamic_->on_bluesky_suggested_follows(); }
void MainFrame::on_search() { dynamic_->on_search(); }
void MainFrame::on_export_timeline() { export_->on_export_timeline(); }
void MainFrame::on_export_all_timelines() { export_->on_export_all_timelines(); }

void MainFrame::on_lists_manager() { lists_->on_lists_manager(); }
void MainFrame::on_view_profile() { profiles_->on_view_profile(); }

}  // namespace ferrow
