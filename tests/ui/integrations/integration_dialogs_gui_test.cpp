// The link list, the image chooser and the text window as real wx windows.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>

#include "support/wx_test.hpp"
#include "ui/integrations/integration_dialogs.hpp"

namespace ferrow {
namespace {

struct SilentFeedback : Feedback {
  void speak(const std::string&) override {}
};

// Gives the labels in child order with their mnemonics, so comparing the whole vector also catches
// an extra, missing or reordered button.
std::vector<wxString> button_labels(wxWindow* dialog) {
  std::vector<wxString> labels;
  for (wxWindow* child : dialog->GetChildren())
    if (auto* button = dynamic_cast<wxButton*>(child)) labels.push_back(button->GetLabel());
  return labels;
}

class IntegrationDialogsTest : public testing::WxTest<> {
 protected:
  SilentFeedback feedback_;
};

TEST_F(IntegrationDialogsTest, LinkListShowsPairsAndGivesTheChosenAddress) {
  // The second pair has its address as its title, so its row must show the address once, not
  // "address: address".
  const LinkList links = {{"Story", "https://news.example/a"},
                          {"https://x.example/", "https://x.example/"}};
  ui::LinkListDialog links_dialog(nullptr, feedback_, links);
  EXPECT_EQ(links_dialog.GetTitle(), "Links");
  EXPECT_EQ(links_dialog.GetSize(), wxSize(650, 350));
  wxListBox* list = links_dialog.list();
  EXPECT_EQ(list->GetName(), "Links");
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetString(0), "Story: https://news.example/a");
  EXPECT_EQ(list->GetString(1), "https://x.example/");
  // Nothing has been selected by the test yet, so this also checks that the first row is chosen
  // from the start.
  EXPECT_EQ(links_dialog.selected_url(), "https://news.example/a");
  list->SetSelection(1);
  EXPECT_EQ(links_dialog.selected_url(), "https://x.example/");
  // Clearing the selection must give no value at all, not an empty address or the last one chosen.
  list->SetSelection(wxNOT_FOUND);
  EXPECT_EQ(links_dialog.selected_url(), std::nullopt);
  EXPECT_EQ(button_labels(&links_dialog), (std::vector<wxString>{"&Open", "&Cancel"}));

  // The same links with the three optional texts given: window title, list name and the label of
  // the first button.
  ui::LinkListDialog media(nullptr, feedback_, links, "Media", "Media", "&Play");
  EXPECT_EQ(media.GetTitle(), "Media");
  EXPECT_EQ(media.list()->GetName(), "Media");
  EXPECT_EQ(button_labels(&media), (std::vector<wxString>{"&Play", "&Cancel"}));
}

TEST_F(IntegrationDialogsTest, ImageChooserAndTextView) {
  // The middle image has no description, so its row falls back to its position counted from one:
  // index 1 reads "Image 2".
  const std::vector<Json> images = {Json{{"description", "A cat"}}, Json{{"url", "u"}},
                                    Json{{"description", "A dog"}}};
  ui::ImageAttachmentDialog chooser(nullptr, feedback_, images);
  EXPECT_EQ(chooser.GetTitle(), "Images");
  EXPECT_EQ(chooser.GetSize(), wxSize(560, 320));
  ASSERT_EQ(chooser.list()->GetCount(), 3u);
  EXPECT_EQ(chooser.list()->GetString(1), "Image 2");
  EXPECT_EQ(chooser.list()->GetName(), "Images");
  chooser.list()->SetSelection(2);
  // The getter gives back the whole Json object of the chosen row, not the text the list shows for
  // it.
  EXPECT_EQ(chooser.selected_attachment(), images[2]);

  // The two texts differ in one capital: the second one, with the small d, must become the field's
  // name.
  ui::TextViewDialog view(nullptr, feedback_, "Image Description", "Image description",
                          "Line one.\nLine two.");
  EXPECT_EQ(view.GetSize(), wxSize(650, 420));
  EXPECT_EQ(view.text_field()->GetValue(), "Line one.\nLine two.");
  EXPECT_FALSE(view.text_field()->IsEditable());
  EXPECT_EQ(view.text_field()->GetName(), "Image description");
  // The only button is Close, so Escape has to be tied to its id.
  EXPECT_EQ(view.GetEscapeId(), wxID_CLOSE);
  EXPECT_EQ(button_labels(&view), (std::vector<wxString>{"&Close"}));
}

}  // namespace
}  // namespace ferrow
