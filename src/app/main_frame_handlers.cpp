// The handlers of the command table that delegate to a subsystem. Commands whose feature is not
// built yet have no handler in the table, and say so when chosen.
#include "app/main_frame.hpp"

namespace ferrow {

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
void MainFrame::on_lists_manager() { lists_->on_lists_manager(); }
void MainFrame::on_view_profile() { profiles_->on_view_profile(); }

}  // namespace ferrow
