// OK in a text prompt whose command handed it a check, with nothing usable typed: the dialog
// stays open and says what is missing; with something to open, OK closes it. A prompt without a
// check, and the user choice prompt with a handle, take what they get. The command palette says
// when its query matches nothing.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "app/commands.hpp"
#include "base/answers.hpp"
#include "support/fake_feedback.hpp"
#include "support/wx_test.hpp"
#include "ui/command_palette_dialog.hpp"
#include "ui/compose/action_dialogs.hpp"
#include "ui/search_dialog.hpp"
#include "ui/single_field_dialog.hpp"

namespace ferrow {
namespace {

class EmptyPromptTest : public testing::WxTest<> {
 protected:
  // Types `text`, presses OK (as Enter does, through the default button), and cancels when the
  // dialog is still open afterwards; the code ShowModal gave.
  template <typename Field>
  int press_ok(wxDialog& dialog, Field* field, const char* text) {
    field->SetValue(wxString::FromUTF8(text));
    dialog.CallAfter([&dialog] {
      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
      ok.SetEventObject(dialog.FindWindow(wxID_OK));
      dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
      dialog.CallAfter([&dialog] {
        if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
      });
    });
    return dialog.ShowModal();
  }
  testing::FakeFeedback feedback;
};

TEST_F(EmptyPromptTest, OkWithNothingToOpenKeepsTheDialogAndSaysWhatIsMissing) {
  enum Dialog { single_field, search, user_choice };
  struct Case {
    Dialog dialog;
    bool checked;  // the command handed a check refusing blank text
    const char* typed;
    const char* said;  // nullptr: OK closes the dialog
  };
  const char* const missing = "Type something.";
  const Case cases[] = {
      {single_field, true, " \t ", missing},
      {single_field, true, " @@ ", missing},  // checked as the dialog gives it, without "@"
      {single_field, true, "m.example", nullptr},
      {single_field, false, "", nullptr},
      {search, true, " \t ", missing},
      {search, true, "#", nullptr},
      {search, false, "", nullptr},
      {user_choice, false, " @ ", NO_USERNAME_TYPED_MESSAGE},
      {user_choice, false, "Author: ", NO_USERNAME_TYPED_MESSAGE},
      {user_choice, false, "Author: ann", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialog) + (c.checked ? " checked [" : " [") + c.typed + "]");
    feedback.spoken.clear();
    const FieldCheck check = c.checked ? refuse_blank(missing) : FieldCheck();
    int code = 0;
    if (c.dialog == user_choice) {
      ui::UserChoiceDialog dialog(nullptr, feedback, "User Timeline", {"Author: zoe"});
      code = press_ok(dialog, testing::find_named<wxComboBox>(dialog, "Username"), c.typed);
    } else if (c.dialog == search) {
      ui::SearchDialog dialog(nullptr, feedback, check);
      code = press_ok(dialog, testing::find_named<wxTextCtrl>(dialog, "Search text"), c.typed);
    } else {
      ui::SingleFieldDialog dialog(nullptr, feedback, "Instance Timeline", "Instance", {}, check);
      code = press_ok(dialog, testing::find_named<wxTextCtrl>(dialog, "Instance"), c.typed);
    }
    if (c.said) {
      EXPECT_EQ(code, wxID_CANCEL) << "OK closed the dialog";
      EXPECT_EQ(feedback.spoken, std::vector<std::string>{c.said});
    } else {
      EXPECT_EQ(code, wxID_OK);
      EXPECT_TRUE(feedback.spoken.empty());
    }
  }
}

// Enter in the command palette with a query that matches nothing keeps it open and says so.
TEST_F(EmptyPromptTest, PaletteEnterWithNoMatchSaysSo) {
  ui::CommandPaletteDialog palette(nullptr, command_palette_commands(), feedback);
  for (const char* query : {"no such command", "stream"}) {
    SCOPED_TRACE(query);
    feedback.spoken.clear();
    const int code = press_ok(palette, palette.query_field(), query);
    const bool matches = std::string(query) == "stream";
    EXPECT_EQ(code, matches ? wxID_OK : wxID_CANCEL);
    EXPECT_EQ(feedback.spoken, matches ? std::vector<std::string>{}
                                       : std::vector<std::string>{"No matching commands."});
  }
}

}  // namespace
}  // namespace ferrow
