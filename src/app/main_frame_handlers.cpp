// Handlers of commands whose behaviour later work fills in. Each is bound already, so filling
// one in is all it takes for the menu, the context menu, the keys and the palette to reach it.
#include "app/main_frame.hpp"

namespace ferrow {

void MainFrame::prompt_add_account() {}
void MainFrame::on_reauthenticate_bluesky() {}
void MainFrame::on_export_timeline() {}
void MainFrame::on_export_all_timelines() {}
void MainFrame::on_options() {}
void MainFrame::on_new_post() {}
void MainFrame::on_reply() {}
void MainFrame::on_reply_all() {}
void MainFrame::on_quote() {}
void MainFrame::on_direct_message() {}
void MainFrame::on_edit_post() {}
void MainFrame::on_delete_post() {}
void MainFrame::on_boost() {}
void MainFrame::on_favourite() {}
void MainFrame::on_unfavourite() {}
void MainFrame::on_bookmark() {}
void MainFrame::on_unbookmark() {}
void MainFrame::on_vote_poll() {}
void MainFrame::on_report_post() {}
void MainFrame::on_report_user() {}
void MainFrame::on_conversation() {}
void MainFrame::on_speak_reference_post() { reading_->on_speak_reference_post(); }
void MainFrame::on_user_timeline() {}
void MainFrame::on_view_profile() {}
void MainFrame::on_speak_relationship() {}
void MainFrame::on_open_links() {}
void MainFrame::on_play_media() {}
void MainFrame::on_describe_image() {}
void MainFrame::on_open_web() {}
void MainFrame::on_find() { reading_->on_find(); }
void MainFrame::on_find_next() { reading_->on_find_next(); }
void MainFrame::on_find_previous() { reading_->on_find_previous(); }
void MainFrame::on_copy_post() { reading_->on_copy_post(); }
void MainFrame::on_where_am_i() { reading_->on_where_am_i(); }
void MainFrame::on_close_timeline() {}
void MainFrame::on_local_instance_timeline() {}
void MainFrame::on_instance_timeline() {}
void MainFrame::on_pinned_posts() {}
void MainFrame::on_scheduled_posts_timeline() {}
void MainFrame::on_blocked_users_timeline() {}
void MainFrame::on_muted_users_timeline() {}
void MainFrame::on_followed_hashtags_timeline() {}
void MainFrame::on_following_timeline() {}
void MainFrame::on_followers_timeline() {}
void MainFrame::on_following_not_followers_timeline() {}
void MainFrame::on_followers_not_following_timeline() {}
void MainFrame::on_trending_posts_timeline() {}
void MainFrame::on_trending_hashtags_timeline() {}
void MainFrame::on_trending_links_timeline() {}
void MainFrame::on_hashtag_timeline() {}
void MainFrame::on_bluesky_suggested_follows() {}
void MainFrame::on_lists_manager() {}
void MainFrame::on_filters_manager() {}
void MainFrame::on_nicknames_manager() {}
void MainFrame::on_pin_post() {}
void MainFrame::on_unpin_post() {}
void MainFrame::on_mute_conversation() {}
void MainFrame::on_mute_user() {}
void MainFrame::on_unmute_user() {}
void MainFrame::on_block_user() {}
void MainFrame::on_unblock_user() {}
void MainFrame::start_streaming() {}
void MainFrame::stop_streaming() {}
void MainFrame::on_search() {}
void MainFrame::on_follow_user_command() {}
void MainFrame::on_unfollow_user_command() {}

}  // namespace ferrow
