// The accelerator keys against the toolkit's own reading of each shortcut text, so a key that
// differs from what its menu label says shows.

#include <gtest/gtest.h>

#include <wx/accel.h>

#include "ui/command_ids.hpp"

namespace ferrow {
namespace {

TEST(CommandKeys, EachAcceleratorHasTheKeyItsShortcutTextNames) {
  const std::vector<Accelerator>& keys = accelerator_table();
  const std::vector<wxAcceleratorEntry> entries = ui::accelerator_entries();
  ASSERT_EQ(entries.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string text = command_info(keys[i].id).shortcut;
    SCOPED_TRACE(text);
    // The toolkit knows no "Semicolon"; the key itself reads the same to it.
    if (const auto at = text.find("Semicolon"); at != std::string::npos) text.replace(at, 9, ";");
    wxAcceleratorEntry expected;
    ASSERT_TRUE(expected.FromString(wxString::FromUTF8(text)));
    EXPECT_EQ(entries[i].GetFlags(), expected.GetFlags());
    EXPECT_EQ(entries[i].GetKeyCode(), expected.GetKeyCode());
    EXPECT_EQ(entries[i].GetCommand(), ui::wx_command_id(keys[i].id));
  }
}

}  // namespace
}  // namespace ferrow
