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

}  // namespace ferrow
