// The confirming row of the small dialogs as the screen reader meets it: which buttons there are,
// in order, their ids, captions and access keys, the name each is read by, and which is default.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "support/fake_feedback.hpp"
#include "support/temp_dir.hpp"
#include "support/wx_test.hpp"
#include "ui/compose/action_dialogs.hpp"
#include "ui/dialogs/options_dialog.hpp"

namespace ferrow {
namespace {

struct Button {
  int id;
  std::string label;
  std::string read_as;
  bool is_default;
  bool operator==(const Button&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Button& b) {
  return out << "{" << b.id << ", " << b.label << ", " << b.read_as << ", " << b.is_default << "}";
}

// The name the accessibility layer gives a control (GTK's own when none is set).
std::string read_as(wxWindow* control) {
#ifdef __WXGTK__
  const char* name = atk_object_get_name(gtk_widget_get_accessible(control->GetHandle()));
  return name ? name : "";
#else
  return control->GetName().utf8_string();
#endif
}

std::vector<Button> buttons(wxDialog& dialog) {
  std::vector<Button> found;
  for (wxWindow* child : dialog.GetChildren())
    if (auto* button = dynamic_cast<wxButton*>(child))
      found.push_back({button->GetId(), button->GetLabel().utf8_string(), read_as(button),
                       dialog.GetDefaultItem() == button});
  return found;
}

class ActionDialogsTest : public testing::DataRootTest {
 protected:
  static void SetUpTestSuite() { testing::start_wx_app(); }
  testing::FakeFeedback feedback;
};

TEST_F(ActionDialogsTest, OkAndCancelAreNamedKeyedAndDefaultAsBefore) {
  const std::vector<Button> ok_cancel = {{wxID_OK, "&OK", "OK", true},
                                         {wxID_CANCEL, "&Cancel", "Cancel", false}};
  std::vector<Button> vote = ok_cancel;
  vote[0].label = "&Vote";
  vote[0].read_as = "Vote";

  ui::UserChoiceDialog choice(nullptr, feedback, "Mention", {"ann", "bob"});
  EXPECT_EQ(buttons(choice), ok_cancel);
  const Json poll = Json::parse(R"({"multiple": false, "options": [{"title": "Yes"}]})");
  ui::PollVoteDialog voting(nullptr, feedback, poll);
  EXPECT_EQ(buttons(voting), vote);
  ui::ReportDialog report(nullptr, feedback, ReportForm{"Report Post", "Ann", true});
  EXPECT_EQ(buttons(report), ok_cancel);

  OptionsForm form;
  form.sounds_dir = root_ / "sounds";
  ui::OptionsDialog options(nullptr, feedback, form);
  EXPECT_EQ(buttons(options), ok_cancel);
}

}  // namespace
}  // namespace ferrow
