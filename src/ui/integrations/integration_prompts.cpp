// The link, image and text dialogs as WxPrompts shows them.
#include "ui/dialog_helpers.hpp"
#include "ui/integrations/integration_dialogs.hpp"

namespace ferrow::ui {

LinkListAnswer WxPrompts::choose_link(const LinkListRequest& request) {
  LinkListDialog dialog(parent_, feedback_, request.links, request.title, request.list_label,
                        request.action_label);
  // Cancel or Escape returns a default-made answer without looking at the selection.
  if (dialog.ShowModal() != wxID_OK) return {};
  // The leading true means accepted, not chosen: accepting an empty list gives true with no
  // address and an empty label.
  return {true, dialog.selected_url(), dialog.selected_label()};
}

ImageChoiceAnswer WxPrompts::choose_image(const std::vector<Json>& images) {
  ImageAttachmentDialog dialog(parent_, feedback_, images);
  if (dialog.ShowModal() != wxID_OK) return {};
  // The index counts within `images` as passed in, because the dialog keeps that order.
  return {true, dialog.selected_index()};
}

void WxPrompts::show_text_view(const std::string& title, const std::string& label,
                               const std::string& text) {
  TextViewDialog dialog(parent_, feedback_, title, label, text);
  // Blocks until the window is closed; the result is ignored as there is nothing to choose.
  dialog.ShowModal();
}

}  // namespace ferrow::ui
