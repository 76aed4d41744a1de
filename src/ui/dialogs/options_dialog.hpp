#pragma once
// The Options dialog: seven pages over the options model; every edit is the model's, the
// dialog only shows it and says what happened.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "dialogs/options.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

// `caption` with "&" before its first letter not in `used` (which then holds it); a "&" in the
// caption itself is doubled.
wxString with_access_key(const std::string& caption, std::set<wxChar>& used);

class OptionsDialog final : public wxDialog {
 public:
  OptionsDialog(wxWindow* parent, Feedback& feedback, const OptionsForm& form);
  // The values to apply, read from every page.
  OptionsValues get_values();

 private:
  wxPanel* build_general(wxNotebook* book);
  wxPanel* build_reading(wxNotebook* book);
  wxPanel* build_timelines(wxNotebook* book);
  wxPanel* build_columns(wxNotebook* book);
  wxPanel* build_speech(wxNotebook* book);
  wxPanel* build_sounds(wxNotebook* book);
  wxPanel* build_shortcuts(wxNotebook* book);
  wxPanel* new_page(wxNotebook* book, const wxString& caption, wxBoxSizer*& sizer);
  // What an ordered list's buttons and Delete key do beyond the move itself.
  struct OrderedListActions {
    std::function<void()> moved;  // after a move, when there is more to update
    std::function<void(bool ask)> remove;
    std::function<void()> restore;
  };
  // The caption, list and Move Up, Move Down, Remove and Restore to Defaults buttons of a page
  // that orders `entries`.
  wxListBox* add_ordered_list(wxPanel* page, wxBoxSizer* sizer, const wxString& caption,
                              const std::string& name, OrderedEntries& entries,
                              const OrderedListActions& on);
  // Removes the list's selected entry once `agreed` allows it by its name; the list keeps the
  // focus.
  void remove_entry(wxListBox* box, OrderedEntries& entries, const char* none_selected,
                    const std::function<bool(const std::string&)>& agreed,
                    const std::function<EditAnswer()>& remove);

  void answer(const EditAnswer& answer);
  void show_entries(wxListBox* list, const OrderedEntries& entries);
  // Remembers the ticks, then builds the Speech and Sounds check boxes in the list's order.
  void rebuild_timeline_checks();
  void fill_sound_packs(const std::string& select);
  void fill_preview_list();
  std::string chosen_pack() const;
  void on_remove_timeline(bool ask);
  void on_remove_column(bool ask);
  void on_restore_timelines();
  void on_preview();
  void on_sound_packs_manager();
  void on_unassign();
  void on_char_hook(wxKeyEvent& event);
  void where_am_i();

  Feedback& feedback_;
  OptionsForm form_;
  OptionsModel model_;
  wxNotebook* book_ = nullptr;
  wxTextCtrl* data_ = nullptr;
  wxCheckBox* reverse_ = nullptr;
  wxCheckBox* condense_ = nullptr;
  wxCheckBox* tray_ = nullptr;
  wxCheckBox* confirmations_ = nullptr;
  wxCheckBox* ctrl_enter_ = nullptr;
  wxComboBox* limit_ = nullptr;
  wxComboBox* warnings_ = nullptr;
  wxCheckBox* unicode_ = nullptr;
  wxCheckBox* sync_home_ = nullptr;
  wxListBox* timelines_ = nullptr;
  wxListBox* columns_ = nullptr;
  wxPanel* speech_page_ = nullptr;
  wxBoxSizer* speech_checks_ = nullptr;
  std::vector<wxCheckBox*> speech_boxes_;
  wxCheckBox* startup_sound_ = nullptr;
  wxComboBox* pack_ = nullptr;
  wxSlider* volume_ = nullptr;
  wxListBox* preview_ = nullptr;
  std::vector<std::string> preview_events_;
  wxPanel* sounds_page_ = nullptr;
  wxBoxSizer* sound_checks_ = nullptr;
  std::vector<wxCheckBox*> sound_boxes_;
  std::vector<wxTextCtrl*> shortcuts_;
};

}  // namespace ferrow::ui
