// The real main window and command palette under Xvfb: keys driven by wxUIActionSimulator, the
// palette's accessible tree read back through AT-SPI by a python check.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/process.h>
#include <wx/uiaction.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "model/json_files.hpp"
#include "support/temp_dir.hpp"
#include "support/wx_test.hpp"
#include "ui/command_palette_dialog.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/main_window.hpp"

namespace ferrow {
namespace {

struct RecordingFeedback : Feedback {
  void speak(const std::string& text) override { spoken.push_back(text); }
  std::vector<std::string> spoken;
};

ui::CommandPaletteDialog* open_palette() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<ui::CommandPaletteDialog*>(window))
      if (dialog->IsShown()) return dialog;
  return nullptr;
}

class GuiTest : public testing::DataRootTest {
 protected:
  static void SetUpTestSuite() {
    testing::start_wx_app();
    wxTheApp->SetExitOnFrameDelete(true);
  }
};

TEST_F(GuiTest, KeysContextMenuAndPaletteReachTheirCommands) {
  // One account on a closed loopback port: timelines can be chosen, and loads fail at once.
  save_json(root_ / "FerrowSocial" / "Settings" / "accounts.json",
            *parse_json(R"([{"instance": "http://127.0.0.1:1", "client_id": "c",
                             "client_secret": "s", "access_token": "t", "account_id": "1"}])"));
  testing::HeldUiServices services;
  RecordingFeedback feedback;
  auto* window = new ui::MainWindow(services, feedback);
  window->Show();
  window->areas()->SetFocus();

  // Confirmations off: a dialog over the main window gets Yes without a box.
  window->core().store().settings()["provide_confirmations"] = false;
  auto* child = new wxDialog(window, wxID_ANY, "Child");
  EXPECT_TRUE(ui::confirmation_dialog(child, "Close this timeline?", "Close Timeline"));
  child->Destroy();

  std::vector<CommandId> ran;
  bool palette_open_when_run = true;
  window->core().set_command_observer([&](CommandId id) {
    ran.push_back(id);
    if (id == CommandId::ID_START_STREAMING) palette_open_when_run = open_palette() != nullptr;
  });

  int menus_opened = 0;
  int window_timeline_row = -1;
  window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    event.Skip();
    if (event.IsPopup()) ++menus_opened;
  });

  wxUIActionSimulator keys;
  int step = 0;
  int python_exit = -1;
  bool python_done = false;
  std::vector<std::string> where;
  const auto started = std::chrono::steady_clock::now();
  wxTimer driver;
  driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed > std::chrono::seconds(30)) {
      ADD_FAILURE() << "stuck at step " << step;
      driver.Stop();
      if (auto* dialog = open_palette()) dialog->EndModal(wxID_CANCEL);
      window->Close(true);
      return;
    }
    ui::CommandPaletteDialog* dialog = open_palette();
    switch (step) {
      case 0:
        if (elapsed < std::chrono::milliseconds(300)) return;
        keys.Char('C', wxMOD_CONTROL | wxMOD_SHIFT);
        step = 1;
        return;
      case 1: {
        if (!dialog || wxWindow::FindFocus() != dialog->query_field()) return;
        dialog->on_where_am_i();
        where = feedback.spoken;
        auto* process = new wxProcess;
        process->Bind(wxEVT_END_PROCESS, [&, process](wxProcessEvent& event) {
          python_exit = event.GetExitCode();
          python_done = true;
          delete process;
        });
        const wxString command =
            wxString::Format("/usr/bin/python3 %s/../gui/palette_atspi.py %d",
                             testing::fixtures_dir().c_str(), static_cast<int>(getpid()));
        if (wxExecute(command, wxEXEC_ASYNC, process) <= 0) {
          python_done = true;
          delete process;
        }
        step = 2;
        return;
      }
      case 2:
        if (!python_done) return;
        keys.Text("stream");
        step = 3;
        return;
      case 3:
        if (!dialog || dialog->matches_list()->GetCount() != 2) return;
        keys.Char(WXK_RETURN);
        step = 4;
        return;
      case 4:
        if (ran.empty() || ran.back() != CommandId::ID_START_STREAMING) return;
        window->posts()->SetFocus();
        keys.Char(WXK_F10, wxMOD_SHIFT);
        step = 5;
        return;
      case 5:
        if (menus_opened != 1) return;
        keys.Char(WXK_ESCAPE);
        step = 6;
        return;
      case 6: {
        // A right click on the Posts list opens the same menu.
        const wxRect rect = window->posts()->GetScreenRect();
        keys.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + rect.GetHeight() / 2);
        keys.MouseClick(wxMOUSE_BTN_RIGHT);
        step = 7;
        return;
      }
      case 7:
        if (menus_opened != 2) return;
        keys.Char(WXK_ESCAPE);
        step = 8;
        return;
      case 8:
        window->areas()->SetFocus();
        keys.Char('3', wxMOD_CONTROL);
        step = 9;
        return;
      case 9:
        if (ran.empty() || ran.back() != select_timeline_command(2)) return;
        window_timeline_row = window->areas()->GetSelection();
        driver.Stop();
        window->Close(true);
        return;
    }
  });
  driver.Start(50);
  wxTheApp->OnRun();

  EXPECT_EQ(step, 9);
  EXPECT_EQ(menus_opened, 2);
  EXPECT_EQ(python_exit, 0) << "AT-SPI checks of the palette failed";
  ASSERT_FALSE(where.empty());
  EXPECT_EQ(where.back(), "Commands dialog, Command, 62 commands available");
  EXPECT_EQ(ran, (std::vector<CommandId>{CommandId::ID_COMMANDS, CommandId::ID_START_STREAMING,
                                         select_timeline_command(2)}));
  EXPECT_EQ(window_timeline_row, 2);
  EXPECT_FALSE(palette_open_when_run);
}

// Several texts in one action: the screen reader's name follows each at once, the bar shows the
// last once the action is done. The Posts list keeps its rows and selection through a fill and an
// insertion on top.
TEST_F(GuiTest, StatusBarAndPostsListFollowTheCore) {
  // One account, so start-up does not open the add-account dialog when events are processed.
  save_json(root_ / "FerrowSocial" / "Settings" / "accounts.json",
            *parse_json(R"([{"instance": "http://127.0.0.1:1", "client_id": "c",
                             "client_secret": "s", "access_token": "t", "account_id": "1"}])"));
  testing::HeldUiServices services;
  RecordingFeedback feedback;
  auto* window = new ui::MainWindow(services, feedback);
  window->Show();
  // Home's load fails at once on the closed port; let its status arrive before the checks.
  for (int tries = 0; tries < 500; ++tries) {
    wxTheApp->ProcessPendingEvents();
    if (window->GetStatusBar()->GetStatusText().StartsWith("Could not load")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const wxString before = window->GetStatusBar()->GetStatusText();
  window->set_status_text("Loading Home.");
  window->set_status_text("Home loaded. 3 items.");
  EXPECT_EQ(window->GetStatusBar()->GetStatusText(), before);
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(window->GetStatusBar()->GetStatusText(), "Home loaded. 3 items.");

  window->set_posts("Posts", {"one", "two", "three"});
  window->select_post_row(1, false);
  window->insert_post_row(0, "zero");
  ASSERT_EQ(window->post_row_count(), 4u);
  EXPECT_EQ(window->posts()->GetString(0), "zero");
  EXPECT_EQ(window->posts()->GetString(3), "three");
  EXPECT_EQ(window->selected_post_row(), std::optional<std::size_t>(2));
#ifdef __WXGTK__
  // Rows of one fixed height; the column as wide as the list, also after the window grows.
  auto* view = GTK_TREE_VIEW(window->posts()->GetConnectWidget());
  EXPECT_TRUE(gtk_tree_view_get_fixed_height_mode(view));
  window->SetSize(wxSize(1000, 700));
  window->Layout();
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(gtk_tree_view_column_get_fixed_width(gtk_tree_view_get_column(view, 0)),
            window->posts()->GetClientSize().GetWidth());
  EXPECT_GT(window->posts()->GetClientSize().GetWidth(), 400);
#endif
  window->set_posts("Posts", {});
  EXPECT_EQ(window->post_row_count(), 0u);
  window->Destroy();
  wxTheApp->ProcessPendingEvents();
  // The window goes at the next idle; the feedback it holds goes with this test.
  wxTheApp->ProcessIdle();
}

#ifdef __WXGTK__
// The status bar paints a text that fits from a layout it keeps, and must look exactly as wx's own
// status bar does with that text; a text too long for it is fitted by wx, ellipsis and all.
TEST_F(GuiTest, StatusBarLooksAsWxPaintsIt) {
  struct Bar {
    wxFrame* frame;
    wxStatusBar* bar;
  };
  const auto make = [](bool ours) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Status", wxDefaultPosition, wxSize(500, 200));
    wxStatusBar* bar = ours ? new ui::FrameStatusBar(frame) : new wxStatusBar(frame, wxID_ANY);
    bar->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    frame->SetStatusBar(bar);
    frame->Show();
    return Bar{frame, bar};
  };
  const Bar ours = make(true), wx = make(false);
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  ASSERT_EQ(ours.bar->GetSize(), wx.bar->GetSize());
  const wxSize size = ours.bar->GetSize();
  // What a bar shows, drawn offscreen as it paints itself on screen.
  const auto pixels = [&](wxStatusBar* bar, const wxString& text) {
    bar->SetStatusText(text);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.GetWidth(), size.GetHeight());
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(bar->GetHandle(), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> copy(
        data, data + cairo_image_surface_get_stride(surface) * size.GetHeight());
    cairo_surface_destroy(surface);
    return copy;
  };
  auto* kept = static_cast<ui::FrameStatusBar*>(ours.bar);
  const auto blank = pixels(wx.bar, "");
  struct Case {
    const char* what;
    wxString text;
    bool by_wx;
  };
  for (const Case& c : {
           Case{"short", "Home loaded from cache. 191 items.", false},
           Case{"another", "Mentions loaded from cache. Refreshing.", false},
           Case{"the first again, kept", "Home loaded from cache. 191 items.", false},
           Case{"not ASCII", wxString::FromUTF8("Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80 done."),
                false},
           Case{"too long to fit", wxString('w', 200), true},
           Case{"two lines", "one\ntwo", true},
       }) {
    SCOPED_TRACE(c.what);
    const std::size_t before = kept->paints_left_to_wx();
    const auto painted = pixels(ours.bar, c.text);
    EXPECT_EQ(kept->paints_left_to_wx() - before, c.by_wx ? 1u : 0u);
    EXPECT_NE(painted, blank) << "nothing was painted";
    EXPECT_TRUE(painted == pixels(wx.bar, c.text)) << "the bar looks unlike wx's own";
  }
  ours.frame->Destroy();
  wx.frame->Destroy();
  wxTheApp->ProcessIdle();
}
#endif

}  // namespace
}  // namespace ferrow
