// Rows the program selects in a real wx list box and in the Posts list under Xvfb: the keyboard
// cursor moves with the selection, so the next arrow key goes on from the chosen row, and the
// core hears no selection of its own making.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listbox.h>

#include <gtk/gtk.h>

#include "support/wx_test.hpp"
#include "ui/list_cursor.hpp"
#include "ui/posts_list_box.hpp"

namespace ferrow {
namespace {
using ui::follow_list_selection;
using ui::select_list_row;

void fill(wxListBox* list, std::initializer_list<const char*> texts) {
  wxArrayString items;
  for (const char* text : texts) items.Add(text);
  list->Set(items);
}
void fill(ui::PostsListBox* list, std::initializer_list<const char*> texts) {
  list->set_rows(std::vector<std::string>(texts.begin(), texts.end()));
}
void insert_on_top(wxListBox* list, const char* text) { list->Insert(text, 0); }
void insert_on_top(ui::PostsListBox* list, const char* text) { list->insert_rows(0, {text}); }

template <typename List>
class ListCursorTest : public testing::WxTest<> {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Lists");
    list_ = new List(frame_, wxID_ANY);
    fill(list_, {"one", "two", "three", "four", "five", "six"});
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
  // What the Down key does in a GtkTreeView: its key binding, which emits move-cursor with the
  // arguments this GTK's signal takes (their number differs between 3.24 releases).
  void press_down() {
    ASSERT_TRUE(gtk_bindings_activate(G_OBJECT(view()), GDK_KEY_Down, GdkModifierType(0)));
    settle();
  }

  wxFrame* frame_ = nullptr;
  List* list_ = nullptr;
  std::vector<int> events_;
};

using Lists = ::testing::Types<wxListBox, ui::PostsListBox>;
TYPED_TEST_SUITE(ListCursorTest, Lists);

TYPED_TEST(ListCursorTest, TheNextDownGoesOnFromTheRowTheProgramChose) {
  select_list_row(this->list_, 1);
  this->press_down();  // the user is on row 3 now
  this->events_.clear();

  // Find, a restored position, a refill: each one chooses a row far from the cursor.
  struct Case {
    const char* what;
    bool refill;
    int chosen;
  };
  for (const Case& c : {Case{"jump forward", false, 4}, Case{"jump back", false, 0},
                        Case{"after a refill", true, 3}, Case{"last row", false, 5}}) {
    SCOPED_TRACE(c.what);
    if (c.refill) fill(this->list_, {"a", "b", "c", "d", "e", "f"});
    select_list_row(this->list_, c.chosen);
    this->settle();
    EXPECT_EQ(this->list_->GetSelection(), c.chosen);
    EXPECT_EQ(this->cursor_row(), c.chosen);
    EXPECT_TRUE(this->events_.empty())
        << "the program's own choice reached the core as a selection";
    this->press_down();
    const int next = std::min(c.chosen + 1, 5);
    EXPECT_EQ(this->list_->GetSelection(), next);
    if (next != c.chosen) {
      EXPECT_EQ(this->events_, std::vector<int>{next});
    }
    this->events_.clear();
  }
}

TYPED_TEST(ListCursorTest, RowsOutsideTheListChangeNothing) {
  select_list_row(this->list_, 2);
  for (int row : {-1, 6, 100}) select_list_row(this->list_, row);
  EXPECT_EQ(this->list_->GetSelection(), 2);
  EXPECT_EQ(this->cursor_row(), 2);
  select_list_row(static_cast<TypeParam*>(nullptr), 0);
}

// A live row inserted above the selection pushes the selected row down; the cursor stays with it.
TYPED_TEST(ListCursorTest, InsertedRowsAboveTheSelectionKeepTheCursorOnTheSelectedRow) {
  select_list_row(this->list_, 2);
  insert_on_top(this->list_, "new");
  follow_list_selection(this->list_);
  this->settle();
  EXPECT_EQ(this->list_->GetStringSelection(), "three");
  EXPECT_EQ(this->cursor_row(), this->list_->GetSelection());
  this->events_.clear();
  this->press_down();
  EXPECT_EQ(this->list_->GetStringSelection(), "four");
}

}  // namespace
}  // namespace ferrow
