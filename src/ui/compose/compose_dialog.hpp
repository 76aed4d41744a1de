#pragma once
// The one dialog in which posts, replies, quotes, thread parts and edits are written. It shows
// what the compose core decides (count, checks, where am I) and sends nothing itself.

#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "compose/compose_request.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

class ComposeDialog final : public wxDialog {
 public:
  ComposeDialog(wxWindow* parent, Feedback& feedback, const ComposeRequest& request);

  // Every field as it stands.
  ComposeFields fields() const;
  // Valid after the dialog closed with OK.
  const ComposeValues& values() const { return values_; }

  std::string get_text() const { return values_.text; }
  std::string get_visibility() const { return values_.visibility; }
  std::string get_spoiler_text() const { return values_.spoiler_text; }
  std::optional<std::string> get_media_path() const { return values_.media_path; }
  std::string get_alt_text() const { return values_.alt_text; }
  bool get_thread_mode() const { return values_.thread_mode; }
  std::optional<std::string> get_scheduled_at() const { return values_.scheduled_at; }
  std::optional<Json> get_poll() const { return values_.poll; }

  // Where the dialog's information and error boxes go; tests catch them here.
  using MessageBox = std::function<void(const std::string& text, bool error)>;
  void set_message_box(MessageBox box) { message_box_ = std::move(box); }

  // OK with its checks; an error keeps the dialog open.
  void try_ok();
  void on_autocomplete();
  void on_where_am_i();
  void on_spell_check();

 private:
  void build();
  void apply(const ComposeFields& fields);
  void update_title();
  void update_enabled();
  void changed();
  void on_text_key(wxKeyEvent& event);
  void on_add_option();
  void on_remove_option();
  void on_browse();
  void on_poll_toggled();
  void info(const std::string& text) { message_box_(text, false); }
  void error(const std::string& text) { message_box_(text, true); }
  static std::string selection(const wxComboBox* box);
  static void select(wxComboBox* box, const std::string& value);

  Feedback& feedback_;
  ComposeRequest request_;
  std::vector<ScheduleDate> dates_;
  LengthWarning length_warning_;
  ComposeValues values_;
  MessageBox message_box_;
  bool searching_ = false;  // auto-complete waits for the server

  wxTextCtrl* text_ = nullptr;
  wxComboBox* visibility_ = nullptr;
  wxCheckBox* content_warning_ = nullptr;
  wxTextCtrl* warning_text_ = nullptr;
  wxCheckBox* thread_mode_ = nullptr;
  wxCheckBox* schedule_ = nullptr;
  wxComboBox* schedule_date_ = nullptr;
  wxComboBox* schedule_hour_ = nullptr;
  wxComboBox* schedule_minute_ = nullptr;
  wxComboBox* schedule_ampm_ = nullptr;
  wxCheckBox* poll_ = nullptr;
  wxTextCtrl* option_text_ = nullptr;
  wxButton* add_option_ = nullptr;
  wxButton* remove_option_ = nullptr;
  wxListBox* poll_options_ = nullptr;
  wxComboBox* poll_duration_ = nullptr;
  wxCheckBox* poll_multiple_ = nullptr;
  wxCheckBox* poll_hide_totals_ = nullptr;
  std::vector<wxWindow*> media_controls_;
  wxTextCtrl* media_path_ = nullptr;
  wxTextCtrl* alt_text_ = nullptr;
};

// Shows a compose dialog and answers with what the user left in it.
ComposeResult run_compose_dialog(wxWindow* parent, Feedback& feedback,
                                 const ComposeRequest& request);

}  // namespace ferrow::ui
