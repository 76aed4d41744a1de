/*
 * Translates between commands and wx ids in both directions and turns key descriptions into
 * accelerator entries. A command with a stock id uses that one; the others get FIRST_ID plus their
 * enum value. command_from_wx_id must undo exactly what wx_command_id does, so a change to one
 * needs the same change in the other.
 */
#include "ui/command_ids.hpp"

namespace ferrow::ui {

namespace {

constexpr int FIRST_ID = wxID_HIGHEST + 1;

int stock_id(StandardCommand standard) {
  switch (standard) {
    case StandardCommand::add:
      return wxID_ADD;
    case StandardCommand::options:
      return wxID_PREFERENCES;
    case StandardCommand::exit:
      return wxID_EXIT;
    case StandardCommand::new_item:
      return wxID_NEW;
    case StandardCommand::remove:
      return wxID_DELETE;
    case StandardCommand::refresh:
      return wxID_REFRESH;
    case StandardCommand::stop:
      return wxID_STOP;
    case StandardCommand::none:
      break;
  }
  return wxID_NONE;
}

int key_code(const std::string& key) {
  if (key == "F3") return WXK_F3;
  if (key == "F5") return WXK_F5;
  if (key == "Enter") return WXK_RETURN;
  if (key == "Delete") return WXK_DELETE;
  // Other keys are taken by their first character, so "K" gives 75. The name must not be empty,
  // and a new multi-letter key needs its own line above.
  return static_cast<unsigned char>(key.front());
}

}  // namespace

wxAcceleratorEntry accelerator_entry(const Accelerator& key, int wx_id) {
  int flags = wxACCEL_NORMAL;
  if (key.ctrl) flags |= wxACCEL_CTRL;
  if (key.alt) flags |= wxACCEL_ALT;
  if (key.shift) flags |= wxACCEL_SHIFT;
  return wxAcceleratorEntry(flags, key_code(key.key), wx_id);
}

std::vector<wxAcceleratorEntry> accelerator_entries() {
  std::vector<wxAcceleratorEntry> entries;
  for (const Accelerator& key : accelerator_table())
    entries.push_back(accelerator_entry(key, wx_command_id(key.id)));
  return entries;
}

int wx_command_id(CommandId id) {
  const int stock = stock_id(command_info(id).standard);
  // A command with enum value 3 and no stock id gets wxID_HIGHEST + 4.
  return stock != wxID_NONE ? stock : FIRST_ID + static_cast<int>(id);
}

std::optional<CommandId> command_from_wx_id(int wx_id) {
  // Rows without a stock id are passed over, because stock_id gives wxID_NONE for them and an
  // incoming wxID_NONE would match the first.
  for (const CommandInfo& info : command_table())
    if (info.standard != StandardCommand::none && stock_id(info.standard) == wx_id) return info.id;
  const int index = wx_id - FIRST_ID;
  if (index < 0 || index >= COMMAND_COUNT) return std::nullopt;
  const auto id = static_cast<CommandId>(index);
  // A command with a stock id is known by that id alone; its unused number in the own range is
  // refused.
  if (command_info(id).standard != StandardCommand::none) return std::nullopt;
  return id;
}

}  // namespace ferrow::ui
