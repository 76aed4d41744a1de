#pragma once
// Toolkit ids of the commands: the stock ids where the toolkit has one, else one id each above
// wxID_HIGHEST.

#include <optional>
#include <vector>

#include <wx/accel.h>
#include <wx/defs.h>

#include "app/commands.hpp"

namespace ferrow::ui {

int wx_command_id(CommandId id);
std::optional<CommandId> command_from_wx_id(int wx_id);

// A key as a toolkit accelerator entry bound to `wx_id`.
wxAcceleratorEntry accelerator_entry(const Accelerator& key, int wx_id);
// The entries of the main window's accelerator table, one per accelerator_table() key.
std::vector<wxAcceleratorEntry> accelerator_entries();

}  // namespace ferrow::ui
