/*
 * Returns the wxWidgets version of the headers compiled against, dotted.
 */
#include <wx/defs.h>
#include <wx/version.h>

#include <string>

namespace ferrow::ui {
std::string toolkit_version() { return std::string(wxVERSION_NUM_DOT_STRING); }
}  // namespace ferrow::ui
