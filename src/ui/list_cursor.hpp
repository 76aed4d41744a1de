#pragma once
// Selecting a list row the way the keyboard does. On GTK a wxListBox is a GtkTreeView whose
// keyboard cursor is apart from its selection: SetSelection alone leaves the cursor where it was,
// so the next arrow key moves from the old row and the screen reader, which follows the cursor,
// says nothing about the new one.

#include <wx/listbox.h>

#include "ui/posts_list_box.hpp"

namespace ferrow::ui {

// Selects `row` and puts the keyboard cursor on it, without a wx selection event (the program
// chose the row; the user did not). A row outside the list does nothing.
void select_list_row(wxListBox* list, int row);

// Puts the keyboard cursor back on the selected row, if any; for after rows were inserted.
void follow_list_selection(wxListBox* list);

#ifdef __WXGTK__
// The same for the Posts list.
void select_list_row(PostsListBox* list, int row);
void follow_list_selection(PostsListBox* list);
#endif

}  // namespace ferrow::ui
