// OK in the hashtag, instance, search and user choice prompts with nothing usable typed: the
// dialog stays open and says what is missing; with something to open, OK closes it. Other
// one-field dialogs take what they get.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "base/answers.hpp"
#include "support/fake_feedback.hpp"
#include "support/wx_test.hpp"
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
  struct Case {
    // "Search" is the search dialog, a "Username" field the user choice dialog, the rest
    // one-field dialogs.
    const char* title;
    const char* label;
    const char* typed;
    const char* said;  // nullptr: OK closes the dialog
  };
  const Case cases[] = {
      {"Open Hashtag Timeline", "Hashtag", "   ", NO_HASHTAG_TYPED_MESSAGE},
      {"Open Hashtag Timeline", "Hashtag", " ## ", NO_HASHTAG_TYPED_MESSAGE},
      {"Open Hashtag Timeline", "Hashtag", "@#", NO_HASHTAG_TYPED_MESSAGE},
      {"Open Hashtag Timeline", "Hashtag", "#rust", nullptr},
      {"Instance Timeline", "Instance", "", NO_INSTANCE_TYPED_MESSAGE},
      {"Instance Timeline", "Instance", "m.example", nullptr},
      {"Search", "Search text", " \t ", NO_SEARCH_TEXT_MESSAGE},
      {"Search", "Search text", "#", nullptr},
      {"User Timeline", "Username", " @ ", NO_USERNAME_TYPED_MESSAGE},
      {"User Timeline", "Username", "Author: ", NO_USERNAME_TYPED_MESSAGE},
      {"User Timeline", "Username", "Author: ann", nullptr},
      {"Find", "Find text", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " [" + c.typed + "]");
    feedback.spoken.clear();
    int code = 0;
    if (std::string(c.label) == "Username") {
      ui::UserChoiceDialog dialog(nullptr, feedback, c.title, {"Author: zoe"});
      code = press_ok(dialog, testing::find_named<wxComboBox>(dialog, c.label), c.typed);
    } else if (std::string(c.title) == "Search") {
      ui::SearchDialog dialog(nullptr, feedback);
      code = press_ok(dialog, testing::find_named<wxTextCtrl>(dialog, c.label), c.typed);
    } else {
      ui::SingleFieldDialog dialog(nullptr, feedback, c.title, c.label);
      code = press_ok(dialog, testing::find_named<wxTextCtrl>(dialog, c.label), c.typed);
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

}  // namespace
}  // namespace ferrow
