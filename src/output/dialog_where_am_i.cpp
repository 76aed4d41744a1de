/*
 * Chooses the words that tell a user which dialog and control has the focus, using plain string
 * functions that keep no state.
 */
#include "output/dialog_where_am_i.hpp"

#include "base/strings.hpp"

namespace ferrow {

bool is_default_control_name(const std::string& name) {
  for (const char* d : {"text", "check", "button", "choice", "listBox", "comboBox"})
    if (name == d) return true;
  return false;
}

std::string spoken_control_name(const std::string& name, const std::string& label) {
  // A default name is still the last resort: "button" labelled "&Save" gives "Save", but with an
  // empty label stays "button".
  if (!name.empty() && !is_default_control_name(name)) return name;
  std::string plain = replace_all(label, "&", "");
  if (!plain.empty()) return plain;
  return name;
}

std::string dialog_where_am_i_text(const std::string& title, const std::string& control) {
  return control.empty() ? title + " dialog" : title + " dialog, " + control;
}

}  // namespace ferrow
