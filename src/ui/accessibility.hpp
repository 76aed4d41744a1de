#pragma once
// Accessible names as a screen reader reads them. On GTK, wx's SetName does not reach ATK, so
// the name is set on the native widget that takes the focus.

#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/string.h>
#include <wx/window.h>

#ifdef __WXGTK__
typedef struct _GtkWidget GtkWidget;
#endif

namespace ferrow::ui {

// Gives a control its caption as accessible name (and wx name); with `tooltip` the caption is
// also its tooltip, which becomes the accessible description.
void set_accessible_name(wxWindow* control, const wxString& caption, bool tooltip = false);

// Makes a list box (or the Posts list) read as a list (not as a one-column table).
void make_accessible_list(wxControl* list);

// A wx dialog is a plain top-level window to GTK; this makes it read as a dialog.
void make_accessible_dialog(wxWindow* dialog);

// The status bar reads as a status bar whose name is its current text.
void set_status_bar_accessible_text(wxStatusBar* bar, const wxString& text);

#ifdef __WXGTK__
// The native widget that takes the focus: for list boxes and multi-line fields the inner view,
// not the scrolled window around it.
GtkWidget* accessible_widget(wxWindow* control);
#endif

}  // namespace ferrow::ui
