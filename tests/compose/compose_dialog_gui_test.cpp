// The compose dialog under Xvfb: its controls in tab order with their names and states, the live
// count in the title, the length sound, Poll hiding the media fields, and a dialog shown again
// with every field the user had written.

#include <gtest/gtest.h>

#include <chrono>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "support/fake_feedback.hpp"
#include "support/temp_dir.hpp"
#include "support/wx_test.hpp"
#include "ui/compose/compose_dialog.hpp"
#include "ui/compose/writing_window.hpp"

namespace ferrow {
namespace {

using testing::find_named;

// Tests build their dialogs from request(), whose callbacks write into the members below. Those
// callbacks hold this, so a dialog must not outlive its fixture.
class ComposeDialogTest : public testing::WxTest<testing::DataRootTest> {
 protected:
  // The limit of 10 is small so that a few typed characters cross it. The initial "@bob " already
  // uses 5 of them, which is where the counts in the titles below start.
  ComposeRequest request() {
    ComposeRequest r;
    r.title = "New Post";
    r.label = "Post text";
    r.character_limit = 10;
    r.initial.text = "@bob ";
    r.shape.show_visibility = true;
    r.play_sound = [this](const std::string& event) { sounds.push_back(event); };
    r.on_change = [this](const ComposeFields&) { ++changes; };
    return r;
  }
  // SetValue changes a wx check box without sending an event, so the click's event is built by
  // hand. ProcessEvent runs the dialog's handler before it returns, so the effects can be checked
  // on the next line.
  void toggle(wxCheckBox* box) {
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(box->GetValue());
    box->GetEventHandler()->ProcessEvent(event);
  }

  testing::FakeFeedback feedback;
  std::vector<std::string> sounds;
  // Counted rather than stored, as the tests need to know only that the dialog reported a change.
  int changes = 0;
};

TEST_F(ComposeDialogTest, ControlsInTabOrderWithNamesAndStates) {
  ui::ComposeDialog dialog(nullptr, feedback, request());
  std::vector<std::string> names;
  // Static labels are skipped because they take no focus. The remaining children come in creation
  // order, which wx uses as the tab order, so moving a control in the dialog's constructor breaks
  // this list. Push buttons keep the default wx name "button" and are told apart by label instead.
  for (wxWindow* child : dialog.GetChildren())
    if (!dynamic_cast<wxStaticText*>(child)) names.push_back(child->GetName().utf8_string());
  EXPECT_EQ(names, (std::vector<std::string>{"Post text",
                                             "Post visibility",
                                             "Content warning",
                                             "Warning text",
                                             "Thread Mode",
                                             "Schedule post",
                                             "Schedule date",
                                             "Schedule hour",
                                             "Schedule minute",
                                             "AM or PM",
                                             "Poll",
                                             "Option text",
                                             "button",
                                             "button",
                                             "Poll options",
                                             "Poll duration",
                                             "Allow multiple selections",
                                             "Hide vote counts until poll closes",
                                             "Media file",
                                             "button",
                                             "Alternative text",
                                             "button",
                                             "button",
                                             "button"}));
  EXPECT_EQ(dialog.GetTitle(), "New Post - 5 of 10 characters");
  EXPECT_EQ(dialog.GetClientSize(), wxSize(980, 640));
  EXPECT_EQ(find_named<wxTextCtrl>(dialog, "Post text")->GetToolTipText(), "Post text");
  // These depend on a check box that starts unticked, so they must be disabled while still having
  // their place in the tab order.
  for (const char* disabled : {"Warning text", "Schedule date", "AM or PM", "Option text",
                               "Poll options", "Poll duration", "Allow multiple selections"})
    EXPECT_FALSE(find_named<wxWindow>(dialog, disabled)->IsEnabled()) << disabled;
  // The drop-downs hold defaults from the start: the schedule time is filled in although Schedule
  // post is unticked. The hour depends on the clock, so it is only checked for being there.
  const ComposeFields fields = dialog.fields();
  EXPECT_EQ(fields.visibility, "Public");
  EXPECT_EQ(fields.poll_duration, "1 day");
  EXPECT_FALSE(fields.schedule_hour.empty());
  EXPECT_FALSE(fields.schedule_ampm.empty());

  toggle(find_named<wxCheckBox>(dialog, "Content warning"));
  EXPECT_TRUE(find_named<wxWindow>(dialog, "Warning text")->IsEnabled());
  toggle(find_named<wxCheckBox>(dialog, "Poll"));
  EXPECT_TRUE(find_named<wxWindow>(dialog, "Option text")->IsEnabled());
  // Ticking Poll hides the media field, while the alternative text is checked for being disabled;
  // unticking it must bring the media field back.
  EXPECT_FALSE(find_named<wxWindow>(dialog, "Media file")->IsShown());
  EXPECT_FALSE(find_named<wxWindow>(dialog, "Alternative text")->IsEnabled());
  toggle(find_named<wxCheckBox>(dialog, "Poll"));
  EXPECT_TRUE(find_named<wxWindow>(dialog, "Media file")->IsShown());
  // Three toggles must give at least three reports; the lower bound leaves room for a toggle that
  // changes further fields and reports more than once.
  EXPECT_GE(changes, 3);
}

// Add Option with the field blank and Remove Option with no option chosen say why nothing
// changed; with an option typed and chosen they act without a word.
TEST_F(ComposeDialogTest, PollOptionButtonsThatCannotActSaySo) {
  ui::ComposeDialog dialog(nullptr, feedback, request());
  toggle(find_named<wxCheckBox>(dialog, "Poll"));
  // Finds the button by its label, since the buttons share one name, and runs its handler at once.
  // A label that matches nothing fails the test, so a renamed button cannot pass unnoticed.
  const auto press = [&](const char* label) {
    for (wxWindow* child : dialog.GetChildren())
      if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == label) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        return;
      }
    ADD_FAILURE() << "no button " << label;
  };
  auto* option = find_named<wxTextCtrl>(dialog, "Option text");
  // Two spaces, not an empty string: an option of nothing but blanks must count as blank.
  option->SetValue("  ");
  // Drops whatever ticking Poll may have said, so the list below holds just the answers to the two
  // presses.
  feedback.spoken.clear();
  press("Add Option");
  press("Remove Option");
  EXPECT_EQ(feedback.spoken,
            (std::vector<std::string>{"Type an option to add.", "No option is selected."}));
  option->SetValue("yes");
  press("Add Option");
  EXPECT_EQ(find_named<wxListBox>(dialog, "Poll options")->GetCount(), 1u);
  // The test selects nothing in the list here, so this removal works only if adding an option
  // leaves it selected.
  press("Remove Option");
  EXPECT_EQ(find_named<wxListBox>(dialog, "Poll options")->GetCount(), 0u);
  // Still the two refusals from before: the successful add and remove spoke nothing.
  EXPECT_EQ(feedback.spoken.size(), 2u);
}

TEST_F(ComposeDialogTest, TitleCountsAndTheLengthSoundPlaysOncePerOverrun) {
  ui::ComposeDialog dialog(nullptr, feedback, request());
  auto* text = find_named<wxTextCtrl>(dialog, "Post text");
  // Six bytes of accented letter, line break and emoji part count as three characters, taking the
  // title from 5 to 8. Counting bytes would give 12.
  text->AppendText(wxString::FromUTF8("\xc3\xa9\n\xf0\x9f\x98\x80"));  // é, line break, emoji
  EXPECT_EQ(dialog.GetTitle(), "New Post - 8 of 10 characters");
  // 8 + 3 = 11 crosses the limit of 10 and plays the sound; the "d" makes 12, still in the same
  // overrun, so it stays silent.
  text->AppendText("abc");
  text->AppendText("d");
  EXPECT_EQ(dialog.GetTitle(), "New Post - 12 of 10 characters");
  // Back to 5 characters, which ends the overrun. The six digits then make 11 and start a second
  // one, hence two sounds in all.
  text->SetValue("short");
  text->AppendText("123456");
  EXPECT_EQ(sounds, (std::vector<std::string>{"max_length", "max_length"}));
  dialog.on_where_am_i();
  ASSERT_EQ(feedback.spoken.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks that the spoken text begins
  // with the title.
  EXPECT_EQ(feedback.spoken[0].rfind("New Post", 0), 0u);
  EXPECT_NE(feedback.spoken[0].find("11 characters typed, 1 over the limit"), std::string::npos);
}

TEST_F(ComposeDialogTest, ShownAgainWithEveryFieldAsWritten) {
  ComposeRequest r = request();
  // With restore set, the initial fields must be taken exactly as given, including those of
  // controls that are disabled or hidden.
  r.restore = true;
  r.initial.text = "kept\ntext";
  r.initial.visibility = "Direct";
  r.initial.content_warning = true;
  r.initial.warning_text = "cw";
  r.initial.poll = true;
  r.initial.poll_options = {"yes", "no"};
  r.initial.option_text = "maybe";
  r.initial.poll_duration = "3 days";
  r.initial.poll_hide_totals = true;
  // Poll is on, so the media field is hidden when the dialog opens; its path must survive all the
  // same, or unticking Poll would lose what the user had chosen.
  r.initial.media_path = "/hidden/while/poll.png";
  r.initial.alt_text = "alt";
  // The date label depends on today and on the regional style, so it is taken from the functions
  // that produce the choices; a fixed label would not be in the list. Just the date is copied. The
  // time is set to 7:35 PM so that it differs from a default by more than chance.
  ComposeFields today;
  set_default_schedule(today, system_clock_now().local,
                       schedule_date_choices(system_clock_now().local, regional_date_style()));
  r.initial.schedule_date = today.schedule_date;
  r.initial.schedule_hour = "7";
  r.initial.schedule_minute = "35";
  r.initial.schedule_ampm = "PM";
  ui::ComposeDialog dialog(nullptr, feedback, r);
  // Compares the whole structure, so a field that the dialog fails to fill or read back shows up
  // here.
  EXPECT_EQ(dialog.fields(), r.initial);
  EXPECT_FALSE(find_named<wxWindow>(dialog, "Media file")->IsShown());
}

// Auto-complete does not wait for the server: a second Alt+A while it searches is answered, the
// answer is said when it comes, and an answer after the dialog closed reaches nothing.
TEST_F(ComposeDialogTest, AutoCompleteAnswersWhenTheSearchComes) {
  ComposeRequest r = request();
  r.initial.text = "hi @am";
  // Keeps the callbacks instead of calling them, which lets the test choose when each answer
  // arrives, even after the dialog is gone.
  std::vector<std::function<void(AccountMatches)>> searches;
  r.autocomplete = [&](const std::string& query, std::function<void(AccountMatches)> done) {
    EXPECT_EQ(query, "am");
    searches.push_back(std::move(done));
  };
  // Declared outside the block so that it outlives the dialog and can still be read after the late
  // answer.
  std::vector<std::string> messages;
  {
    ui::ComposeDialog dialog(nullptr, feedback, r);
    dialog.set_message_box([&](const std::string& message, bool error) {
      messages.push_back((error ? "error: " : "info: ") + message);
    });
    // The name is looked for before the cursor, so the cursor must stand after "@am".
    find_named<wxTextCtrl>(dialog, "Post text")->SetInsertionPointEnd();
    dialog.on_autocomplete();
    // The first search is unanswered, so this call gives the waiting message and starts no second
    // search; the count stays at 1.
    dialog.on_autocomplete();
    ASSERT_EQ(searches.size(), 1u);
    // No accounts and an error text: the failure is reported to the user and the pending state is
    // cleared.
    searches[0]({{}, "HTTP Error 503"});
    dialog.on_autocomplete();  // the search that failed no longer holds the key
    ASSERT_EQ(searches.size(), 2u);
  }
  // The dialog was destroyed at the end of the block. This answer carries a match, yet it must
  // neither touch the dead dialog nor add a third message.
  searches[1]({{Json{{"acct", "amy"}}}, ""});
  EXPECT_EQ(messages,
            (std::vector<std::string>{"info: " + std::string(ui::ACCOUNT_SEARCH_WAITING_MESSAGE),
                                      "error: Could not search for accounts. HTTP Error 503"}));
}

// Shown modally and driven by keys: the screen reader's view of every control, Shift+Enter for a
// line break, Alt+A, Enter in a single-line field refused by the checks, Enter to send.
TEST_F(ComposeDialogTest, KeysAndTheScreenReadersView) {
  ComposeRequest r = request();
  r.character_limit = 500;
  r.initial.text.clear();
  bool searched = false;
  r.autocomplete = [&](const std::string&, const std::function<void(AccountMatches)>& done) {
    searched = true;
    done({});
  };
  ui::ComposeDialog dialog(nullptr, feedback, r);
  auto* text = find_named<wxTextCtrl>(dialog, "Post text");
  auto* poll = find_named<wxCheckBox>(dialog, "Poll");
  std::vector<std::string> messages;
  dialog.set_message_box([&](const std::string& message, bool error) {
    messages.push_back((error ? "error: " : "info: ") + message);
  });
  wxUIActionSimulator keys;
  // Simulated keys take effect only when the event loop handles them, so no step checks its own
  // keys. Each one returns, and the next waits for the visible result before it sends more.
  int step = 0;
  testing::AtspiScript python;
  // Its last argument closes the dialog with wxID_CANCEL, which the check for wxID_OK at the end
  // would catch.
  testing::StepDriver driver(step, std::chrono::seconds(40), [&] { dialog.EndModal(wxID_CANCEL); });
  driver.start([&] {
    switch (step) {
      case 0:
        // Keys go to whichever window has the focus, so nothing starts until the post text has it.
        if (wxWindow::FindFocus() != text) return;
        python.start("gui/compose_atspi.py");
        step = 1;
        return;
      case 1:
        // The script must finish before any typing, so that it inspects the dialog in its opening
        // state.
        if (!python.done) return;
        keys.Text("hi");
        keys.Char(WXK_RETURN, wxMOD_SHIFT);
        keys.Text("there @");
        step = 2;
        return;
      case 2:
        if (text->GetValue() != "hi\nthere @") return;
        // The text ends in a bare "@" with no name after it, so Alt+A must answer with a message
        // and never call the search.
        keys.Char('A', wxMOD_ALT);
        step = 3;
        return;
      case 3:
        if (messages.empty()) return;
        // Two backspaces remove the "@" and the space before it, leaving the text that is finally
        // sent.
        keys.Char(WXK_BACK);
        keys.Char(WXK_BACK);
        step = 4;
        return;
      case 4:
        if (text->GetValue() != "hi\nthere") return;
        // Nothing here moves the focus, yet the next step waits for Option text to have it:
        // ticking Poll must put it there.
        toggle(poll);
        step = 5;
        return;
      case 5:
        // Enter in a single-line field is OK, with its checks.
        if (wxWindow::FindFocus() != find_named<wxTextCtrl>(dialog, "Option text")) return;
        // No options have been entered, so the checks refuse with an error and the dialog stays
        // open.
        keys.Char(WXK_RETURN);
        step = 6;
        return;
      case 6:
        if (messages.size() < 2) return;
        // Unticking Poll removes the reason for the refusal, so the next Enter can succeed. The
        // focus is set by hand because Enter must now be tried in the post text.
        toggle(poll);
        text->SetFocus();
        step = 7;
        return;
      case 7:
        if (wxWindow::FindFocus() != text) return;
        keys.Char(WXK_RETURN);
        step = 8;
        // The Enter is only queued at this point. The driver stops first and the dialog then
        // closes by itself with wxID_OK.
        driver.stop();
        return;
    }
  });
  const int answer = dialog.ShowModal();
  EXPECT_EQ(step, 8);
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "info: Type part of a username beginning with @ before using auto-complete.",
                "error: A poll needs at least two options."}));
  EXPECT_FALSE(searched);
  EXPECT_EQ(python.exit_code, 0) << "AT-SPI checks of the compose dialog failed";
  EXPECT_EQ(answer, wxID_OK);
  EXPECT_EQ(dialog.get_text(), "hi\nthere");
  // The value for sending is lower case, unlike the "Public" label that fields() returns.
  EXPECT_EQ(dialog.get_visibility(), "public");
}

}  // namespace
}  // namespace ferrow
