#pragma once
// Where am I inside a dialog: the words, without the toolkit.

#include <string>

namespace ferrow {

// Whether a control name is one the toolkit gives by default ("text", "button", ...), which
// says nothing to the user.
bool is_default_control_name(const std::string& name);

// The spoken name of a focused control: its own name unless that is a default one, else its
// label without "&" when it has one, else the name unchanged.
std::string spoken_control_name(const std::string& name, const std::string& label);

// "{title} dialog", with ", {control}" when the control has a name.
std::string dialog_where_am_i_text(const std::string& title, const std::string& control);

}  // namespace ferrow
