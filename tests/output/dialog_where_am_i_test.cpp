/*
 * Checks the text spoken for a dialog's focused control. A label wins over the control's name once
 * its ampersands are gone; "&&" leaves nothing, so the name "comboBox" is spoken instead.
 */
#include "output/dialog_where_am_i.hpp"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

TEST(DialogWhereAmI, ControlNamesAndTheSpokenText) {
  struct Case {
    std::string name, label, spoken;
  } cases[] = {
      {"Find text", "", "Find text"},
      {"text", "&Find text", "Find text"},
      {"button", "&OK", "OK"},
      {"listBox", "", "listBox"},
      {"", "", ""},
      {"comboBox", "&&", "comboBox"},
  };
  for (const auto& c : cases) EXPECT_EQ(spoken_control_name(c.name, c.label), c.spoken) << c.name;
  EXPECT_EQ(dialog_where_am_i_text("Find", "Find text"), "Find dialog, Find text");
  EXPECT_EQ(dialog_where_am_i_text("Find", ""), "Find dialog");
}

}  // namespace
}  // namespace ferrow
