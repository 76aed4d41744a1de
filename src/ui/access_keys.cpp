/*
 * Finds, hands out and checks the "&" markers in the labels of a window's controls and menus. The
 * string functions at the bottom rest on marker_at, which decides what counts as a marker, so
 * reading, removing and assigning agree with each other. For a window or a menu, labels are
 * gathered into a vector, assign_access_keys returns a vector in the same order, and changed
 * entries are written back by index. The set of taken keys carries state through one group, and
 * each menu starts with an empty one. The problem functions gather labels the same way but change
 * nothing and return sentences.
 */
#include "ui/access_keys.hpp"

#include <map>
#include <optional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "app/commands.hpp"
#include "ui/accessibility.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace ferrow::ui {

namespace {

// Keys are compared in lower case, so "&Save" and "&send" count as the same key.
wxUniChar folded(wxUniChar c) { return static_cast<wxUniChar>(wxTolower(c)); }

bool key_character(wxUniChar c) { return wxIsalnum(c); }

// Where the marked character sits in `text`, or none.
std::optional<std::size_t> marker_at(const wxString& text) {
  // Stopping one short of the end keeps text[i + 1] valid, and a trailing "&" marks nothing. In
  // "Save && &Exit" the pair at 5 and 6 is skipped and the "&" at 8 gives 9, the index of "E".
  for (std::size_t i = 0; i + 1 < text.length(); ++i) {
    if (text[i] == '\t') break;
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    if (text[i + 1] == '\t') break;
    return i + 1;
  }
  return std::nullopt;
}

// The label with a key on the first free character, or none when all are taken.
std::optional<wxString> with_free_key(const wxString& label, std::set<wxUniChar>& taken) {
  // The old marker goes first, so the label never ends up with two.
  const wxString plain = without_access_key(label);
  const std::size_t end = std::min(plain.find('\t'), plain.length());
  std::vector<std::size_t> word_starts;
  std::vector<std::size_t> others;
  bool after_space = true;
  for (std::size_t i = 0; i < end; ++i) {
    const wxUniChar c = plain[i];
    // A literal "&&" is stepped over as a pair, so no marker is inserted between its halves.
    if (c == '&' && i + 1 < end && plain[i + 1] == '&') {
      ++i;
      after_space = false;
      continue;
    }
    if (key_character(c)) (after_space ? word_starts : others).push_back(i);
    after_space = wxIsspace(c) || c == '-' || c == '/';
  }
  // The insert both tests and claims the key. With "s" taken, "Save as" has word starts 0 and 5;
  // "S" fails, "a" is free, and the result is "Save &as".
  for (const std::vector<std::size_t>* group : {&word_starts, &others})
    for (std::size_t i : *group)
      if (taken.insert(folded(plain[i])).second) {
        wxString keyed = plain;
        keyed.insert(i, "&");
        return keyed;
      }
  return std::nullopt;
}

bool is_field(wxWindow* window) {
  if (!dynamic_cast<wxControl*>(window)) return false;
  return !dynamic_cast<wxStaticText*>(window) && !dynamic_cast<wxStaticBox*>(window) &&
         !dynamic_cast<wxStaticLine*>(window) && !dynamic_cast<wxStaticBitmap*>(window) &&
         !dynamic_cast<wxButton*>(window) && !dynamic_cast<wxCheckBox*>(window) &&
         !dynamic_cast<wxRadioButton*>(window) && !dynamic_cast<wxToggleButton*>(window);
}

// A labelled control, and for a label the field it names.
struct Keyed {
  wxWindow* control;
  wxWindow* field = nullptr;
};

// Walks the children in their list order, which the pairing of a label with the field after it
// depends on. Top-level children are left out, as they form a group of their own.
void collect(wxWindow* parent, std::vector<Keyed>& out) {
  const wxWindowList& children = parent->GetChildren();
  for (auto it = children.begin(); it != children.end(); ++it) {
    wxWindow* child = *it;
    if (child->IsTopLevel()) continue;
    if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child) ||
        dynamic_cast<wxRadioButton*>(child) || dynamic_cast<wxToggleButton*>(child)) {
      if (!child->GetLabel().empty()) out.push_back({child});
      continue;
    }
    if (dynamic_cast<wxStaticText*>(child)) {
      auto next = it;
      ++next;
      // Only the very next sibling counts as the field; a text followed by anything else gets no
      // key.
      if (next != children.end() && is_field(*next)) out.push_back({child, *next});
      continue;
    }
    // Panels and other plain windows are entered, but a wxControl is not, so its inner windows are
    // not collected.
    if (!dynamic_cast<wxControl*>(child)) collect(child, out);
  }
}

void link_label(wxWindow* label, wxWindow* field) {
#ifdef __WXGTK__
  GtkWidget* widget = label->GetHandle();
  GtkWidget* target = accessible_widget(field);
  if (widget && GTK_IS_LABEL(widget) && target)
    gtk_label_set_mnemonic_widget(GTK_LABEL(widget), target);
#else
  (void)label;
  (void)field;
#endif
}

// Each later label is compared with the first holder of its key, so three labels sharing one key
// give two sentences, both naming the first. A label can also be reported for a reserved key and a
// shared one.
void report_duplicates(const std::vector<wxString>& labels, const std::string& where,
                       const std::set<wxUniChar>& reserved, std::vector<std::string>& problems) {
  std::map<wxUniChar, wxString> first;
  for (const wxString& label : labels) {
    const wxUniChar key = access_key(label);
    if (key == 0) continue;
    const std::string shown = without_access_key(label.BeforeFirst('\t')).utf8_string();
    const std::string key_text = wxString(key).Upper().utf8_string();
    if (reserved.count(key))
      problems.push_back(where + ": \"" + shown + "\" uses Alt+" + key_text +
                         ", which is also a shortcut");
    const auto [at, fresh] = first.emplace(key, label);
    if (!fresh)
      problems.push_back(where + ": \"" + without_access_key(at->second).utf8_string() +
                         "\" and \"" + shown + "\" share the key " + key_text);
  }
}

std::string window_title(wxWindow* window) {
  const wxString title = window->GetLabel();
  return title.empty() ? window->GetName().utf8_string() : title.utf8_string();
}

}  // namespace

wxUniChar access_key(const wxString& label) {
  const std::optional<std::size_t> at = marker_at(label);
  return at ? folded(label[*at]) : wxUniChar(0);
}

wxString without_access_key(const wxString& label) {
  const std::optional<std::size_t> at = marker_at(label);
  if (!at) return label;
  wxString plain = label;
  // marker_at returns the index after the "&", so it is at least 1 and the subtraction cannot
  // wrap.
  plain.erase(*at - 1, 1);
  return plain;
}

std::vector<wxString> assign_access_keys(const std::vector<wxString>& labels,
                                         std::set<wxUniChar>& taken) {
  std::vector<wxString> result = labels;
  std::vector<bool> keeps(labels.size(), false);
  // Existing keys are claimed in a pass of their own, before any new one is given. For "Close" and
  // "&Copy", "c" is held for Copy first, so Close becomes "C&lose"; in a single pass Close would
  // take it. Of two labels with the same key, the earlier keeps it.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const wxUniChar key = access_key(labels[i]);
    keeps[i] = key != 0 && taken.insert(key).second;
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (keeps[i]) continue;
    const std::optional<wxString> keyed = with_free_key(labels[i], taken);
    result[i] = keyed ? *keyed : without_access_key(labels[i]);
  }
  return result;
}

std::set<wxUniChar> accelerator_alt_keys() {
  std::set<wxUniChar> keys;
  // Combinations with Ctrl or Shift, and keys whose name is longer than one byte, are left out, as
  // they cannot clash with Alt plus one character.
  for (const Accelerator& key : accelerator_table())
    if (key.alt && !key.ctrl && !key.shift && key.key.size() == 1)
      keys.insert(folded(wxUniChar(static_cast<unsigned char>(key.key[0]))));
  return keys;
}

void assign_window_access_keys(wxWindow* window) {
  std::vector<Keyed> controls;
  collect(window, controls);
  std::vector<wxString> labels;
  for (const Keyed& keyed : controls) labels.push_back(keyed.control->GetLabel());
  std::set<wxUniChar> taken;
  // The menu bar's keys are claimed before the controls get theirs, so no control is given a
  // top-level menu's key. The menu titles themselves are not changed.
  if (auto* frame = dynamic_cast<wxFrame*>(window); frame && frame->GetMenuBar()) {
    wxMenuBar* bar = frame->GetMenuBar();
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
      const wxUniChar key = access_key(bar->GetMenuLabel(i));
      if (key != 0) taken.insert(key);
    }
  }
  const std::vector<wxString> keyed = assign_access_keys(labels, taken);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (keyed[i] != labels[i]) controls[i].control->SetLabel(keyed[i]);
    // Linking does not depend on the label having changed, so a label that already had a good key
    // is tied to its field too.
    if (controls[i].field && access_key(keyed[i]) != 0)
      link_label(controls[i].control, controls[i].field);
  }
}

void assign_menu_access_keys(wxMenu* menu) {
  std::vector<wxMenuItem*> items;
  std::vector<wxString> labels;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    items.push_back(item);
    // The full item label, with marker and shortcut text, is read so that writing it back keeps
    // the shortcut after the tab.
    labels.push_back(item->GetItemLabel());
    if (item->GetSubMenu()) assign_menu_access_keys(item->GetSubMenu());
  }
  std::set<wxUniChar> taken;
  const std::vector<wxString> keyed = assign_access_keys(labels, taken);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (keyed[i] != labels[i]) items[i]->SetItemLabel(keyed[i]);
}

// Sub-menus are checked by recursion, with a title such as "File > Export" showing the path, and
// their problems come before this menu's own.
std::vector<std::string> menu_access_key_problems(wxMenu* menu, const std::string& title) {
  std::vector<std::string> problems;
  std::vector<wxString> labels;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    labels.push_back(item->GetItemLabel());
    if (wxMenu* sub = item->GetSubMenu()) {
      const std::vector<std::string> more = menu_access_key_problems(
          sub, title + " > " + without_access_key(item->GetItemLabelText()).utf8_string());
      problems.insert(problems.end(), more.begin(), more.end());
    }
  }
  report_duplicates(labels, title + " menu", {}, problems);
  return problems;
}

std::vector<std::string> access_key_problems(wxWindow* window) {
  std::vector<std::string> problems;
  std::vector<Keyed> controls;
  collect(window, controls);
  std::vector<wxString> labels;
  std::set<wxUniChar> reserved;
  if (auto* frame = dynamic_cast<wxFrame*>(window); frame && frame->GetMenuBar()) {
    wxMenuBar* bar = frame->GetMenuBar();
    reserved = accelerator_alt_keys();
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
      labels.push_back(bar->GetMenuLabel(i));
      const std::vector<std::string> more =
          menu_access_key_problems(bar->GetMenu(i), bar->GetMenuLabelText(i).utf8_string());
      problems.insert(problems.end(), more.begin(), more.end());
    }
  }
  // Controls join the menu titles in one list, so a control sharing a key with a top-level menu is
  // reported. Without a menu bar, `reserved` stays empty and only shared keys are found.
  for (const Keyed& keyed : controls) labels.push_back(keyed.control->GetLabel());
  report_duplicates(labels, window_title(window), reserved, problems);
  return problems;
}

}  // namespace ferrow::ui
