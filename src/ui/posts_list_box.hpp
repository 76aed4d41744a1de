#pragma once
// The Posts list: a one-column list of row texts that costs what its visible rows cost. On GTK it
// is a GtkTreeView over a model that reads the texts in place, with rows of one fixed height and
// a column of a fixed width, so a fill or a row inserted on top measures nothing but the rows it
// paints. It reads to the screen reader as a wxListBox does: a list whose cells are named by the
// rows' texts. It sends wxEVT_LISTBOX when the user selects a row and wxEVT_LISTBOX_DCLICK when a
// row is activated. Elsewhere it is a wxListBox.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <wx/control.h>
#include <wx/listbox.h>

#include "timelines/list_views.hpp"

#ifdef __WXGTK__
typedef struct _GtkTreeView GtkTreeView;
typedef struct _GtkTreeModel GtkTreeModel;
typedef struct _GtkCellRenderer GtkCellRenderer;
#endif

namespace ferrow::ui {

// The least room, in pixels, each ASCII character takes in the list's font; control characters
// take none.
using AsciiWidths = std::array<std::uint8_t, 128>;

// The bytes of `text` that can show in `width` pixels: an ASCII character takes at least what
// `ascii` gives it, every other glyph `MIN_GLYPH_WIDTH` pixels, and marks and zero-width
// characters none. The whole text when it fits.
inline constexpr int MIN_GLYPH_WIDTH = 2;
const AsciiWidths& narrowest_ascii_widths();
std::size_t painted_prefix_bytes(std::string_view text, int width,
                                 const AsciiWidths& ascii = narrowest_ascii_widths());

// The text of a row by its place in the list, asked for when the list first needs it.
using RowTexts = PostRowTexts;

#ifdef __WXGTK__

class PostsListBox final : public wxControl {
 public:
  PostsListBox(wxWindow* parent, wxWindowID id);
  ~PostsListBox() override;

  // Replaces every row; the selection is gone afterwards.
  void set_rows(std::vector<std::string> rows);
  // Inserts `rows` before `index` (at the end beyond it); the selected row stays selected.
  void insert_rows(std::size_t index, std::vector<std::string> rows);
  // The same for `count` rows whose texts `texts` gives when a row is first painted, named for
  // the screen reader or read; each row asks once, until the rows are replaced. `texts` takes
  // the rows' places in the list as it is after the change and stays in use for later rows.
  void set_rows(std::size_t count, RowTexts texts);
  void insert_rows(std::size_t index, std::size_t count, RowTexts texts);

  // As wxListBox has them.
  unsigned int GetCount() const { return static_cast<unsigned int>(rows_.size()); }
  wxString GetString(unsigned int row) const;
  int GetSelection() const;
  wxString GetStringSelection() const;
  // Selects `row` (wxNOT_FOUND: none) and shows it; sends no event.
  void SetSelection(int row);

  GtkTreeView* tree_view() const { return view_; }
  // How many cells the view has filled from the rows so far: what a fill or an insertion costs
  // in the toolkit follows it.
  std::size_t cells_filled() const { return cells_filled_; }
  // How many shown texts the list has laid out to paint them since it was made.
  std::size_t layouts_made() const;
  // How many row texts the list has asked for since it was made.
  std::size_t texts_asked() const { return texts_asked_; }
  // The text of `row` (empty beyond the list), asked for now if it was not yet.
  const std::string& row_text(std::size_t row) const;
  GtkWidget* GetConnectWidget() override;

 protected:
  GdkWindow* GTKGetWindow(wxArrayGdkWindows& windows) const override;
  wxSize DoGetBestSize() const override;

 private:
  static void on_selection_changed(void* selection, PostsListBox* self);
  static void on_row_activated(GtkTreeView* view, void* path, void* column, PostsListBox* self);
  static void on_cell_data(void* column, void* renderer, GtkTreeModel* model, void* iter,
                           void* self);
  void fit_column();
  // `count` row slots before `index`, ready with the `count` texts from `texts` or waiting for
  // the source.
  void insert_slots(std::size_t index, std::string* texts, std::size_t count);
  // Makes the rows `count` new ones, the view taking them whole; the rows the view has read go
  // first, one at a time.
  void rebuild(std::string* texts, std::size_t count);
  // The rows after the first `count` go, the last first.
  void remove_rows_from(std::size_t count);
  // Makes the rows `count` new ones: the rows there are take their new texts in place, those the
  // view has read coming anew, and only the difference comes or goes.
  void replace_rows(std::string* texts, std::size_t count);
  void drop_cursor();

  struct Row {
    std::string text;
    bool ready = false;
    // The view has filled a cell with it: a painted row or a cell the screen reader holds.
    bool seen = false;
  };
  // Filled in as the rows are asked for.
  mutable std::vector<Row> rows_;
  RowTexts texts_;
  mutable std::size_t texts_asked_ = 0;
  GtkTreeView* view_ = nullptr;
  GtkTreeModel* model_ = nullptr;
  // An empty model of the same kind the view holds while a fill into an empty list is laid in.
  GtkTreeModel* stand_in_ = nullptr;
  GtkCellRenderer* renderer_ = nullptr;
  // Set while the program changes the rows or the selection: that is no user's selection.
  bool quiet_ = false;
  // The row last seen selected, so a selection event goes out once per change.
  int selected_ = -1;
  std::size_t cells_filled_ = 0;
  // The row whose text the cell renderer holds, until the rows change.
  static constexpr std::size_t NO_ROW = static_cast<std::size_t>(-1);
  std::size_t renderer_row_ = NO_ROW;
};

#else

class PostsListBox final : public wxListBox {
 public:
  PostsListBox(wxWindow* parent, wxWindowID id) : wxListBox(parent, id) {}
  void set_rows(const std::vector<std::string>& rows);
  void insert_rows(std::size_t index, const std::vector<std::string>& rows);
  // A wxListBox holds its texts: they are all asked for at once.
  void set_rows(std::size_t count, const RowTexts& texts);
  void insert_rows(std::size_t index, std::size_t count, const RowTexts& texts);
};

#endif

}  // namespace ferrow::ui
