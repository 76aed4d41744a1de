#pragma once
// The main window as wx shows it; all decisions are MainFrame's.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "app/main_frame.hpp"
#include "output/feedback.hpp"
#include "output/global_shortcuts.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/posts_list_box.hpp"
#include "ui/wx_ui_services.hpp"

#ifdef __WXGTK__
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _cairo cairo_t;
#endif

namespace ferrow::ui {

class FerrowSocialTaskBarIcon;

// The theme's font and colours for a window wx paints itself. wx's GTK port asks the theme for
// them on every paint of such a window, building a widget to read its style; they are kept here
// until the theme changes.
class KeptThemeAttributes {
 public:
  template <typename Ask>
  wxVisualAttributes get(Ask ask) const {
    if (!kept_) kept_ = ask();
    return *kept_;
  }
  void forget() { kept_.reset(); }

 private:
  mutable std::optional<wxVisualAttributes> kept_;
};

#ifdef __WXGTK__
// A status bar that paints a new text with the window's next frame. wx's own paints the field at
// once, a synchronous repaint in the middle of whatever action set the text. Its background is
// the theme's, as the frame's is: no erase step, which would set up a drawing context for every
// paint only to find nobody erasing.
//
// A text that fits is painted as wx paints it, pixel for pixel, from a layout kept until the
// text or the font changes; wx's own paint builds a drawing context and measures, fits and lays
// out the text anew on every paint. A text too long for the field, or one wx would draw in
// some other way, is left to wx. The screen reader reads the bar's accessible name, which the
// window sets with the text.
class FrameStatusBar final : public wxStatusBar {
 public:
  explicit FrameStatusBar(wxWindow* parent);
  ~FrameStatusBar() override;
  wxVisualAttributes GetDefaultAttributes() const override {
    return theme_.get([this] { return wxStatusBar::GetDefaultAttributes(); });
  }
  // How many paints wx's own code made: a text too long to fit, or what else it alone draws.
  std::size_t paints_left_to_wx() const { return paints_left_to_wx_; }

 protected:
  void DoUpdateStatusText(int field) override;

 private:
  void on_paint(wxPaintEvent& event);
  // Paints the one field's text as wx would; false when only wx can.
  bool paint_kept_text();
  // The size grip, as wx draws it.
  void paint_grip(cairo_t* cr);
  void forget_layouts();

  KeptThemeAttributes theme_;
  // The texts shown lately laid out for the kind of surface the bar paints on, the latest
  // first (a switch back and forth shows the same few), in the font they were laid out in, and
  // the height of a line in that font.
  static constexpr std::size_t LAYOUTS_KEPT = 8;
  std::vector<std::pair<wxString, PangoLayout*>> layouts_;
  PangoFontDescription* layout_font_ = nullptr;
  struct LayoutSurface {
    unsigned long font_options = 0;
    double xx = 1, yx = 0, xy = 0, yy = 1;
    bool operator!=(const LayoutSurface& other) const {
      return font_options != other.font_options || xx != other.xx || yx != other.yx ||
             xy != other.xy || yy != other.yy;
    }
  };
  LayoutSurface layout_surface_;
  int char_height_ = 0;
  std::size_t paints_left_to_wx_ = 0;
};
#endif

class MainWindow final : public wxFrame,
                         public MainView,
                         public ConfirmationPolicy,
                         public TrayWindow {
 public:
  // Throws what MainFrame throws (a data folder that cannot be created).
  MainWindow(WxUiServices& ui, Feedback& feedback);
  ~MainWindow() override;

  MainFrame& core() { return *core_; }
  wxListBox* accounts_list() const { return accounts_list_; }
  wxListBox* areas() const { return areas_; }
  PostsListBox* posts() const { return posts_; }

  // MainView
  void create_menu_bar() override;
  void build_ui() override;
  void install_accelerators() override;
  void set_title(const std::string& title) override;
  void set_status_text(const std::string& text) override;
  void set_accounts(const std::vector<std::string>& labels, std::size_t selected,
                    bool shown) override;
  void set_timelines(const std::vector<std::string>& names,
                     std::optional<std::size_t> selected) override;
  void select_timeline_row(std::size_t row) override;
  std::optional<std::size_t> selected_timeline_row() const override;
  void fill_posts(const std::string& name, std::size_t count, const PostRowTexts& texts) override;
  void insert_posts(std::size_t index, std::size_t count, const PostRowTexts& texts) override;
  void set_posts(const std::string& name, const std::vector<std::string>& rows) override;
  void insert_post_row(std::size_t index, const std::string& text) override;
  void insert_post_rows(std::size_t index, const std::vector<std::string>& texts) override;
  void set_posts_name(const std::string& name) override;
  void select_post_row(std::size_t row, bool focus) override;
  std::optional<std::size_t> selected_post_row() const override;
  std::size_t post_row_count() const override;
  bool focus_in_window() const override;
  FocusPlace focus_place() const override;
  std::string focused_control_name() const override;
  std::string selected_account_row_text() const override;
  bool put_on_clipboard(const std::string& text) override;
  void show_context_menu() override;
  // The context menu as show_context_menu opens it; the caller owns it.
  wxMenu* make_context_menu() const;
  void post_command(CommandId id) override;
  void close() override;
  void destroy() override;

  // TrayWindow
  bool tray_available() const override;
  void ensure_taskbar_icon() override;
  void remove_taskbar_icon() override;
  bool window_visible() const override;
  void hide_window() override;
  void restore_window() override;
  FerrowSocialTaskBarIcon* taskbar_icon() const { return taskbar_icon_; }

  // ConfirmationPolicy
  bool should_provide_confirmations() override { return core_->should_provide_confirmations(); }

  wxVisualAttributes GetDefaultAttributes() const override {
    return theme_.get([this] { return wxFrame::GetDefaultAttributes(); });
  }

 private:
  void on_menu(wxCommandEvent& event);
  void on_posts_key(wxKeyEvent& event);
  wxButton* add_button(wxSizer* row, const wxString& label, std::function<void()> action);

  WxPrompts prompts_;
  wxStaticText* accounts_label_ = nullptr;
  wxListBox* accounts_list_ = nullptr;
  wxListBox* areas_ = nullptr;
  PostsListBox* posts_ = nullptr;
  // Present only while the window is hidden to the tray.
  FerrowSocialTaskBarIcon* taskbar_icon_ = nullptr;
  // The status text not yet painted, and whether its paint is posted.
  wxString pending_status_;
  bool status_posted_ = false;
  std::unique_ptr<MainFrame> core_;
  KeptThemeAttributes theme_;
};

}  // namespace ferrow::ui
