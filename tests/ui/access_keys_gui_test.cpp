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
#include <wx/timer.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "model/json_files.hpp"
#include "support/temp_dir.hpp"
#include "support/wx_test.hpp"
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
    testing::start_wx_app();
    wxTheApp->SetExitOnFrameDelete(true);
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
        group,
        [](GtkAccelKey*, GClosure* found, gpointer wanted) -> gboolean { return found == wanted; },
        closure);
    if (key && (key->accel_flags & GTK_ACCEL_VISIBLE))
      keys.emplace_back(gdk_keyval_to_lower(key->accel_key), key->accel_mods);
  }
  g_list_free(closures);
  // A sub-menu's item may carry its key in the sub-menu's group and in its parent's; it shows once.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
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
  testing::HeldUiServices services;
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
  // The window goes at the next idle; the feedback and services it holds go with this test.
  wxTheApp->ProcessIdle();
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
  for (int i = 0; i < 200 && !ui::access_key_problems(dialog).empty(); ++i) {
    wxTheApp->Yield(true);
    wxMilliSleep(10);
  }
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

// Every dialog the commands open, new ones included: each command of the table runs over a
// timeline with a post, and every dialog that shows is checked and cancelled. Message boxes
// (native on GTK) are answered with Cancel.
TEST_F(AccessKeysTest, EveryDialogTheCommandsOpenHasUniqueKeys) {
  save_json(root_ / "FerrowSocial" / "Settings" / "accounts.json",
            *parse_json(R"([{"instance": "http://127.0.0.1:1", "client_id": "c",
                             "client_secret": "s", "access_token": "t", "account_id": "1"}])"));
  testing::HeldUiServices services;
  QuietFeedback feedback;
  auto* window = new ui::MainWindow(services, feedback);
  window->Show();
  // No questions: a cancelled compose dialog would otherwise ask before it drops the text.
  window->core().store().settings()["provide_confirmations"] = false;
  const std::optional<Json> post = parse_json(R"({"id": "5", "content": "<p>hello</p>",
      "account": {"id": "2", "acct": "bob", "display_name": "Bob"}, "mentions": [],
      "media_attachments": [], "url": "https://social.example/@bob/5"})");
  ASSERT_TRUE(post);

  // Commands that leave the program (Exit) or hand the post to other programs are not run, nor
  // the exports, whose system file chooser carries no keys of ours and ignores EndModal.
  const std::set<CommandId> skipped = {CommandId::ID_EXIT,
                                       CommandId::ID_OPEN_POST_WEB,
                                       CommandId::ID_PLAY_MEDIA,
                                       CommandId::ID_OPEN_LINKS,
                                       CommandId::ID_REAUTHENTICATE_MASTODON,
                                       CommandId::ID_EXPORT_TIMELINE,
                                       CommandId::ID_EXPORT_ALL_TIMELINES};
  std::vector<CommandId> commands;
  for (const CommandInfo& info : command_table())
    if (!info.label.empty() && !skipped.count(info.id)) commands.push_back(info.id);

  std::map<std::string, std::vector<std::string>> problems;
  std::set<std::string> seen;
  std::size_t next = 0;
  int quiet_ticks = 0;
  const auto started = std::chrono::steady_clock::now();
  wxTimer driver;
  driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    bool open = false;
    for (wxWindow* top : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(top);
      if (!dialog || !dialog->IsShown()) continue;
      const std::string title = dialog->GetTitle().utf8_string();
      if (seen.insert(title).second) {
        std::vector<std::string> found = ui::access_key_problems(dialog);
        if (!found.empty()) problems[title] = found;
      }
      if (dialog->IsModal()) {
        open = true;
        dialog->EndModal(wxID_CANCEL);
      }
    }
#ifdef __WXGTK__
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next)
      if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data))) {
        open = true;
        gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_CANCEL);
      }
    g_list_free(windows);
#endif
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(100)) {
      ADD_FAILURE() << "stuck after command " << next;
      driver.Stop();
      window->Close(true);
      return;
    }
    if (open) {
      quiet_ticks = 0;
      return;
    }
    if (++quiet_ticks < 8) return;
    quiet_ticks = 0;
    if (next == commands.size()) {
      driver.Stop();
      window->Close(true);
      return;
    }
    // Each command starts on Home with the post selected.
    window->core().timelines().show_statuses("Home", std::vector<Json>{*post}, true, false);
    window->select_post_row(0, true);
    window->post_command(commands[next++]);
  });
  driver.Start(40);
  wxTheApp->OnRun();

  EXPECT_EQ(next, commands.size());
  for (const auto& [title, found] : problems) ADD_FAILURE() << title << ": " << found.front();
  // The walk reached the dialogs, not only message boxes.
  for (const std::string title : {"Add Account", "Commands", "New Post", "Reply"})
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string& shown) {
      return shown.rfind(title, 0) == 0;
    })) << title;
}

}  // namespace
}  // namespace ferrow
