#pragma once
// The small dialog in which a direct message is written: a recipient and a message.

#include <string>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "compose/direct_messages.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

class DirectMessageDialog final : public wxDialog {
 public:
  DirectMessageDialog(wxWindow* parent, Feedback& feedback, const DirectMessageRequest& request);

  std::string get_username() const;
  std::string get_message() const;
  void set_username(const std::string& username);

  void on_autocomplete();
  void on_where_am_i();
  void on_spell_check();

 private:
  void update_title();
  void on_message_key(wxKeyEvent& event);
  void info(const std::string& text);
  void error(const std::string& text);
  void message(const std::string& text, bool is_error);

  Feedback& feedback_;
  DirectMessageRequest request_;
  wxTextCtrl* username_ = nullptr;
  wxTextCtrl* message_ = nullptr;
  bool searching_ = false;  // auto-complete waits for the server
};

DirectMessageResult run_direct_message_dialog(wxWindow* parent, Feedback& feedback,
                                              const DirectMessageRequest& request);

}  // namespace ferrow::ui
