#pragma once
// The Filters Manager window and its two edit windows.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "dialogs/filters_manager.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

// A caption above a control whose "&" letter moves the focus to the control (Alt+letter), as
// the caption of a check box or button does.
class AccessKeys {
 public:
  explicit AccessKeys(wxDialog* dialog);
  // Adds the caption to `sizer` and names `control` by it (without the "&").
  void caption(wxSizer* sizer, const wxString& text, wxWindow* control);
  // A text field holding `value` under its caption, both added to `sizer`.
  wxTextCtrl* text_field(wxSizer* sizer, const wxString& text, const std::string& value);

 private:
  void on_key(wxKeyEvent& event);
  wxDialog* dialog_;
  std::map<int, wxWindow*> targets_;
};

class LocalFilterEditDialog : public wxDialog {
 public:
  LocalFilterEditDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                        const Json* filter);
  LocalFilterAnswer get_filter() const;

 private:
  AccessKeys keys_;
  wxTextCtrl* name_;
  wxCheckBox* enabled_;
  wxTextCtrl* text_;
  std::vector<wxCheckBox*> categories_;
};

class ServerFilterEditDialog : public wxDialog {
 public:
  ServerFilterEditDialog(wxWindow* parent, Feedback& feedback);
  ServerFilterAnswer get_values() const;

 private:
  AccessKeys keys_;
  wxTextCtrl* name_;
  wxTextCtrl* text_;
  wxCheckBox* whole_word_;
  std::vector<wxCheckBox*> contexts_;
  wxChoice* action_;
  wxChoice* duration_;
};

class FiltersManagerDialog : public wxDialog, public FiltersManagerView {
 public:
  FiltersManagerDialog(wxWindow* parent, Feedback& feedback, FiltersManagerModel& model);
  ~FiltersManagerDialog() override;
  // How the modal run ended.
  FiltersWindowEnd run();

  void show_local_rows(const std::vector<std::string>& rows,
                       std::optional<std::size_t> selected) override;
  void show_server_rows(const std::vector<std::string>& rows,
                        std::optional<std::size_t> selected) override;
  std::optional<LocalFilterAnswer> edit_local_filter(const std::string& title,
                                                     const Json* filter) override;
  void show_information(const std::string& text) override;
  bool confirm(const std::string& text, const std::string& title) override;
  void speak(const std::string& text) override { feedback_.speak(text); }

 private:
  wxWindow* local_page();
  wxWindow* server_page();
  void track_selection();

  Feedback& feedback_;
  FiltersManagerModel& model_;
  wxNotebook* notebook_;
  wxListBox* local_ = nullptr;
  wxListBox* server_ = nullptr;
};

}  // namespace ferrow::ui
