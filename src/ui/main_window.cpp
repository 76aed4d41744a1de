#include "ui/main_window.hpp"

#include <algorithm>
#include <set>

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/clipbrd.h>
#include <wx/fontutil.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include "app/data_folder.hpp"
#include "platform/global_hotkeys.hpp"
#include "ui/access_keys.hpp"
#include "ui/accessibility.hpp"
#include "ui/command_ids.hpp"
#include "ui/dialog_where_am_i.hpp"
#include "ui/list_cursor.hpp"
#include "ui/tray.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace ferrow::ui {

namespace {

constexpr int LEFT_COLUMN_WIDTH = 240;
// The keys of the buttons below the Posts list: "&Refresh", "Ne&w Post", "Repl&y", "&View" and
// "&Links".
constexpr const char* MAIN_BUTTON_KEYS[] = {"r", "w", "y", "v", "l"};

#ifdef __WXGTK__
void drop_shortcuts(wxMenuItem* item) {
  GtkWidget* widget = item->GetMenuItem();
  if (!widget) return;
  struct Key {
    GtkAccelGroup* group;
    guint key;
    GdkModifierType mods;
  };
  std::vector<Key> keys;
  GList* closures = gtk_widget_list_accel_closures(widget);
  for (GList* at = closures; at; at = at->next) {
    auto* closure = static_cast<GClosure*>(at->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    if (!group) continue;
    const GtkAccelKey* key = gtk_accel_group_find(
        group,
        [](GtkAccelKey*, GClosure* found, gpointer wanted) -> gboolean { return found == wanted; },
        closure);
    if (key) keys.push_back({group, key->accel_key, key->accel_mods});
  }
  g_list_free(closures);
  for (const Key& key : keys) gtk_widget_remove_accelerator(widget, key.group, key.key, key.mods);
}
#else
void drop_shortcuts(wxMenuItem*) {}
#endif

// The label as wx reads it: wx knows no "Semicolon" key name, the key itself reads the same.
wxString wx_menu_label(const std::string& label) {
  wxString text = wxString::FromUTF8(label);
  text.Replace("+Semicolon", "+;");
  return text;
}

void append_entries(wxMenu* menu, const std::vector<MenuEntry>& entries) {
  std::vector<wxMenuItem*> without_shortcut;
  for (const MenuEntry& entry : entries) {
    switch (entry.kind) {
      case MenuEntry::Kind::separator:
        menu->AppendSeparator();
        break;
      case MenuEntry::Kind::submenu: {
        auto* sub = new wxMenu;
        append_entries(sub, entry.entries);
        menu->AppendSubMenu(sub, wxString::FromUTF8(entry.title));
        break;
      }
      case MenuEntry::Kind::command: {
        wxMenuItem* item = menu->Append(wx_command_id(entry.id), wx_menu_label(entry.label));
        if (entry.label.find('\t') == std::string::npos) without_shortcut.push_back(item);
        break;
      }
    }
  }
  assign_menu_access_keys(menu);
  // A stock item brings the toolkit's own shortcut (Exit: Ctrl+Q, which is Quote here), and a
  // new label brings it back; an item without a shortcut of its own shows none.
  for (wxMenuItem* item : without_shortcut) drop_shortcuts(item);
}

}  // namespace

#ifdef __WXGTK__

// What wx leaves between a field's edge and its text, and the pixel GTK moves the text by.
constexpr int FIELD_TEXT_MARGIN = 2;

FrameStatusBar::FrameStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY) {
  SetBackgroundStyle(wxBG_STYLE_SYSTEM);
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    theme_.forget();
    forget_layouts();
    event.Skip();
  });
  Bind(wxEVT_PAINT, &FrameStatusBar::on_paint, this);
}

FrameStatusBar::~FrameStatusBar() { forget_layouts(); }

void FrameStatusBar::forget_layouts() {
  for (auto& [text, layout] : layouts_) g_object_unref(layout);
  layouts_.clear();
  if (layout_font_) pango_font_description_free(layout_font_);
  layout_font_ = nullptr;
  char_height_ = 0;
}

void FrameStatusBar::DoUpdateStatusText(int field) {
  wxRect rect;
  if (GetFieldRect(field, rect)) RefreshRect(rect);
}

void FrameStatusBar::on_paint(wxPaintEvent& event) {
  if (paint_kept_text()) return;
  ++paints_left_to_wx_;
  wxStatusBar::OnPaint(event);
}

void FrameStatusBar::paint_grip(cairo_t* cr) {
  const wxRect grip = GetSizeGripRect();
  GtkWidget* toplevel = gtk_widget_get_toplevel(m_widget);
  if (!toplevel) return;
  GdkRectangle area;
  // Long deprecated, and what wx asks still: a window drawing a grip of its own gets none here.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const bool window_grip = gtk_window_get_resize_grip_area(GTK_WINDOW(toplevel), &area) &&
                           area.width != 0 && area.height != 0;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (window_grip) return;
  GtkStyleContext* context = gtk_widget_get_style_context(toplevel);
  gtk_style_context_save(context);
  gtk_style_context_add_class(context, GTK_STYLE_CLASS_GRIP);
  gtk_render_handle(context, cr, grip.x, grip.y, grip.width, grip.height);
  gtk_style_context_restore(context);
}

bool FrameStatusBar::paint_kept_text() {
  cairo_t* cr = GTKPaintContext();
  const wxFont font = GetFont();
  if (!cr || GetFieldsCount() != 1 || !font.IsOk() || GetLayoutDirection() == wxLayout_RightToLeft)
    return false;
  const int style = GetEffectiveFieldStyle(0);
  if (style == wxSB_RAISED || style == wxSB_SUNKEN) return false;
  const wxString& text = GetStatusText(0);
  // Lines and tabs wx lays out itself.
  if (text.find_first_of("\n\t") != wxString::npos) return false;
  wxRect rect;
  if (!GetFieldRect(0, rect) || rect.GetWidth() <= 0) return false;

  int max_width = rect.width - 2 * FIELD_TEXT_MARGIN;
  const bool grip = ShowsSizeGrip();
  if (grip) max_width -= GetSizeGripRect().width;
  if (text.empty()) {
    if (grip) paint_grip(cr);
    return true;
  }

  // wx lays text out for the paint's own surface, in the bar's font scaled by the screen's
  // resolution.
  GdkScreen* screen = gdk_screen_get_default();
  const float scale = screen ? static_cast<float>(gdk_screen_get_resolution(screen) / 96.0) : 1.0F;
  const wxFont shown_font = scale == 1.0F ? font : font.Scaled(scale);
  const PangoFontDescription* description = shown_font.GetNativeFontInfo()->description;
  // What else shapes a layout: the surface's font options and the drawing's scale and turn.
  // Kept layouts are shown as they were made, without asking the toolkit to check them again,
  // which would lay them out anew on every paint.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_surface_get_font_options(cairo_get_target(cr), options);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  const LayoutSurface surface{cairo_font_options_hash(options), matrix.xx, matrix.yx, matrix.xy,
                              matrix.yy};
  cairo_font_options_destroy(options);
  if (!layout_font_ || !pango_font_description_equal(layout_font_, description) ||
      surface != layout_surface_) {
    forget_layouts();
    layout_surface_ = surface;
    layout_font_ = pango_font_description_copy(description);
    PangoLayout* line = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(line, layout_font_);
    pango_layout_set_text(line, "g", 1);
    pango_layout_get_pixel_size(line, nullptr, &char_height_);
    g_object_unref(line);
  }
  auto kept = std::find_if(layouts_.begin(), layouts_.end(),
                           [&](const auto& entry) { return entry.first == text; });
  if (kept != layouts_.end()) {
    std::rotate(layouts_.begin(), kept, kept + 1);
  } else {
    if (layouts_.size() >= LAYOUTS_KEPT) {
      g_object_unref(layouts_.back().second);
      layouts_.pop_back();
    }
    PangoLayout* made = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(made, layout_font_);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    pango_layout_set_text(made, utf8.data(), static_cast<int>(utf8.length()));
    shown_font.GTKSetPangoAttrs(made);
    layouts_.emplace(layouts_.begin(), text, made);
  }
  PangoLayout* layout = layouts_.front().second;
  // A text that might not fit is fitted by wx, with its ellipsis; a pixel spare for the
  // rounding of its own measure.
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  if (width + 1 > max_width) return false;
  SetEllipsizedFlag(0, false);
  if (grip) paint_grip(cr);

  const int x = rect.x + FIELD_TEXT_MARGIN + 1;
  const int y = static_cast<int>(((rect.height - char_height_) / 2) + rect.y + 0.5) + 1;
  const wxColour colour = GetForegroundColour();
  cairo_save(cr);
  cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0,
                        colour.Alpha() / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  return true;
}

#endif

MainWindow::MainWindow(WxUiServices& ui, Feedback& feedback)
    : wxFrame(nullptr, wxID_ANY, APP_NAME, wxDefaultPosition, wxSize(900, 600)),
      prompts_(this, feedback) {
  // Nothing here answers idle or update-UI events: commands check their own state when run. By
  // default wx sends both to every window after each burst of events, and walks every menu item
  // of the menu bar for update-UI, all for nobody.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  Bind(wxEVT_MENU, &MainWindow::on_menu, this);
#ifdef __WXGTK__
  // The theme paints the window's background; nobody erases it.
  SetBackgroundStyle(wxBG_STYLE_SYSTEM);
#endif
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    theme_.forget();
    event.Skip();
  });
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { show_context_menu(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { core_->on_close(); });
  Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
    if (event.IsIconized()) core_->guarded([this] { core_->on_iconize(); });
    event.Skip();
  });
  MainFrame::Services services{ui, prompts_, feedback, nullptr};
  services.tray = this;
  services.hotkeys = [&ui](platform::HotkeyPressed pressed) {
    return platform::make_global_hotkeys(ui, std::move(pressed));
  };
  core_ = std::make_unique<MainFrame>(std::move(services), *this);
}

MainWindow::~MainWindow() { remove_taskbar_icon(); }

bool MainWindow::tray_available() const { return wxTaskBarIcon::IsAvailable(); }

void MainWindow::ensure_taskbar_icon() {
  if (taskbar_icon_) return;
  taskbar_icon_ = new FerrowSocialTaskBarIcon(
      [this] { core_->guarded([this] { core_->restore_from_tray(); }); }, [this] { Close(true); });
  taskbar_icon_->SetIcon(wxArtProvider::GetIcon(wxART_INFORMATION, wxART_OTHER, wxSize(16, 16)),
                         APP_NAME);
}

void MainWindow::remove_taskbar_icon() {
  if (!taskbar_icon_) return;
  taskbar_icon_->RemoveIcon();
  taskbar_icon_->Destroy();
  taskbar_icon_ = nullptr;
}

bool MainWindow::window_visible() const { return IsShown() && !IsIconized(); }

void MainWindow::hide_window() { Hide(); }

void MainWindow::restore_window() {
  Show();
  Iconize(false);
  Raise();
}

void MainWindow::on_menu(wxCommandEvent& event) {
  const std::optional<CommandId> id = command_from_wx_id(event.GetId());
  if (!id) {
    event.Skip();
    return;
  }
  core_->run_command(*id);
}

void MainWindow::create_menu_bar() {
  // wx cannot parse "Semicolon" as a key name; the label keeps the text and the accelerator
  // table carries the key.
  wxLogNull quiet;
  auto* bar = new wxMenuBar;
  std::vector<wxString> titles;
  for (const Menu& menu : menu_bar_menus()) titles.push_back(wxString::FromUTF8(menu.title));
  // The titles share the Alt keys with the window's buttons and Alt shortcuts; Tools and
  // Timelines both begin with T.
  std::set<wxUniChar> taken = accelerator_alt_keys();
  for (const char* button : MAIN_BUTTON_KEYS) taken.insert(button[0]);
  titles = assign_access_keys(titles, taken);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto* items = new wxMenu;
    append_entries(items, menu_bar_menus()[i].entries);
    bar->Append(items, titles[i]);
  }
  SetMenuBar(bar);
}

wxButton* MainWindow::add_button(wxSizer* row, const wxString& label,
                                 std::function<void()> action) {
  auto* button = new wxButton(this, wxID_ANY, label);
  button->Bind(wxEVT_BUTTON, [action = std::move(action)](wxCommandEvent&) { action(); });
  row->Add(button, 0, wxRIGHT, 6);
  return button;
}

void MainWindow::build_ui() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, APP_NAME), 0, wxALL, 8);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  accounts_label_ = new wxStaticText(this, wxID_ANY, "Accounts");
  accounts_list_ = new wxListBox(this, wxID_ANY);
  auto* areas_label = new wxStaticText(this, wxID_ANY, "Timelines");
  areas_ = new wxListBox(this, wxID_ANY);
  left->Add(accounts_label_, 0, wxBOTTOM, 4);
  left->Add(accounts_list_, 0, wxEXPAND | wxBOTTOM, 8);
  left->Add(areas_label, 0, wxBOTTOM, 4);
  left->Add(areas_, 1, wxEXPAND);
  left->SetMinSize(wxSize(LEFT_COLUMN_WIDTH, -1));
  columns->Add(left, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(this, wxID_ANY, "Posts"), 0, wxBOTTOM, 4);
  posts_ = new PostsListBox(this, wxID_ANY);
  right->Add(posts_, 1, wxEXPAND | wxBOTTOM, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // Alt+N is Navigate, Alt+R Refresh and Alt+E Edit Post, so New Post and Reply take other keys.
  add_button(buttons, "&Refresh", [this] { core_->run_command(CommandId::ID_REFRESH); });
  add_button(buttons, "Ne&w Post", [this] { core_->run_command(CommandId::ID_NEW_POST); });
  add_button(buttons, "Repl&y", [this] { core_->run_command(CommandId::ID_REPLY); });
  add_button(buttons, "&View", [this] { core_->on_view_post(); });
  add_button(buttons, "&Links", [this] { core_->run_command(CommandId::ID_OPEN_LINKS); });
  right->Add(buttons);
  columns->Add(right, 1, wxEXPAND | wxRIGHT, 8);

  top->Add(columns, 1, wxEXPAND | wxBOTTOM, 8);
  SetSizer(top);

  set_accessible_name(accounts_list_, "Accounts");
  set_accessible_name(areas_, "Timelines");
  set_accessible_name(posts_, "Posts", true);
  for (wxControl* list : {static_cast<wxControl*>(accounts_list_), static_cast<wxControl*>(areas_),
                          static_cast<wxControl*>(posts_)})
    make_accessible_list(list);

  accounts_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
    core_->on_account_changed(event.GetSelection());
  });
  areas_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { core_->on_area_changed(); });
  posts_->Bind(wxEVT_LISTBOX,
               [this](wxCommandEvent& event) { core_->on_post_selected(event.GetSelection()); });
  posts_->Bind(wxEVT_KEY_DOWN, &MainWindow::on_posts_key, this);
  posts_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { core_->on_view_post(); });

#ifdef __WXGTK__
  SetStatusBar(new FrameStatusBar(this));
#else
  CreateStatusBar();
#endif
}

void MainWindow::install_accelerators() {
  const std::vector<wxAcceleratorEntry> entries = accelerator_entries();
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void MainWindow::set_title(const std::string& title) { SetTitle(wxString::FromUTF8(title)); }

void MainWindow::set_status_text(const std::string& text) {
  const wxString shown = wxString::FromUTF8(text);
  // The screen reader gets the text at once. The bar paints itself on every change, so one
  // action that says three things in a row paints only the last, once the action is done.
  set_status_bar_accessible_text(GetStatusBar(), shown);
  pending_status_ = shown;
  if (status_posted_) return;
  status_posted_ = true;
  CallAfter([this] {
    status_posted_ = false;
    if (GetStatusBar()->GetStatusText() != pending_status_) SetStatusText(pending_status_);
  });
}

void MainWindow::set_accounts(const std::vector<std::string>& labels, std::size_t selected,
                              bool shown) {
  accounts_list_->Set(to_wx(labels));
  if (selected < labels.size()) select_list_row(accounts_list_, static_cast<int>(selected));
  accounts_label_->Show(shown);
  accounts_list_->Show(shown);
  Layout();
}

void MainWindow::set_timelines(const std::vector<std::string>& names,
                               std::optional<std::size_t> selected) {
  areas_->Set(to_wx(names));
  if (selected && *selected < names.size()) select_list_row(areas_, static_cast<int>(*selected));
}

void MainWindow::select_timeline_row(std::size_t row) {
  if (row < areas_->GetCount()) select_list_row(areas_, static_cast<int>(row));
}

std::optional<std::size_t> MainWindow::selected_timeline_row() const {
  const int row = areas_->GetSelection();
  if (row == wxNOT_FOUND) return std::nullopt;
  return static_cast<std::size_t>(row);
}

void MainWindow::fill_posts(const std::string& name, std::size_t count, const PostRowTexts& texts) {
  posts_->set_rows(count, texts);
  set_posts_name(name);
}

void MainWindow::insert_posts(std::size_t index, std::size_t count, const PostRowTexts& texts) {
  if (count == 0) return;
  posts_->insert_rows(index, count, texts);
  follow_list_selection(posts_);
}

void MainWindow::set_posts(const std::string& name, const std::vector<std::string>& rows) {
  posts_->set_rows(rows);
  set_posts_name(name);
}

void MainWindow::insert_post_row(std::size_t index, const std::string& text) {
  posts_->insert_rows(index, {text});
  follow_list_selection(posts_);
}

// A burst goes in as one insertion: the list lays out once.
void MainWindow::insert_post_rows(std::size_t index, const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  posts_->insert_rows(index, texts);
  follow_list_selection(posts_);
}

void MainWindow::set_posts_name(const std::string& name) {
  // A name set again is announced again: the screen reader would say "Posts" after every fill.
  const wxString caption = wxString::FromUTF8(name);
  if (posts_->GetName() == caption) return;
  set_accessible_name(posts_, caption, true);
}

void MainWindow::select_post_row(std::size_t row, bool focus) {
  if (row >= posts_->GetCount()) return;
  select_list_row(posts_, static_cast<int>(row));
  if (focus) posts_->SetFocus();
}

std::optional<std::size_t> MainWindow::selected_post_row() const {
  const int row = posts_->GetSelection();
  if (row == wxNOT_FOUND) return std::nullopt;
  return static_cast<std::size_t>(row);
}

std::size_t MainWindow::post_row_count() const { return posts_->GetCount(); }

bool MainWindow::focus_in_window() const { return window_contains(this, wxWindow::FindFocus()); }

FocusPlace MainWindow::focus_place() const {
  const wxWindow* focused = wxWindow::FindFocus();
  if (focused == accounts_list_) return FocusPlace::Accounts;
  if (focused == areas_) return FocusPlace::Timelines;
  if (focused == posts_) return FocusPlace::Posts;
  return FocusPlace::Elsewhere;
}

std::string MainWindow::focused_control_name() const {
  const wxWindow* focused = wxWindow::FindFocus();
  return focused ? focused->GetName().utf8_string() : std::string();
}

std::string MainWindow::selected_account_row_text() const {
  return accounts_list_->GetStringSelection().utf8_string();
}

bool MainWindow::put_on_clipboard(const std::string& text) {
  if (!wxTheClipboard->Open()) return false;
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
  // Flushing hands the text to the desktop, so it stays after the program ends.
  wxTheClipboard->Flush();
  wxTheClipboard->Close();
  return true;
}

void MainWindow::on_posts_key(wxKeyEvent& event) {
  PostKey key = PostKey::Other;
  switch (event.GetKeyCode()) {
    case WXK_UP:
      key = PostKey::Up;
      break;
    case WXK_DOWN:
      key = PostKey::Down;
      break;
    case WXK_HOME:
      key = PostKey::Home;
      break;
    case WXK_END:
      key = PostKey::End;
      break;
    case WXK_LEFT:
      key = PostKey::Left;
      break;
    case WXK_RIGHT:
      key = PostKey::Right;
      break;
    case WXK_DELETE:
      key = PostKey::Delete;
      break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      key = PostKey::Enter;
      break;
    default:
      break;
  }
  if (key == PostKey::Other || core_->on_post_key(key, event.ControlDown())) event.Skip();
}

wxMenu* MainWindow::make_context_menu() const {
  wxLogNull quiet;
  auto* menu = new wxMenu;
  append_entries(menu, context_menu_entries());
  return menu;
}

void MainWindow::show_context_menu() {
  std::unique_ptr<wxMenu> menu(make_context_menu());
  PopupMenu(menu.get());
}

void MainWindow::post_command(CommandId id) {
  wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, wx_command_id(id)));
}

void MainWindow::close() { Close(true); }

void MainWindow::destroy() { Destroy(); }

}  // namespace ferrow::ui
