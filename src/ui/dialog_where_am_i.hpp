#pragma once
// Where am I (Ctrl+Shift+I) inside dialogs.

#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/window.h>

#include "output/feedback.hpp"

namespace ferrow::ui {

// True when `window` is `parent` or lies anywhere below it; false for no window.
bool window_contains(const wxWindow* parent, const wxWindow* window);

// The spoken name of the dialog's focused control; empty when the focus is elsewhere.
std::string focused_control_name(const wxWindow* dialog);

// Speaks "{title} dialog" and, when the focused control has a name, ", {name}".
void speak_dialog_where_am_i(const wxDialog* dialog, Feedback& feedback);

// Gives the dialog Ctrl+Shift+I, bound to `handler`, or to speak_dialog_where_am_i.
void bind_dialog_where_am_i(wxDialog* dialog, Feedback& feedback,
                            std::function<void()> handler = {});

}  // namespace ferrow::ui
