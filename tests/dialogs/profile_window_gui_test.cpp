// The profile window under Xvfb: its buttons act while it stays open, and an answer shown later
// changes the text and the buttons in place, the focus kept on the pressed one.

#include <gtest/gtest.h>

#include <wx/app.h>

#include "support/wx_test.hpp"
#include "ui/dialogs/profile_dialogs.hpp"

namespace ferrow {
namespace {

struct QuietFeedback : Feedback {
  void speak(const std::string&) override {}
};

ProfileViewForm form_of(const std::string& text, std::vector<ProfileButton> buttons,
                        ProfileAction focus = ProfileAction::close) {
  return ProfileViewForm{text, std::move(buttons), focus};
}

class ProfileWindowTest : public testing::WxTest<> {};

TEST_F(ProfileWindowTest, ButtonsActWhileOpenAndAnswersAreShownInPlace) {
  QuietFeedback feedback;
  std::vector<ProfileAction> pressed;
  ProfileViewRequest request;
  request.form =
      form_of("Amy\r\nRelationship: you do not follow them", {{ProfileAction::follow, "&Follow"},
                                                              {ProfileAction::mute, "&Mute"},
                                                              {ProfileAction::block, "&Block"}});
  request.on_action = [&](ProfileAction action, ProfileWindow&) { pressed.push_back(action); };
  ui::ProfileDialog dialog(nullptr, feedback, request);
  const std::vector<wxButton*> before = dialog.action_buttons();
  ASSERT_EQ(before.size(), 3u);

  const auto press = [](wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
  };
  int step = 0;
  testing::StepDriver driver(step, std::chrono::seconds(20), [&] { dialog.EndModal(wxID_CANCEL); });
  driver.start([&] {
    if (step == 0) {
      // Once shown, the user moves to Follow.
      if (!dialog.IsShownOnScreen()) return;
      step = 1;
    } else if (step == 1) {
      // Asked again until it holds: under load the window may take the focus late.
      if (wxWindow::FindFocus() != before[0]) return before[0]->SetFocus();
      press(before[0]);
      EXPECT_TRUE(dialog.IsModal()) << "a button closed the window";
      // The server's answer comes later.
      dialog.show_form(form_of("Amy\r\nRelationship: you follow them",
                               {{ProfileAction::unfollow, "&Unfollow"},
                                {ProfileAction::mute, "&Mute"},
                                {ProfileAction::block, "&Block"}},
                               ProfileAction::unfollow));
      EXPECT_EQ(dialog.action_buttons(), before) << "the buttons are the same controls";
      EXPECT_EQ(before[0]->GetLabel(), "&Unfollow");
      EXPECT_EQ(dialog.text_field()->GetValue(), "Amy\r\nRelationship: you follow them");
      EXPECT_EQ(wxWindow::FindFocus(), before[0]);
      press(before[0]);
      // A form without buttons hides them; Close stays.
      dialog.show_form(form_of("Amy", {}));
      EXPECT_TRUE(dialog.action_buttons().empty());
      driver.stop();
      dialog.EndModal(wxID_CANCEL);
    }
  });
  dialog.ShowModal();
  EXPECT_EQ(pressed, (std::vector<ProfileAction>{ProfileAction::follow, ProfileAction::unfollow}));
}

}  // namespace
}  // namespace ferrow
