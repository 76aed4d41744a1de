/*
 * Declares three modal dialogs whose results are read by getters after ShowModal() returns and
 * before the dialog is destroyed. The choosers own copies of their entries, so the caller's lists
 * need not outlive the constructor. The control pointers they hand out belong to wx, which deletes
 * the controls with their window.
 */
#pragma once
// The list dialog of links and media, the image chooser and the read-only text window.

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/json.hpp"
#include "integrations/integrations.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

class LinkListDialog : public wxDialog {
 public:
  LinkListDialog(wxWindow* parent, Feedback& feedback, const LinkList& links,
                 const std::string& title = "Links", const std::string& list_label = "Links",
                 const std::string& action_label = "&Open");
  // The chosen address, or nothing.
  std::optional<std::string> selected_url() const;
  std::string selected_label() const;
  wxListBox* list() const { return list_; }

 private:
  // Kept in row order: the getters use the selected row as an index, so it must not change once
  // the list is filled.
  LinkList links_;
  wxListBox* list_ = nullptr;
};

class ImageAttachmentDialog : public wxDialog {
 public:
  ImageAttachmentDialog(wxWindow* parent, Feedback& feedback, const std::vector<Json>& images);
  // The chosen attachment's place, or nothing.
  std::optional<std::size_t> selected_index() const;
  std::optional<Json> selected_attachment() const;
  wxListBox* list() const { return list_; }

 private:
  // Same order as the rows, which is what makes selected_index() valid for the caller's own vector
  // too.
  std::vector<Json> images_;
  wxListBox* list_ = nullptr;
};

class TextViewDialog : public wxDialog {
 public:
  TextViewDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                 const std::string& label, const std::string& text);
  wxTextCtrl* text_field() const { return text_; }

 private:
  wxTextCtrl* text_ = nullptr;
};

}  // namespace ferrow::ui
