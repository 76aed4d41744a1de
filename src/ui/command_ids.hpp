#pragma once
// Toolkit ids of the commands: the stock ids where the toolkit has one, else one id each above
// wxID_HIGHEST.

#include <optional>

#include <wx/defs.h>

#include "app/commands.hpp"

namespace ferrow::ui {

int wx_command_id(CommandId id);
std::optional<CommandId> command_from_wx_id(int wx_id);

}  // namespace ferrow::ui
