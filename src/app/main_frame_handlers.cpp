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

}  // namespace ferrow
