// The Direct Message dialog under Xvfb: the recipient from an entry, the live title, where am
// I, and Enter in Username as OK.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/textctrl.h>

#include "support/fake_feedback.hpp"
#include "support/wx_test.hpp"
#include "ui/compose/direct_message_dialog.hpp"

namespace ferrow {
namespace {

class DirectMessageDialogTest : public testing::WxTest<> {
 protected:
  static wxTextCtrl* field(wxWindow& dialog, const char* name) {
    return testing::find_named<wxTextCtrl>(dialog, name);
  }
  testing::FakeFeedback feedback;
};

TEST_F(DirectMessageDialogTest, RecipientTitleWhereAmIAndEnter) {
  DirectMessageRequest request;
  // The entry carries a label in front of the handle; the dialog has to strip "Author: " before it
  // fills the field.
  request.username = "Author: bob@home.social";
  request.character_limit = 300;
  ui::DirectMessageDialog dialog(nullptr, feedback, request);
  wxTextCtrl* username = field(dialog, "Username");
  wxTextCtrl* message = field(dialog, "Message");
  // A missing field is a null pointer, so the test has to stop here before using either.
  ASSERT_TRUE(username && message);
  EXPECT_EQ(username->GetValue(), "bob@home.social");
  EXPECT_EQ(message->GetToolTipText(), "Message");
  EXPECT_EQ(dialog.GetTitle(), "Direct Message to @bob@home.social - 0 of 300 characters");

  // The typed @ must not be doubled in the title.
  username->SetValue("@anna");
  EXPECT_EQ(dialog.GetTitle(), "Direct Message to @anna - 0 of 300 characters");
  username->SetValue("");
  // Two spaces, h, é and one space: é is two bytes in UTF-8 but one character, so the title counts
  // 5. The count includes the outer spaces that get_message() trims.
  message->SetValue(wxString::FromUTF8("  h\xc3\xa9 "));
  EXPECT_EQ(dialog.GetTitle(), "Direct Message with no recipient - 5 of 300 characters");
  EXPECT_EQ(dialog.get_message(), "h\xc3\xa9");

  dialog.set_username("@anna");
  message->SetFocus();
  dialog.on_where_am_i();
  ASSERT_EQ(feedback.spoken.size(), 1u);
  EXPECT_EQ(feedback.spoken[0],
            "Direct Message dialog, Message, to @anna, 5 characters typed, 295 remaining");

  // ShowModal() blocks, so Enter is queued first and handled by the dialog's own event loop. If
  // Enter did not act as OK, ShowModal() would not return.
  dialog.CallAfter([&] {
    wxCommandEvent enter(wxEVT_TEXT_ENTER, username->GetId());
    enter.SetEventObject(username);
    username->GetEventHandler()->ProcessEvent(enter);
  });
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(dialog.get_username(), "anna");
}

}  // namespace
}  // namespace ferrow
