// Rows the program selects in a real wx list box under Xvfb: the keyboard cursor moves with the
// selection, so the next arrow key goes on from the chosen row, and the core hears no selection
// of its own making.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listbox.h>

#include <gtk/gtk.h>

#include "ui/list_cursor.hpp"

namespace ferrow {
namespace {
using ui::follow_list_selection;
using ui::select_list_row;

class ListCursorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (wxTheApp) return;
    static int argc = 1;
    static char name[] = "ferrow_gui_tests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
  }

  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Lists");
    list_ = new wxListBox(frame_, wxID_ANY);
    list_->Set(rows({"one", "two", "three", "four", "five", "six"}));
    list_->Bind(wxEVT_LISTBOX,
                [this](wxCommandEvent& event) { events_.push_back(event.GetSelection()); });
    frame_->Show();
    list_->SetFocus();
    settle();
  }
  void TearDown() override {
    frame_->Destroy();
    settle();
  }

  static wxArrayString rows(std::initializer_list<const char*> texts) {
    wxArrayString items;
    for (const char* text : texts) items.Add(text);
    return items;
  }
  static void settle() {
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  }
  GtkTreeView* view() const { return GTK_TREE_VIEW(list_->GetConnectWidget()); }
  int cursor_row() const {
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view(), &path, nullptr);
    const int row = path ? gtk_tree_path_get_indices(path)[0] : -1;
    if (path) gtk_tree_path_free(path);
    return row;
  }
  // What the Down key does in a GtkTreeView: its key binding emits this signal.
  void press_down() {
    gboolean handled = FALSE;
    g_signal_emit_by_name(view(), "move-cursor", GTK_MOVEMENT_DISPLAY_LINES, 1, FALSE, FALSE,
                          &handled);
    settle();
  }

  wxFrame* frame_ = nullptr;
  wxListBox* list_ = nullptr;
  std::vector<int> events_;
};

TEST_F(ListCursorTest, TheNextDownGoesOnFromTheRowTheProgramChose) {
  select_list_row(list_, 1);
  press_down();  // the user is on row 3 now
  events_.clear();

  // Find, a restored position, a refill: each one chooses a row far from the cursor.
  struct Case {
    const char* what;
    bool refill;
    int chosen;
  };
  for (const Case& c : {Case{"jump forward", false, 4}, Case{"jump back", false, 0},
                        Case{"after a refill", true, 3}, Case{"last row", false, 5}}) {
    SCOPED_TRACE(c.what);
    if (c.refill) list_->Set(rows({"a", "b", "c", "d", "e", "f"}));
    select_list_row(list_, c.chosen);
    settle();
    EXPECT_EQ(list_->GetSelection(), c.chosen);
    EXPECT_EQ(cursor_row(), c.chosen);
    EXPECT_TRUE(events_.empty()) << "the program's own choice reached the core as a selection";
    press_down();
    const int next = std::min(c.chosen + 1, 5);
    EXPECT_EQ(list_->GetSelection(), next);
    if (next != c.chosen) {
      EXPECT_EQ(events_, std::vector<int>{next});
    }
    events_.clear();
  }
}

TEST_F(ListCursorTest, RowsOutsideTheListChangeNothing) {
  select_list_row(list_, 2);
  for (int row : {-1, 6, 100}) select_list_row(list_, row);
  EXPECT_EQ(list_->GetSelection(), 2);
  EXPECT_EQ(cursor_row(), 2);
  select_list_row(nullptr, 0);
}

// A live row inserted above the selection pushes the selected row down; the cursor stays with it.
TEST_F(ListCursorTest, InsertedRowsAboveTheSelectionKeepTheCursorOnTheSelectedRow) {
  select_list_row(list_, 2);
  list_->Insert("new", 0);
  follow_list_selection(list_);
  settle();
  EXPECT_EQ(list_->GetStringSelection(), "three");
  EXPECT_EQ(cursor_row(), list_->GetSelection());
  events_.clear();
  press_down();
  EXPECT_EQ(list_->GetStringSelection(), "four");
}

}  // namespace
}  // namespace ferrow
