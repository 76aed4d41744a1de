#include "ui/list_cursor.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace ferrow::ui {

namespace {

#ifdef __WXGTK__
// Moves the GtkTreeView cursor to `row`. wx connects its selection handler with the list box as
// the handler's data; blocking exactly those handlers keeps the cursor move from reaching the
// core as a second selection, while the accessibility bridge still sees it and tells the screen
// reader.
void move_cursor(GtkTreeView* view, gpointer list, int row) {
  if (!view) return;
  GtkTreePath* current = nullptr;
  gtk_tree_view_get_cursor(view, &current, nullptr);
  const bool already = current && gtk_tree_path_get_depth(current) == 1 &&
                       gtk_tree_path_get_indices(current)[0] == row;
  if (current) gtk_tree_path_free(current);
  if (already) return;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
  const auto block = [&](bool on) {
    for (gpointer instance : {static_cast<gpointer>(selection), static_cast<gpointer>(view)}) {
      if (on)
        g_signal_handlers_block_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                        list);
      else
        g_signal_handlers_unblock_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                          list);
    }
  };
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  block(true);
  gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
  block(false);
  gtk_tree_path_free(path);
}
#endif

}  // namespace

void select_list_row(wxListBox* list, int row) {
  if (!list || row < 0 || static_cast<unsigned>(row) >= list->GetCount()) return;
  list->SetSelection(row);
#ifdef __WXGTK__
  move_cursor(GTK_TREE_VIEW(list->GetConnectWidget()), list, row);
#endif
}

void follow_list_selection(wxListBox* list) {
  if (!list) return;
#ifdef __WXGTK__
  const int row = list->GetSelection();
  if (row != wxNOT_FOUND) move_cursor(GTK_TREE_VIEW(list->GetConnectWidget()), list, row);
#endif
}

#ifdef __WXGTK__
void select_list_row(PostsListBox* list, int row) {
  if (!list || row < 0 || static_cast<unsigned>(row) >= list->GetCount()) return;
  list->SetSelection(row);
  move_cursor(list->tree_view(), list, row);
}

void follow_list_selection(PostsListBox* list) {
  if (!list) return;
  const int row = list->GetSelection();
  if (row != wxNOT_FOUND) move_cursor(list->tree_view(), list, row);
}
#endif

}  // namespace ferrow::ui
