// The windows that edit a list, under Xvfb: the Options dialog's Timelines and Columns pages and
// the Filters and Nicknames Managers. Each list's buttons, Delete key and double click act on
// that list, refusals are said, and the Filters Manager's Server page ends the modal run with
// its request for the main window.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>

#include "support/temp_dir.hpp"
#include "support/wx_test.hpp"
#include "ui/dialogs/filters_dialogs.hpp"
#include "ui/dialogs/nicknames_dialogs.hpp"
#include "ui/dialogs/options_dialog.hpp"

namespace ferrow {
namespace {

using Texts = std::vector<std::string>;

// Keeps spoken lines in order, so back() is the latest. Calling back() on an empty vector is
// undefined, so a test reading it relies on something having been said before.
struct RecordingFeedback : Feedback {
  void speak(const std::string& text) override { spoken.push_back(text); }
  Texts spoken;
};

// A manager window whose questions are recorded and answered Yes, and whose edit window is
// recorded by its title and cancelled.
template <typename Window>
class Recorded : public Window {
 public:
  // Model is deduced, which lets one wrapper serve both the filters and the nicknames windows. The
  // vector is held by reference and has to outlive the window; the tests pass the fixture's own
  // member.
  template <typename Model>
  Recorded(Feedback& feedback, Model& model, Texts& asked)
      : Window(nullptr, feedback, model), asked_(asked) {}
  bool confirm(const std::string& text, const std::string&) override {
    asked_.push_back(text);
    return true;
  }

 protected:
  // nullopt_t converts to whichever optional the overriding method returns, so one helper cancels
  // both kinds of edit.
  std::nullopt_t cancelled(const std::string& title) {
    asked_.push_back(title);
    return std::nullopt;
  }

 private:
  Texts& asked_;
};

struct FiltersWindow : Recorded<ui::FiltersManagerDialog> {
  using Recorded::Recorded;
  std::optional<LocalFilterAnswer> edit_local_filter(const std::string& title,
                                                     const Json*) override {
    return cancelled(title);
  }
};

struct NicknamesWindow : Recorded<ui::NicknamesManagerDialog> {
  using Recorded::Recorded;
  std::optional<NicknameAnswer> edit_nickname(const std::string& title,
                                              const NicknameAnswer&) override {
    return cancelled(title);
  }
};

class ListWindowsTest : public testing::DataRootTest {
 protected:
  // Runs once before the suite's first test, since wx windows need an application object to exist.
  static void SetUpTestSuite() { testing::start_wx_app(); }

  // The row numbers in the Options tests rest on these lists: #cats is timeline row 4 and Date is
  // column row 2. The confirm callback captures the fixture, so a dialog may not outlive it.
  OptionsForm options_form() {
    OptionsForm f;
    f.values.timeline_order = {"Home", "Mentions", "#dogs", "Notifications", "#cats"};
    f.values.post_columns = {"Author", "Post", "Date"};
    f.sounds_dir = root_ / "sounds";
    f.confirm = [this](const std::string& question, const std::string&) {
      asked.push_back(question);
      return true;
    };
    return f;
  }
  // An unknown name gives null from the search and a window of another kind gives null from the
  // cast, so one null check covers both.
  static wxListBox* list(wxWindow& dialog, const char* name) {
    return dynamic_cast<wxListBox*>(wxWindow::FindWindowByName(name, &dialog));
  }
  // The button of that name beside the list (on its page).
  static void press(wxListBox* beside, const char* name) {
    // Both Options pages have buttons called "Move Up" and "Remove". Searching from the list's
    // parent instead of the dialog keeps a press on the page under test.
    wxWindow* button = wxWindow::FindWindowByName(name, beside->GetParent());
    // A fatal assertion leaves just this helper; the calling test carries on after a missing
    // button.
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    // ProcessEvent runs the handler before it returns, with no event loop needed, so tests can
    // check the outcome straight after a press.
    button->GetEventHandler()->ProcessEvent(event);
  }
  static void send_key(wxListBox* on, int code, bool control = false) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.m_controlDown = control;
    event.SetEventObject(on);
    on->GetEventHandler()->ProcessEvent(event);
  }
  static void double_click(wxListBox* on) {
    wxCommandEvent event(wxEVT_LISTBOX_DCLICK, on->GetId());
    event.SetEventObject(on);
    // The event carries its row as an int, so the current selection is copied in. Select a row
    // first, or it holds wxNOT_FOUND.
    event.SetInt(on->GetSelection());
    on->GetEventHandler()->ProcessEvent(event);
  }
  static Texts rows(const wxListBox* box) {
    Texts out;
    for (unsigned i = 0; i < box->GetCount(); ++i) out.push_back(box->GetString(i).utf8_string());
    return out;
  }
  // The Speech page's check boxes in order.
  static Texts speech_checks(wxWindow& dialog) {
    Texts out;
    // The page is found through its "Home" check box, so this works while Home is still among the
    // timelines. Comparing the children's order with the list's rows then checks order as well as
    // content.
    wxWindow* page = wxWindow::FindWindowByName("Home", &dialog)->GetParent();
    for (wxWindow* child : page->GetChildren())
      if (dynamic_cast<wxCheckBox*>(child)) out.push_back(child->GetName().utf8_string());
    return out;
  }

  RecordingFeedback feedback;
  Texts asked;
};

TEST_F(ListWindowsTest, OptionsTimelinesMoveAndRemoveTheirOwnEntriesAndTheChecksFollow) {
  ui::OptionsDialog dialog(nullptr, feedback, options_form());
  wxListBox* timelines = list(dialog, "Timelines");
  ASSERT_NE(timelines, nullptr);

  timelines->SetSelection(0);
  press(timelines, "Move Up");
  EXPECT_EQ(feedback.spoken.back(), "Already at the top");
  // Row 4 is #cats. It trades places with Notifications at row 3 and the selection follows it
  // there, which is why the Delete key below removes #cats without a new SetSelection.
  timelines->SetSelection(4);
  press(timelines, "Move Up");
  EXPECT_EQ(feedback.spoken.back(), "#cats moved above Notifications");
  const Texts moved = {"Home", "Mentions", "#dogs", "#cats", "Notifications"};
  EXPECT_EQ(rows(timelines), moved);
  EXPECT_EQ(timelines->GetSelection(), 3);
  EXPECT_EQ(speech_checks(dialog), moved);

  send_key(timelines, WXK_DELETE);
  EXPECT_EQ(asked, Texts{"Remove #cats from the timelines list?"});
  EXPECT_EQ(feedback.spoken.back(), "#cats removed");
  EXPECT_EQ(speech_checks(dialog), (Texts{"Home", "Mentions", "#dogs", "Notifications"}));
  // The Remove button does not ask.
  timelines->SetSelection(2);
  // Row 2 is #dogs: #cats stood below it at row 3, so its removal shifted nothing above.
  press(timelines, "Remove");
  EXPECT_EQ(asked.size(), 1u);
  const Texts kept = {"Home", "Mentions", "Notifications"};
  EXPECT_EQ(rows(timelines), kept);
  EXPECT_EQ(speech_checks(dialog), kept);
  EXPECT_EQ(dialog.get_values().timeline_order, kept);
}

TEST_F(ListWindowsTest, OptionsColumnsMoveAndRemoveTheirOwnEntries) {
  ui::OptionsDialog dialog(nullptr, feedback, options_form());
  wxListBox* columns = list(dialog, "Post fields spoken and Brailled");
  ASSERT_NE(columns, nullptr);

  // Clearing the selection first reaches the refusal for Remove, which has to speak and leave the
  // three fields in place.
  columns->SetSelection(wxNOT_FOUND);
  press(columns, "Remove");
  EXPECT_EQ(feedback.spoken.back(), "No post field selected");
  // Date is the last row, so Move Down is refused and leaves it selected. Move Up then carries it
  // to row 1, where the Delete key finds it.
  columns->SetSelection(2);
  press(columns, "Move Down");
  EXPECT_EQ(feedback.spoken.back(), "Already at the bottom");
  press(columns, "Move Up");
  EXPECT_EQ(rows(columns), (Texts{"Author", "Date", "Post"}));
  send_key(columns, WXK_DELETE);
  EXPECT_EQ(asked, Texts{"Remove Date from spoken and Brailled posts?"});
  EXPECT_EQ(rows(columns), (Texts{"Author", "Post"}));
  // The Timelines list is left as it was.
  EXPECT_EQ(rows(list(dialog, "Timelines")),
            (Texts{"Home", "Mentions", "#dogs", "Notifications", "#cats"}));
}

TEST_F(ListWindowsTest, FiltersListAnswersItsKeysAndTheServerPageEndsTheRun) {
  FiltersManagerModel model(Json::array({{{"id", "1"}, {"name", "Cats"}, {"enabled", true}},
                                         {{"id", "2"}, {"name", "Dogs"}, {"enabled", false}}}),
                            Json::array());
  FiltersWindow window(feedback, model, asked);
  wxListBox* local = list(window, "FerrowSocial filters");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(rows(local), (Texts{"Cats, enabled", "Dogs, disabled"}));

  // Row 1 is Dogs. The double click and the Edit button each ask for the edit window, which
  // cancels, so the row is unchanged when the delete keys arrive.
  local->SetSelection(1);
  double_click(local);
  press(local, "Edit");
  send_key(local, WXK_DELETE, true);  // Ctrl+Delete is no Delete
  send_key(local, WXK_NUMPAD_DELETE);
  EXPECT_EQ(asked, (Texts{"Edit FerrowSocial Filter", "Edit FerrowSocial Filter", "Delete Dogs?"}));
  EXPECT_EQ(rows(local), Texts{"Cats, enabled"});
  EXPECT_EQ(feedback.spoken.back(), "Filter deleted");

  // Each server button, and Delete in the server list, ends the run with its request.
  const std::pair<const char*, FiltersWindowEnd> ends[] = {
      {"New Server Filter", FiltersWindowEnd::add_server_filter},
      {"Delete Server Filter", FiltersWindowEnd::delete_server_filter},
      {"Refresh", FiltersWindowEnd::refresh},
      {nullptr, FiltersWindowEnd::delete_server_filter},
  };
  wxListBox* server = list(window, "Server keyword filters");
  ASSERT_NE(server, nullptr);
  for (const auto& [button, end] : ends) {
    // The press is queued until run() has its event loop going; sent earlier, there would be no
    // modal run to end. The init capture copies button because older C++ standards do not let a
    // lambda capture a structured binding directly.
    window.CallAfter([&, button = button] {
      if (button)
        press(server, button);
      else
        send_key(server, WXK_DELETE);
    });
    // The same window is run four times, so ending one run has to leave it ready for the next. The
    // test selects no server row, and the delete requests come back all the same.
    EXPECT_EQ(window.run(), end) << (button ? button : "Delete");
  }
}

TEST_F(ListWindowsTest, NicknamesListAnswersItsKeysAndButtons) {
  NicknamesManagerModel model(Json::array({{{"original", "ada"}, {"substitute", "Countess"}},
                                           {{"original", "bob"}, {"substitute", "Robert"}}}),
                              "");
  NicknamesWindow window(feedback, model, asked);
  wxListBox* nicknames = list(window, "Nicknames");
  ASSERT_NE(nicknames, nullptr);
  EXPECT_EQ(rows(nicknames).size(), 2u);

  nicknames->SetSelection(0);
  double_click(nicknames);
  press(nicknames, "Edit");
  // This button asks first, unlike Remove in the Options dialog. Deleting ada moves bob up to row
  // 0, hence the fresh SetSelection(0) before the Delete key.
  press(nicknames, "Delete");
  EXPECT_EQ(rows(nicknames), Texts{"bob becomes Robert"});
  nicknames->SetSelection(0);
  send_key(nicknames, WXK_DELETE);
  EXPECT_EQ(asked, (Texts{"Edit Nickname", "Edit Nickname", "Delete ada?", "Delete bob?"}));
  EXPECT_TRUE(rows(nicknames).empty());
  EXPECT_EQ(feedback.spoken.back(), "Nickname deleted");
}

}  // namespace
}  // namespace ferrow
