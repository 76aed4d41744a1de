// Access keys and shortcut hints as the user meets them: every key unique within its window or
// menu, and every hint a menu shows the key that runs its command.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "model/json_files.hpp"
#include "support/temp_dir.hpp"
#include "ui/access_keys.hpp"
#include "ui/command_ids.hpp"
#include "ui/main_window.hpp"

namespace ferrow {
namespace {

struct QuietFeedback : Feedback {
  void speak(const std::string&) override {}
};

class AccessKeysTest : public testing::DataRootTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ferrow_gui_tests";
    static char* argv[] = {name, nullptr};
    if (!wxTheApp) {
      wxApp::SetInstance(new wxApp);
      ASSERT_TRUE(wxEntryStart(argc, argv));
    }
  }
};

std::vector<std::string> utf8(const std::vector<wxString>& labels) {
  std::vector<std::string> out;
  for (const wxString& label : labels) out.push_back(label.utf8_string());
  return out;
}

TEST_F(AccessKeysTest, KeysAreKeptWhileFreeAndChosenWhereTheyCollide) {
  struct Case {
    std::vector<wxString> labels;
    std::set<wxUniChar> taken;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"&OK", "&Cancel"}, {}, {"&OK", "&Cancel"}},
      {{"&Change", "&Cancel", "Close"}, {}, {"&Change", "C&ancel", "C&lose"}},
      {{"&Timelines", "&Tools"}, {'n'}, {"&Timelines", "T&ools"}},
      // A word's first letter before the others; a shortcut after the tab is left alone.
      {{"Reply\tCtrl+R", "Reply All\tCtrl+Shift+R"},
       {},
       {"&Reply\tCtrl+R", "Reply &All\tCtrl+Shift+R"}},
      {{"Edit Post"}, {'e', 'p'}, {"E&dit Post"}},
      // A literal ampersand is no key; a label with nothing free keeps no marker.
      {{"Q&&A", "q"}, {}, {"&Q&&A", "q"}},
      {{"&a", "&A"}, {}, {"&a", "A"}},
  };
  for (const Case& test : cases) {
    std::set<wxUniChar> taken = test.taken;
    EXPECT_EQ(utf8(ui::assign_access_keys(test.labels, taken)), test.expected);
  }
  EXPECT_EQ(ui::access_key("Ne&w Post"), wxUniChar('w'));
  EXPECT_EQ(ui::access_key("Q&&A"), wxUniChar(0));
  EXPECT_EQ(ui::without_access_key("Repl&y"), "Reply");
}

#ifdef __WXGTK__
// The keys GTK shows beside the item (and hands to the screen reader), lower-cased.
std::vector<std::pair<guint, GdkModifierType>> shown_keys(wxMenuItem* item) {
  std::vector<std::pair<guint, GdkModifierType>> keys;
  GList* closures = gtk_widget_list_accel_closures(item->GetMenuItem());
  for (GList* at = closures; at; at = at->next) {
    auto* closure = static_cast<GClosure*>(at->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    if (!group) continue;
    GtkAccelKey* key = gtk_accel_group_find(
        group, [](GtkAccelKey*, GClosure* found, gpointer wanted) { return found == wanted; },
        closure);
    if (key && (key->accel_flags & GTK_ACCEL_VISIBLE))
      keys.emplace_back(gdk_keyval_to_lower(key->accel_key), key->accel_mods);
  }
  g_list_free(closures);
  return keys;
}

guint keyval_of(const std::string& key) {
  if (key == "F3") return GDK_KEY_F3;
  if (key == "F5") return GDK_KEY_F5;
  if (key == "Enter") return GDK_KEY_Return;
  if (key == "Delete") return GDK_KEY_Delete;
  return gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<unsigned char>(key[0])));
}

// Each item's hint against its command's binding; an item whose label carries no shortcut text
// shows none.
void check_hints(wxMenu* menu, const std::string& where) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    if (wxMenu* sub = item->GetSubMenu()) {
      check_hints(sub, where + " > " + item->GetItemLabelText().utf8_string());
      continue;
    }
    const std::optional<CommandId> id = ui::command_from_wx_id(item->GetId());
    ASSERT_TRUE(id) << where << ": " << item->GetItemLabelText();
    SCOPED_TRACE(where + ": " + command_info(*id).label);
    const bool has_hint = item->GetItemLabel().Contains("\t");
    const std::string& shortcut = command_info(*id).shortcut;
    std::vector<std::pair<guint, GdkModifierType>> expected;
    if (has_hint && !shortcut.empty()) {
      const Accelerator key = parse_shortcut(shortcut, *id);
      int mods = 0;
      if (key.ctrl) mods |= GDK_CONTROL_MASK;
      if (key.alt) mods |= GDK_MOD1_MASK;
      if (key.shift) mods |= GDK_SHIFT_MASK;
      expected.emplace_back(keyval_of(key.key), static_cast<GdkModifierType>(mods));
    }
    EXPECT_EQ(shown_keys(item), expected);
  }
}
#endif

TEST_F(AccessKeysTest, MainWindowMenusAndButtonsHaveUniqueKeysAndTrueHints) {
  save_json(root_ / "FerrowSocial" / "Settings" / "accounts.json",
            *parse_json(R"([{"instance": "http://127.0.0.1:1", "client_id": "c",
                             "client_secret": "s", "access_token": "t", "account_id": "1"}])"));
  ui::WxUiServices services;
  QuietFeedback feedback;
  auto* window = new ui::MainWindow(services, feedback);

  EXPECT_EQ(ui::access_key_problems(window), std::vector<std::string>{});
  std::unique_ptr<wxMenu> context(window->make_context_menu());
  EXPECT_EQ(ui::menu_access_key_problems(context.get(), "Context"), std::vector<std::string>{});

  // The names a screen reader reads stay the labels' own words.
  wxMenuBar* bar = window->GetMenuBar();
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i)
    titles.push_back(bar->GetMenuLabelText(i).utf8_string());
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Post", "Navigate", "Timelines", "Tools"}));
  int found = bar->FindMenuItem("Post", "New Post");
  EXPECT_NE(found, wxNOT_FOUND);

#ifdef __WXGTK__
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i)
    check_hints(bar->GetMenu(i), bar->GetMenuLabelText(i).utf8_string());
  check_hints(context.get(), "Context");
#endif
  window->Destroy();
  wxTheApp->ProcessPendingEvents();
}

// A dialog as the program's dialogs are built: labels before fields, buttons, some with the
// same first letters. Shown, each control has its own key and a label's key reaches its field.
TEST_F(AccessKeysTest, ShownDialogGetsUniqueKeysWithoutRenamingItsControls) {
  auto* dialog = new wxDialog(nullptr, wxID_ANY, "Probe");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(dialog, wxID_ANY, "Choose a server, then sign in."));
  auto* label = new wxStaticText(dialog, wxID_ANY, "Code");
  sizer->Add(label);
  auto* field = new wxTextCtrl(dialog, wxID_ANY);
  sizer->Add(field);
  sizer->Add(new wxButton(dialog, wxID_ANY, "&Change"));
  sizer->Add(new wxButton(dialog, wxID_OK, "&OK"));
  sizer->Add(new wxButton(dialog, wxID_CANCEL, "&Cancel"));
  dialog->SetSizer(sizer);
  ui::focus_when_shown(dialog, field);

  EXPECT_FALSE(ui::access_key_problems(dialog).empty());
  dialog->Show();
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(ui::access_key_problems(dialog), std::vector<std::string>{});
  std::vector<std::string> labels;
  for (wxWindow* child : dialog->GetChildren())
    if (child != field) labels.push_back(child->GetLabel().utf8_string());
  EXPECT_EQ(labels, (std::vector<std::string>{"Choose a server, then sign in.", "Co&de", "&Change",
                                              "&OK", "C&ancel"}));
  EXPECT_EQ(label->GetLabelText(), "Code");
#ifdef __WXGTK__
  EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(label->GetHandle())), field->GetHandle());
#endif
  dialog->Destroy();
  wxTheApp->ProcessPendingEvents();
}

}  // namespace
}  // namespace ferrow
