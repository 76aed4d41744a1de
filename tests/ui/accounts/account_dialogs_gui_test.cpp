// The account dialogs as real wx windows: which fields a type shows, what the getters give.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "support/wx_test.hpp"
#include "ui/accounts/account_dialogs.hpp"
#include "ui/dialog_helpers.hpp"

namespace ferrow {
namespace {

// Discards what the dialogs speak, so the tests here check controls and getters and nothing about
// announcements.
struct SilentFeedback : Feedback {
  void speak(const std::string&) override {}
};

// Searches direct children only and compares the label with its mnemonic, so "&Delete" finds the
// button and "Delete" does not. Returns null when no child matches.
wxButton* button_labelled(wxWindow* dialog, const wxString& label) {
  for (wxWindow* child : dialog->GetChildren())
    if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == label)
      return button;
  return nullptr;
}

class AccountDialogsTest : public testing::WxTest<> {
 protected:
  SilentFeedback feedback_;
};

TEST_F(AccountDialogsTest, AddAccountShowsTheFieldsOfTheChosenType) {
  AddAccountForm form;
  form.account_type = "bluesky";
  // The padding here and in the handle is deliberate: the handle comes back trimmed, while the
  // instance keeps its spaces.
  form.instance = " social.example/ ";
  form.bluesky_handle = " bob.bsky.social ";
  ui::AddAccountDialog dialog(nullptr, feedback_, form);
  EXPECT_EQ(dialog.GetTitle(), "Add Account");
  auto* type = testing::find_named<wxChoice>(dialog, "Account type");
  auto* instance = testing::find_named<wxTextCtrl>(dialog, "Mastodon instance");
  auto* handle = testing::find_named<wxTextCtrl>(dialog, "Bluesky handle");
  auto* password = testing::find_named<wxTextCtrl>(dialog, "Bluesky app password");
  ASSERT_TRUE(type && instance && handle && password);
  EXPECT_EQ(instance->GetToolTipText(), "Mastodon instance");
  EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(dialog.get_account_type(), "bluesky");
  // IsShown reads the control's own flag, not whether it is on screen, so the dialog need not be
  // shown for these checks.
  EXPECT_FALSE(instance->IsShown());
  EXPECT_TRUE(handle->IsShown() && password->IsShown());

  password->SetValue("  abcd-efgh  ");
  AddAccountAnswer answer = dialog.get_answer();
  EXPECT_EQ(answer.bluesky_handle, "bob.bsky.social");
  EXPECT_EQ(answer.bluesky_password, "abcd-efgh");

  // SetSelection sends no event, so the dialog would not learn of the change. The hand-made
  // wxEVT_CHOICE below stands for the user's pick and makes it swap the fields.
  type->SetSelection(0);
  wxCommandEvent changed(wxEVT_CHOICE, type->GetId());
  changed.SetEventObject(type);
  type->GetEventHandler()->ProcessEvent(changed);
  EXPECT_TRUE(instance->IsShown());
  EXPECT_FALSE(handle->IsShown() || password->IsShown());
  answer = dialog.get_answer();
  EXPECT_EQ(answer.account_type, "mastodon");
  EXPECT_EQ(answer.instance, " social.example/ ");  // as typed: the flow normalises it
  EXPECT_EQ(answer.bluesky_password, "");           // a hidden field sends nothing
}

TEST_F(AccountDialogsTest, CodeAndManageDialogs) {
  int opened = 0;
  ui::CodeDialog code(
      nullptr, feedback_, [&] { ++opened; }, false);
  EXPECT_EQ(code.GetTitle(), "Mastodon Authorization Code");
  // The text says to paste, or that the code comes back by itself when the browser returns
  // to the program.
  auto says = [](wxWindow* dialog, const wxString& words) {
    for (wxWindow* child : dialog->GetChildren())
      if (auto* text = dynamic_cast<wxStaticText*>(child)) {
        wxString label = text->GetLabelText();
        label.Replace("\n", " ");  // wrapped to the dialog's width
        if (label.Find(words) != wxNOT_FOUND) return true;
      }
    return false;
  };
  EXPECT_TRUE(says(&code, "paste the authorization code here"));
  EXPECT_FALSE(says(&code, "by itself"));
  // The last argument picks the wording: false above gives only the request to paste, true adds
  // that the code arrives by itself. The empty callback is enough because this dialog's button is
  // never pressed.
  ui::CodeDialog arriving(nullptr, feedback_, {}, true);
  EXPECT_TRUE(says(&arriving, "arrives here by itself"));
  EXPECT_TRUE(says(&arriving, "You can also paste it"));
  auto* field = testing::find_named<wxTextCtrl>(code, "Authorization code");
  ASSERT_NE(field, nullptr);
  // Spaces on both sides and a line break at the end, as a paste can bring, must all be gone from
  // get_code.
  field->SetValue("  abc123 \n");
  EXPECT_EQ(code.get_code(), "abc123");
  wxButton* again = button_labelled(&code, "&Open authorization page again");
  ASSERT_NE(again, nullptr);
  // ProcessEvent runs the handler before it returns, so the counter can be checked at once without
  // an event loop.
  wxCommandEvent click(wxEVT_BUTTON, again->GetId());
  click.SetEventObject(again);
  again->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(opened, 1);

  ui::ManageAccountsDialog manage(nullptr, feedback_,
                                  {"alice on social.example", "bob on Bluesky"});
  EXPECT_EQ(manage.GetTitle(), "Manage Accounts");
  EXPECT_EQ(manage.GetSize(), wxSize(520, 360));
  auto* list = testing::find_named<wxListBox>(manage, "Accounts");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(manage.selected_index(), 0);
  for (const char* label : {"&Add Account", "&Delete", "&Close"})
    EXPECT_NE(button_labelled(&manage, label), nullptr) << label;
  EXPECT_EQ(ui::ManageAccountsDialog::action_of(button_labelled(&manage, "&Delete")->GetId()),
            ManageAccountsAction::remove);
  EXPECT_EQ(ui::ManageAccountsDialog::action_of(button_labelled(&manage, "&Add Account")->GetId()),
            ManageAccountsAction::add);
  // Cancel has no button among the labels checked above, yet its id must still map to close.
  EXPECT_EQ(ui::ManageAccountsDialog::action_of(wxID_CANCEL), ManageAccountsAction::close);
  EXPECT_EQ(manage.GetEscapeId(), wxID_CLOSE);

  // With no accounts there is no row to preselect, so the index is -1 instead of the 0 seen above.
  ui::ManageAccountsDialog empty(nullptr, feedback_, {});
  EXPECT_EQ(empty.selected_index(), -1);
}

// The user starts typing the code as soon as the field is announced, before the focus is given
// again 100 ms after the show (later on a busy event loop): what they typed stays, and a
// control they moved to with a key keeps the focus.
TEST_F(AccountDialogsTest, CodeFieldKeepsWhatTheUserDidBeforeTheFocusRepeats) {
  // Waits three times the repeat delay, 300 ms for a delay of 100, because the timer may fire
  // late. Yield lets the timer's event be handled, which sleeping alone would not, and the short
  // sleep keeps the loop from spinning.
  const auto run_past_the_repeat = [] {
    const wxLongLong until = wxGetLocalTimeMillis() + 3 * ui::FOCUS_REPEAT_MS;
    while (wxGetLocalTimeMillis() < until) {
      wxTheApp->Yield(true);
      wxMilliSleep(5);
    }
  };
  // Show, unlike ShowModal, returns at once, so the test can act before the repeat. The dialog is
  // on the heap and the caller must end it with Destroy.
  const auto shown = [this] {
    auto* dialog = new ui::CodeDialog(nullptr, feedback_, {}, false);
    dialog->Show();
    wxTheApp->ProcessPendingEvents();  // the focus posted by the show
    return dialog;
  };

  ui::CodeDialog* dialog = shown();
  auto* field = testing::find_named<wxTextCtrl>(*dialog, "Authorization code");
  ASSERT_NE(field, nullptr);
  // Had the repeat selected the field's text, the next WriteText would replace "s" and leave
  // "tub". The result "stub" shows that neither the text nor the insertion point was disturbed.
  field->WriteText("s");  // typing inserts, replacing a selection
  run_past_the_repeat();
  field->WriteText("tub");
  EXPECT_EQ(field->GetValue().utf8_string(), "stub");
  dialog->Destroy();

  dialog = shown();
  wxButton* again = button_labelled(dialog, "&Open authorization page again");
  ASSERT_NE(again, nullptr);
  // Tells the dialog that a key was used. The test then sets the focus itself, so it does not
  // depend on this made-up event to move it.
  wxKeyEvent tab(wxEVT_CHAR_HOOK);
  tab.m_keyCode = WXK_TAB;
  tab.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(tab);
  again->SetFocus();  // where Tab led
  run_past_the_repeat();
  // A repeat that ignored the key would have put the focus back in the code field by now.
  EXPECT_EQ(wxWindow::FindFocus(), again);
  dialog->Destroy();
  wxTheApp->ProcessPendingEvents();
}

}  // namespace
}  // namespace ferrow
