/*
 * Passes names and roles of wx controls on to the ATK objects of their GTK widgets. Callers hand
 * in a wx window; accessible_widget picks the native widget that stands for it, and the two small
 * helpers write to its ATK object, doing nothing when the widget or the object is null. Outside
 * GTK only the wx name and tooltip are set, and the role functions have no effect.
 */
#include "ui/accessibility.hpp"

#include <wx/combobox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "ui/posts_list_box.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace ferrow::ui {

#ifdef __WXGTK__
namespace {

void set_atk_name(GtkWidget* widget, const wxString& name) {
  if (!widget) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible) atk_object_set_name(accessible, name.utf8_str());
}

void set_atk_role(GtkWidget* widget, AtkRole role) {
  if (!widget) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible) atk_object_set_role(accessible, role);
}

}  // namespace

// Needs a non-null control: a null one fails each cast and is then dereferenced in the last line.
// Callers check first.
GtkWidget* accessible_widget(wxWindow* control) {
  if (dynamic_cast<wxListBox*>(control) || dynamic_cast<wxSlider*>(control) ||
      dynamic_cast<PostsListBox*>(control))
    return control->GetConnectWidget();
  if (auto* text = dynamic_cast<wxTextCtrl*>(control))
    return text->IsMultiLine() ? text->GetConnectWidget() : text->GetHandle();
  return control->GetHandle();
}
#endif

void set_accessible_name(wxWindow* control, const wxString& caption, bool tooltip) {
  if (!control) return;
  control->SetName(caption);
  if (tooltip) control->SetToolTip(caption);
#ifdef __WXGTK__
  // An editable combo box keeps its text entry as the child of the outer GTK widget, so both get
  // the caption. The GTK_IS_BIN test guards the cast for a handle that is no such container.
  if (auto* combo = dynamic_cast<wxComboBox*>(control)) {
    GtkWidget* box = combo->GetHandle();
    set_atk_name(box, caption);
    if (box && GTK_IS_BIN(box)) set_atk_name(gtk_bin_get_child(GTK_BIN(box)), caption);
    return;
  }
  set_atk_name(accessible_widget(control), caption);
#endif
}

void make_accessible_list(wxControl* list) {
#ifdef __WXGTK__
  if (list) set_atk_role(list->GetConnectWidget(), ATK_ROLE_LIST);
#else
  (void)list;
#endif
}

void make_accessible_dialog(wxWindow* dialog) {
#ifdef __WXGTK__
  if (dialog) set_atk_role(dialog->GetHandle(), ATK_ROLE_DIALOG);
#else
  (void)dialog;
#endif
}

void set_status_bar_accessible_text(wxStatusBar* bar, const wxString& text) {
#ifdef __WXGTK__
  if (!bar) return;
  set_atk_role(bar->GetHandle(), ATK_ROLE_STATUSBAR);
  set_atk_name(bar->GetHandle(), text);
#else
  (void)bar;
  (void)text;
#endif
}

}  // namespace ferrow::ui
