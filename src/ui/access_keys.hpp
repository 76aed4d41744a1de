#pragma once
// Access keys ("&" in a label): one key per control within a window, one per item within a menu.
// Labels keep their text, so the accessible names (the text without "&") stay as they are.

#include <set>
#include <string>
#include <vector>

#include <wx/menu.h>
#include <wx/string.h>
#include <wx/window.h>

namespace ferrow::ui {

// The key a label carries: the character after a lone "&", lower-cased; 0 when it has none
// ("&&" is a literal ampersand).
wxUniChar access_key(const wxString& label);

// The label with its "&" marker removed ("&&" stays as written).
wxString without_access_key(const wxString& label);

// Gives each label a key no other of the group has, avoiding the keys in `taken` (lower-case)
// and adding the ones it gives. A label keeps its own key while it is free; otherwise it gets the
// first free letter that begins a word, else its first free letter or digit. A label with nothing
// free is left without a key. Anything after a tab (a menu's shortcut text) is kept untouched.
std::vector<wxString> assign_access_keys(const std::vector<wxString>& labels,
                                         std::set<wxUniChar>& taken);

// The Alt keys (lower-case) that the window's accelerators take, so no access key shadows them.
std::set<wxUniChar> accelerator_alt_keys();

// Gives every labelled control of `window` (buttons, check boxes, radio buttons, and each label
// that stands before a field) a unique key, keeping keys that are already unique; a label's key
// moves the focus to its field. Dialogs get this when shown (focus_when_shown).
void assign_window_access_keys(wxWindow* window);

// Every item of `menu` (and, separately, of each sub-menu) gets a unique key.
void assign_menu_access_keys(wxMenu* menu);

// What a user of `window` would trip over: two controls, two top-level menus, or two items of one
// menu that share a key, one sentence each. Empty when all is well.
std::vector<std::string> access_key_problems(wxWindow* window);
std::vector<std::string> menu_access_key_problems(wxMenu* menu, const std::string& title);

}  // namespace ferrow::ui
