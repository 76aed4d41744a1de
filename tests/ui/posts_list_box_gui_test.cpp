// The Posts list under Xvfb: rows in and out, the events the window listens to, and what the view
// reads of its rows: a fill and a live row cost the visible rows, not the list's length, while
// the cells keep the whole row texts the screen reader reads.

#include <gtest/gtest.h>

#include <algorithm>

#include <wx/app.h>
#include <wx/frame.h>

#include <gtk/gtk.h>

#include "support/wx_test.hpp"
#include "ui/posts_list_box.hpp"

namespace ferrow {
namespace {
using ui::painted_prefix_bytes;
using ui::PostsListBox;

TEST(PaintedPrefix, CutsOnlyWhatCannotShow) {
  const int width = 10 * ui::MIN_GLYPH_WIDTH;  // room for 11 glyphs
  const std::string a_acute = "a\xCC\x81";     // "a" and a combining acute accent
  struct Case {
    const char* what;
    std::string text;
    std::size_t bytes;
  };
  for (const Case& c : {
           Case{"short text whole", "short", 5},
           Case{"exactly the room", std::string(11, 'x'), 11},
           Case{"cut after the room", std::string(40, 'x'), 11},
           Case{"never inside a character", std::string(20, 'x').replace(10, 1, "\xC3\xA9"), 12},
           Case{"two-byte characters count once",
                std::string(30, 'x').insert(0, "\xC3\xA9\xC3\xA9"), 13},
           Case{"marks take no room", a_acute + a_acute + std::string(30, 'x'), 15},
           Case{"emoji count once", "\xF0\x9F\x98\x80" + std::string(30, 'x'), 14},
           Case{"empty", "", 0},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(painted_prefix_bytes(c.text, width), c.bytes);
  }
  EXPECT_EQ(painted_prefix_bytes(std::string(10, 'x'), 0), 1u) << "a list without width";

  // With the font's own widths: 'x' takes 5 pixels, a tab none, the rest as before.
  ui::AsciiWidths widths = ui::narrowest_ascii_widths();
  widths['x'] = 5;
  for (const Case& c : {
           Case{"wide characters show fewer", std::string(40, 'x'), 5},
           Case{"a control takes no room", std::string(20, '\t') + std::string(40, 'x'), 25},
           Case{"others keep the least width", std::string(2, 'x') + std::string(40, 'y'), 8},
           Case{"whole when short", "xxx", 3},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(painted_prefix_bytes(c.text, 20, widths), c.bytes);
  }
}

class PostsListBoxTest : public testing::WxTest<> {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Posts", wxDefaultPosition, wxSize(600, 400));
    list_ = new PostsListBox(frame_, wxID_ANY);
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
      selected_.push_back(event.GetSelection());
      selected_texts_.push_back(event.GetString().utf8_string());
    });
    list_->Bind(wxEVT_LISTBOX_DCLICK,
                [this](wxCommandEvent& event) { activated_.push_back(event.GetSelection()); });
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
  GtkTreeView* view() const { return list_->tree_view(); }
  // The names the accessibility bridge gives the cells of the first `count` rows.
  std::vector<std::string> cell_names(int count) const {
    AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(view()));
    std::vector<std::string> names;
    for (int row = 0; row < count; ++row) {
      AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, 0);
      names.push_back(cell && atk_object_get_name(cell) ? atk_object_get_name(cell) : "");
      if (cell) g_object_unref(cell);
    }
    return names;
  }
  static std::vector<std::string> numbered(std::size_t count, const std::string& prefix) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < count; ++i) rows.push_back(prefix + std::to_string(i));
    return rows;
  }

  wxFrame* frame_ = nullptr;
  PostsListBox* list_ = nullptr;
  std::vector<int> selected_;
  std::vector<std::string> selected_texts_;
  std::vector<int> activated_;
};

TEST_F(PostsListBoxTest, RowsGoInAndTheSelectionStaysWithItsRow) {
  list_->set_rows({"one", "two", "three"});
  EXPECT_EQ(list_->GetCount(), 3u);
  EXPECT_EQ(list_->GetSelection(), wxNOT_FOUND);
  list_->SetSelection(1);
  list_->insert_rows(0, {"new 1", "new 2"});
  list_->insert_rows(99, {"last"});
  settle();
  ASSERT_EQ(list_->GetCount(), 6u);
  for (unsigned row = 0; row < 6; ++row)
    EXPECT_EQ(list_->GetString(row).utf8_string(),
              (std::vector<std::string>{"new 1", "new 2", "one", "two", "three", "last"}[row]));
  EXPECT_EQ(list_->GetSelection(), 3);
  EXPECT_EQ(list_->GetStringSelection(), "two");
  EXPECT_EQ(list_->GetString(6), "");

  list_->set_rows({"a", "b"});
  EXPECT_EQ(list_->GetCount(), 2u);
  EXPECT_EQ(list_->GetSelection(), wxNOT_FOUND) << "a fill leaves nothing selected";
  list_->SetSelection(5);
  EXPECT_EQ(list_->GetSelection(), wxNOT_FOUND);
  list_->set_rows({});
  EXPECT_EQ(list_->GetCount(), 0u);
  settle();
  EXPECT_TRUE(selected_.empty()) << "the program's changes reached the core as a selection";
}

// The user's moves come as one selection event each, with the row and its text; an activated row
// (Enter, a double click) as the list box's double click.
TEST_F(PostsListBoxTest, TheUsersSelectionAndActivationReachTheWindow) {
  list_->set_rows({"one", "two", "three"});
  list_->SetSelection(0);
  settle();
  // The Down key's binding.
  ASSERT_TRUE(gtk_bindings_activate(G_OBJECT(view()), GDK_KEY_Down, GdkModifierType(0)));
  settle();
  EXPECT_EQ(selected_, std::vector<int>{1});
  EXPECT_EQ(selected_texts_, std::vector<std::string>{"two"});
  GtkTreePath* path = gtk_tree_path_new_from_indices(2, -1);
  gtk_tree_view_row_activated(view(), path, gtk_tree_view_get_column(view(), 0));
  gtk_tree_path_free(path);
  EXPECT_EQ(activated_, std::vector<int>{2});
}

// The screen reader reads whole rows, also where the column shows only their start, and the list
// keeps the role the window gives it (a list) while its rows are replaced: a role the reader is
// told changed, even for a moment, is the role it keeps.
TEST_F(PostsListBoxTest, CellsReadTheWholeRowTexts) {
  AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(view()));
  atk_object_set_role(table, ATK_ROLE_LIST);
  int role_changes = 0;
  const gulong watch = g_signal_connect(
      table, "notify::accessible-role",
      G_CALLBACK(+[](GObject*, GParamSpec*, gpointer count) { ++*static_cast<int*>(count); }),
      &role_changes);
  const std::string long_row = "Alice: " + std::string(3000, 'w') + " end";
  list_->set_rows({"short row", long_row});
  settle();
  EXPECT_EQ(cell_names(2), (std::vector<std::string>{"short row", long_row}));
  list_->set_rows({});
  list_->set_rows({"short row", long_row});
  settle();
  // Thousands of rows come and go in one pass each.
  list_->set_rows(numbered(3000, "row "));
  settle();
  list_->set_rows({"short row", long_row});
  settle();
  g_signal_handler_disconnect(table, watch);
  EXPECT_EQ(role_changes, 0);
  EXPECT_EQ(atk_object_get_role(table), ATK_ROLE_LIST);
  EXPECT_EQ(cell_names(2), (std::vector<std::string>{"short row", long_row}));
  list_->insert_rows(0, {"live row"});
  settle();
  EXPECT_EQ(cell_names(3), (std::vector<std::string>{"live row", "short row", long_row}));
}

// A fill of thousands of rows, and a live row on top of them, read the rows the view shows and
// not the others.
TEST_F(PostsListBoxTest, AFillAndALiveRowReadOnlyTheVisibleRows) {
  list_->set_rows(numbered(20, "first "));
  settle();
  const std::size_t visible = list_->cells_filled();
  ASSERT_GT(visible, 0u);

  const std::size_t before_fill = list_->cells_filled();
  list_->set_rows(numbered(5000, "row "));
  settle();
  const std::size_t fill = list_->cells_filled() - before_fill;
  EXPECT_LT(fill, 500u) << "a fill of 5000 read " << fill << " cells";

  const std::size_t before_insert = list_->cells_filled();
  list_->insert_rows(0, {"live"});
  settle();
  const std::size_t insert = list_->cells_filled() - before_insert;
  EXPECT_LT(insert, 500u) << "one live row read " << insert << " cells";
  EXPECT_EQ(list_->GetString(0), "live");
  EXPECT_EQ(list_->GetCount(), 5001u);
}

// A fill onto the rows there are keeps them and changes their texts: every cell the screen
// reader holds reads the new text from a cell it has not seen before (a known cell selected
// again goes unread), the rows beyond come or go, the cursor and the selection are gone as from
// an emptied list, and only the rows the view has filled a cell from come anew, also where most
// rows go or come.
TEST_F(PostsListBoxTest, AFillOverExistingRowsReadsOnlyTheNewTexts) {
  AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(view()));
  const auto cell_name = [&](int row) {
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, 0);
    std::string name = cell && atk_object_get_name(cell) ? atk_object_get_name(cell) : "";
    if (cell) g_object_unref(cell);
    return name;
  };
  const auto cursor_row = [&] {
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view(), &path, nullptr);
    const int row = path ? gtk_tree_path_get_indices(path)[0] : -1;
    if (path) gtk_tree_path_free(path);
    return row;
  };
  list_->set_rows(numbered(300, "old "));
  settle();
  list_->SetSelection(250);
  GtkTreePath* path = gtk_tree_path_new_from_indices(250, -1);
  gtk_tree_view_set_cursor(view(), path, nullptr, FALSE);
  gtk_tree_path_free(path);
  settle();
  ASSERT_EQ(cell_name(250), "old 250");
  ASSERT_EQ(cell_name(0), "old 0");

  int changed = 0;
  const gulong watch = g_signal_connect(
      gtk_tree_view_get_model(view()), "row-deleted",
      G_CALLBACK(+[](GtkTreeModel*, GtkTreePath*, gpointer count) { ++*static_cast<int*>(count); }),
      &changed);
  struct Case {
    const char* what;
    std::size_t count;
    std::vector<int> rows;
  };
  for (const Case& c :
       {Case{"fewer rows", 260, {0, 1, 250, 259}}, Case{"more rows", 400, {0, 250, 259, 260, 399}},
        Case{"as many", 400, {0, 250, 399}}, Case{"far more rows", 2000, {0, 250, 399, 400, 1999}},
        Case{"far fewer rows", 20, {0, 19}}}) {
    SCOPED_TRACE(c.what);
    const std::string prefix = std::string(c.what) + " ";
    changed = 0;
    AtkObject* held = atk_table_ref_at(ATK_TABLE(table), 0, 0);
    list_->set_rows(numbered(c.count, prefix));
    EXPECT_EQ(list_->GetCount(), c.count);
    EXPECT_EQ(list_->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(cursor_row(), -1) << "the cursor stayed on a row whose text changed";
    EXPECT_LT(changed, 100) << "rows never shown went and came";
    settle();
    AtkObject* now = atk_table_ref_at(ATK_TABLE(table), 0, 0);
    EXPECT_NE(now, held) << "the screen reader's cell of a row whose text changed stayed";
    AtkStateSet* states = atk_object_ref_state_set(held);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT))
        << "the screen reader's cell of a row that went still reads as there";
    g_object_unref(states);
    g_object_unref(now);
    g_object_unref(held);
    for (int row : c.rows) EXPECT_EQ(cell_name(row), prefix + std::to_string(row));
    EXPECT_EQ(list_->GetString(static_cast<unsigned>(c.count - 1)),
              prefix + std::to_string(c.count - 1));
  }
  g_signal_handler_disconnect(gtk_tree_view_get_model(view()), watch);
  EXPECT_TRUE(selected_.empty());
}

// A text is laid out once to be painted: a repaint lays out nothing, a live row on top lays out
// its own text while the rows it pushes down keep theirs, and a fill of the texts just shown
// lays out none of them again.
TEST_F(PostsListBoxTest, APaintLaysOutOnlyTheTextsItHasNotShown) {
  int draws = 0;
  const gulong watch = g_signal_connect(
      view(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return FALSE;
      }),
      &draws);
  // Until the view has painted once more, with the frame clock's pace.
  const auto paint = [&] {
    const int before = draws;
    gtk_widget_queue_draw(GTK_WIDGET(view()));
    for (int i = 0; i < 400 && draws == before; ++i) {
      wxTheApp->Yield(true);
      g_usleep(5000);
    }
    ASSERT_GT(draws, before) << "the view never painted";
  };
  list_->set_rows(numbered(50, "row "));
  paint();
  const std::size_t first = list_->layouts_made();
  ASSERT_GT(first, 5u);
  paint();
  EXPECT_EQ(list_->layouts_made(), first) << "a repaint laid the rows out again";
  list_->insert_rows(0, {"live"});
  list_->SetSelection(0);
  paint();
  EXPECT_EQ(list_->layouts_made(), first + 1);
  list_->set_rows(numbered(50, "other "));
  paint();
  const std::size_t other = list_->layouts_made();
  EXPECT_GT(other, first + 1);
  list_->set_rows(numbered(50, "row "));
  paint();
  EXPECT_EQ(list_->layouts_made(), other) << "a fill of texts just shown laid them out again";
  g_signal_handler_disconnect(view(), watch);
}

// Rows whose texts come when asked: a fill of thousands asks for the rows that show, each row
// asks once whoever reads it (the view, the screen reader's cell, the selection), and a live row
// on top asks for its own text by its new place while the rows below keep theirs.
TEST_F(PostsListBoxTest, LazyRowsAskForTheTextsTheyShowOnce) {
  std::vector<std::string> texts = numbered(5000, "row ");
  std::vector<std::size_t> asked;
  auto source = [&](std::size_t row) {
    asked.push_back(row);
    return row < texts.size() ? texts[row] : std::string("beyond");
  };
  list_->set_rows(5000, source);
  settle();
  ASSERT_EQ(list_->GetCount(), 5000u);
  EXPECT_FALSE(asked.empty()) << "the visible rows were never painted";
  EXPECT_LT(asked.size(), 200u) << "a fill of 5000 asked for " << asked.size() << " texts";
  EXPECT_EQ(cell_names(2), (std::vector<std::string>{"row 0", "row 1"}));

  list_->SetSelection(4000);
  settle();
  EXPECT_EQ(list_->GetStringSelection(), "row 4000");
  EXPECT_EQ(list_->GetString(4000), "row 4000");
  EXPECT_EQ(cell_names(2), (std::vector<std::string>{"row 0", "row 1"}));
  std::vector<std::size_t> unique = asked;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::adjacent_find(unique.begin(), unique.end()), unique.end())
      << "a row asked for its text twice";

  texts.insert(texts.begin(), "live");
  asked.clear();
  list_->insert_rows(0, 1, source);
  settle();
  EXPECT_EQ(list_->GetString(0), "live");
  EXPECT_EQ(list_->GetString(4001), "row 4000");
  EXPECT_EQ(list_->GetSelection(), 4001);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), 0u), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), 4001u), 0) << "a row read again after moving";

  list_->set_rows(2, source);
  EXPECT_EQ(list_->GetString(1), "row 0") << "a fill forgets the texts read before";
  list_->set_rows({});
}

}  // namespace
}  // namespace ferrow
