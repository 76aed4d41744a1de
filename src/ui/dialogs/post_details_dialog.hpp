#pragma once
// The read-only post view: the post's text, its facts, and a row of action buttons.

#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "dialogs/post_details.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

class PostDetailsDialog : public wxDialog, public PostViewWindow {
 public:
  PostDetailsDialog(wxWindow* parent, Feedback& feedback, const PostDetailsRequest& request);

  // The listed item (a boost stays a boost) and the post it displays.
  const Json& listed_item() const override { return request_.status; }
  const Json& display_status() const { return request_.display_status; }
  void close() override;

  wxTextCtrl* post_field() const { return post_; }
  wxTextCtrl* info_field() const { return info_; }
  const std::vector<wxButton*>& buttons() const { return buttons_; }

 private:
  const PostDetailsRequest& request_;
  wxTextCtrl* post_ = nullptr;
  wxTextCtrl* info_ = nullptr;
  std::vector<wxButton*> buttons_;
};

}  // namespace ferrow::ui
