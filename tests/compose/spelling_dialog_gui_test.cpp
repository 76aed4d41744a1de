// The spell check opened from the compose dialog under Xvfb: the leading mentions stay out,
// the word is announced and spelled, a screen reader reads the word and the suggestions, and
// Change puts the corrected text back behind the mentions.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "compose/spelling.hpp"
#include "support/fake_feedback.hpp"
#include "support/temp_dir.hpp"
#include "support/wx_test.hpp"
#include "ui/compose/compose_dialog.hpp"
#include "ui/compose/spell_check_dialog.hpp"

namespace ferrow {
namespace {

// Fixture whose SetUp writes the language setting before each test body runs. The check reads that
// file when it starts, so a test can overwrite it first to try another language.
class SpellingDialogTest : public testing::WxTest<testing::DataRootTest> {
 protected:
  void SetUp() override {
    // The machines carry the American dictionary.
    std::filesystem::create_directories(spell_check_data_dir());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a dialog reads it.
    std::ofstream(spell_check_data_dir() / "settings.json") << R"({"language": "en_US"})";
  }
  // Looks through the top-level windows because the compose dialog creates the spell dialog itself
  // and hands out no pointer. Null means none is showing, which the last step of the first test
  // waits for.
  static ui::SpellCheckDialog* open_spell_dialog() {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<ui::SpellCheckDialog*>(window); dialog && dialog->IsShown())
        return dialog;
    return nullptr;
  }

  testing::FakeFeedback feedback;
};

// ShowModal blocks, so the driver's callback does the work while the dialogs run. Each step
// returns until its condition holds, then advances the counter.
TEST_F(SpellingDialogTest, FromTheComposeDialogReadByAScreenReader) {
  ComposeRequest request;
  request.title = "New Post";
  request.label = "Post text";
  request.initial.text = "@anna @ben helo there";
  ui::ComposeDialog compose(nullptr, feedback, request);
  std::vector<std::string> messages;
  compose.set_message_box([&](const std::string& text, bool) { messages.push_back(text); });
  auto* text = testing::find_named<wxTextCtrl>(compose, "Post text");
  ASSERT_TRUE(text);

  int step = 0;
  testing::AtspiScript python;
  // On giving up, the inner dialog is ended before the outer one, because its modal loop runs
  // inside the outer loop.
  testing::StepDriver driver(step, std::chrono::seconds(40), [&] {
    if (ui::SpellCheckDialog* spell = open_spell_dialog()) spell->EndModal(wxID_CANCEL);
    compose.EndModal(wxID_CANCEL);
  });
  driver.start([&] {
    ui::SpellCheckDialog* spell = open_spell_dialog();
    switch (step) {
      case 0:
        if (wxWindow::FindFocus() != text) return;
        step = 1;
        // Opening the spell dialog starts a nested modal loop. Deferring it lets this callback
        // return first, so later steps are not run from inside it.
        compose.CallAfter([&] { compose.on_spell_check(); });
        return;
      case 1: {
        if (!spell) return;
        auto* word = testing::find_named<wxTextCtrl>(*spell, "Misspelled word");
        // "helo" here shows that both mentions were skipped and the first word is loaded, so the
        // script has something to read.
        if (!word || word->GetValue() != "helo") return;
        python.start("compose/spelling_atspi.py");
        step = 2;
        return;
      }
      case 2: {
        // The dialog must stay unchanged until the script has finished reading it.
        if (!python.done || !spell) return;
        auto* list = testing::find_named<wxListBox>(*spell, "Suggestions");
        auto* replacement = testing::find_named<wxTextCtrl>(*spell, "Replacement");
        ASSERT_TRUE(list && replacement);
        const int hello = list->FindString("hello", true);
        EXPECT_NE(hello, wxNOT_FOUND);
        replacement->ChangeValue("hello");
        step = 3;
        // The pointer is captured by value because the local variable is gone when the deferred
        // call runs.
        spell->CallAfter([spell] { spell->on_change(); });
        return;
      }
      case 3:
        // Waits for both the closed dialog and the text written back.
        if (spell || text->GetValue() != "@anna @ben hello there") return;
        step = 4;
        driver.stop();
        compose.EndModal(wxID_OK);
        return;
    }
  });
  compose.ShowModal();
  EXPECT_EQ(step, 4);
  // The streamed part is evaluated only on failure, when there is a first message, so front() is
  // not called on an empty vector.
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(python.exit_code, 0) << "AT-SPI checks of the spell check dialog failed";
  EXPECT_EQ(text->GetValue(), "@anna @ben hello there");
  ASSERT_GE(feedback.spoken.size(), 2u);
  EXPECT_EQ(feedback.spoken.front(), "Misspelled word helo, h e l o");
  EXPECT_EQ(feedback.spoken.back(), "Spell check complete");
  // "@anna @ben hello there" counts 5 + 1 + 4 + 1 + 5 + 1 + 5 = 22 characters, so the title
  // follows the corrected text, mentions included.
  EXPECT_EQ(compose.GetTitle(), "New Post - 22 of 500 characters");
}

TEST_F(SpellingDialogTest, DeleteInReplacementIgnoresAndFinishKeepsTheRest) {
  ui::SpellCheckDialog spell(nullptr, feedback, "helo wrld thier");
  auto* word = testing::find_named<wxTextCtrl>(spell, "Misspelled word");
  auto* replacement = testing::find_named<wxTextCtrl>(spell, "Replacement");
  ASSERT_TRUE(word && replacement);
  wxUIActionSimulator keys;
  int step = 0;
  testing::StepDriver driver(step, std::chrono::seconds(20), [&] { spell.EndModal(wxID_CANCEL); });
  driver.start([&] {
    switch (step) {
      case 0:
        if (word->GetValue() != "helo") return;
        replacement->SetFocus();
        step = 1;
        return;
      case 1:
        // The simulated key goes to whichever control has the focus, so it is sent only once the
        // field has it.
        if (wxWindow::FindFocus() != replacement) return;
        keys.Char(WXK_DELETE);
        step = 2;
        return;
      case 2:
        if (word->GetValue() != "wrld") return;
        step = 3;
        driver.stop();
        spell.on_finish();
        return;
    }
  });
  EXPECT_EQ(spell.ShowModal(), wxID_OK);
  EXPECT_EQ(step, 3);
  // "helo" was ignored, and finishing at "wrld" leaves that word and "thier" as they were, yet the
  // dialog still returns wxID_OK.
  EXPECT_EQ(spell.corrected_text(), "helo wrld thier");
  EXPECT_EQ(feedback.spoken.front(), "Misspelled word helo, h e l o");
}

TEST_F(SpellingDialogTest, MissingDictionaryIsReportedWhenTheCheckStarts) {
  std::ofstream(spell_check_data_dir() / "settings.json") << R"({"language": "xx_YY"})";
  std::vector<std::string> messages;
  const auto corrected =
      ui::run_spell_check(nullptr, feedback, "helo", [&](const std::string& text, bool error) {
        messages.push_back((error ? "error: " : "info: ") + text);
      });
  EXPECT_FALSE(corrected);
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 gives 0 only when the message starts with this text, so more may follow
  // it. The package name is the language code in lower case with a hyphen.
  EXPECT_EQ(messages[0].rfind("error: Spell check could not be started. No spelling dictionary "
                              "for xx_YY is installed. Install the Debian package hunspell-xx-yy.",
                              0),
            0u)
      << messages[0];
}

}  // namespace
}  // namespace ferrow
