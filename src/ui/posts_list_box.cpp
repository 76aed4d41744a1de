#include "ui/posts_list_box.hpp"

#include <algorithm>
#include <list>
#include <unordered_map>

#include "ui/dialog_helpers.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace ferrow::ui {

const AsciiWidths& narrowest_ascii_widths() {
  static const AsciiWidths widths = [] {
    AsciiWidths all{};
    all.fill(MIN_GLYPH_WIDTH);
    for (std::size_t c = 0; c < 0x20; ++c) all[c] = 0;
    all[0x7F] = 0;
    return all;
  }();
  return widths;
}

std::size_t painted_prefix_bytes(std::string_view text, int width, const AsciiWidths& ascii) {
  width = std::max(width, 1);
  // A short text is laid out whole: cutting it saves nothing.
  if (text.size() <= static_cast<std::size_t>(width / MIN_GLYPH_WIDTH + 1)) return text.size();
  // A character shows while the ones before it leave room.
  long room = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (room > width) return at;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      room += ascii[lead];
      ++at;
      continue;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    length = std::min(length, text.size() - at);
    bool takes_room = true;
#ifdef __WXGTK__
    if (length > 1) {
      const gunichar c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(length));
      if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2))
        takes_room = !g_unichar_ismark(c) && !g_unichar_iszerowidth(c);
    }
#endif
    if (takes_room) room += MIN_GLYPH_WIDTH;
    at += length;
  }
  return text.size();
}

#ifdef __WXGTK__

namespace {

// A list model over the control's row texts: the view asks for the rows it shows, and nothing is
// copied into the toolkit. An iterator is a row index stamped with the rows' version.
struct RowsModel {
  GObject parent;
  const PostsListBox* list;
  // The rows the view has heard of: a model being replaced keeps the count its view knows.
  std::size_t count;
  gint stamp;
};

struct RowsModelClass {
  GObjectClass parent_class;
};

RowsModel* rows_model(GtkTreeModel* model) { return reinterpret_cast<RowsModel*>(model); }

std::size_t row_count(GtkTreeModel* model) { return rows_model(model)->count; }

bool set_iter(GtkTreeModel* model, GtkTreeIter* iter, std::size_t row) {
  if (row >= row_count(model)) {
    iter->stamp = 0;
    return false;
  }
  iter->stamp = rows_model(model)->stamp;
  iter->user_data = GSIZE_TO_POINTER(row);
  return true;
}

std::size_t iter_row(GtkTreeIter* iter) { return GPOINTER_TO_SIZE(iter->user_data); }

GtkTreeModelFlags model_flags(GtkTreeModel*) { return GTK_TREE_MODEL_LIST_ONLY; }
gint model_n_columns(GtkTreeModel*) { return 1; }
GType model_column_type(GtkTreeModel*, gint) { return G_TYPE_STRING; }

gboolean model_get_iter(GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) {
  if (gtk_tree_path_get_depth(path) != 1) return FALSE;
  const gint row = gtk_tree_path_get_indices(path)[0];
  return row >= 0 && set_iter(model, iter, static_cast<std::size_t>(row));
}

GtkTreePath* model_get_path(GtkTreeModel*, GtkTreeIter* iter) {
  return gtk_tree_path_new_from_indices(static_cast<gint>(iter_row(iter)), -1);
}

// The whole text: what the view's type-ahead search compares.
void model_get_value(GtkTreeModel* model, GtkTreeIter* iter, gint, GValue* value) {
  g_value_init(value, G_TYPE_STRING);
  const std::size_t row = iter_row(iter);
  if (row < row_count(model))
    g_value_set_string(value, rows_model(model)->list->row_text(row).c_str());
}

gboolean model_iter_next(GtkTreeModel* model, GtkTreeIter* iter) {
  return set_iter(model, iter, iter_row(iter) + 1);
}

gboolean model_iter_previous(GtkTreeModel* model, GtkTreeIter* iter) {
  const std::size_t row = iter_row(iter);
  if (row == 0) {
    iter->stamp = 0;
    return FALSE;
  }
  return set_iter(model, iter, row - 1);
}

gboolean model_iter_children(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) {
  return !parent && set_iter(model, iter, 0);
}

gboolean model_iter_has_child(GtkTreeModel*, GtkTreeIter*) { return FALSE; }

gint model_iter_n_children(GtkTreeModel* model, GtkTreeIter* iter) {
  return iter ? 0 : static_cast<gint>(row_count(model));
}

gboolean model_iter_nth_child(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n) {
  return !parent && n >= 0 && set_iter(model, iter, static_cast<std::size_t>(n));
}

gboolean model_iter_parent(GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) {
  iter->stamp = 0;
  return FALSE;
}

void rows_model_interface_init(gpointer interface, gpointer) {
  auto* iface = static_cast<GtkTreeModelIface*>(interface);
  iface->get_flags = model_flags;
  iface->get_n_columns = model_n_columns;
  iface->get_column_type = model_column_type;
  iface->get_iter = model_get_iter;
  iface->get_path = model_get_path;
  iface->get_value = model_get_value;
  iface->iter_next = model_iter_next;
  iface->iter_previous = model_iter_previous;
  iface->iter_children = model_iter_children;
  iface->iter_has_child = model_iter_has_child;
  iface->iter_n_children = model_iter_n_children;
  iface->iter_nth_child = model_iter_nth_child;
  iface->iter_parent = model_iter_parent;
}

GType rows_model_type() {
  static GType type = [] {
    const GType registered =
        g_type_register_static_simple(G_TYPE_OBJECT, "FerrowPostRowsModel", sizeof(RowsModelClass),
                                      nullptr, sizeof(RowsModel), nullptr, GTypeFlags(0));
    const GInterfaceInfo tree_model{rows_model_interface_init, nullptr, nullptr};
    g_type_add_interface_static(registered, GTK_TYPE_TREE_MODEL, &tree_model);
    return registered;
  }();
  return type;
}

GtkTreeModel* new_rows_model(const PostsListBox* list) {
  auto* model = static_cast<RowsModel*>(g_object_new(rows_model_type(), nullptr));
  model->list = list;
  model->count = list->GetCount();
  model->stamp = static_cast<gint>(g_random_int());
  return GTK_TREE_MODEL(model);
}

// A row came or went: iterators handed out before no longer hold.
void count_rows(GtkTreeModel* model, std::size_t count) {
  rows_model(model)->count = count;
  ++rows_model(model)->stamp;
}

// A text cell that lays out only what can show. The toolkit shapes the whole text of a cell to
// measure and paint it, even where the column cuts it, and a post is several times longer than
// what shows. Its "text" stays the whole row: the accessibility bridge reads the row from there.
// The rows' shown texts laid out lately, the least recently painted dropped first: a repaint, a
// row inserted above the others and a switch back to a list just seen lay out only the texts
// that are new. Laid out in the view's font; a new font or theme empties it.
class Layouts {
 public:
  static constexpr std::size_t KEPT = 256;
  ~Layouts() { clear(); }
  PangoLayout* get(GtkWidget* widget, const std::string& text) {
    if (auto found = index_.find(text); found != index_.end()) {
      order_.splice(order_.begin(), order_, found->second);
      return found->second->second;
    }
    if (order_.size() >= KEPT) {
      g_object_unref(order_.back().second);
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    ++made_;
    order_.emplace_front(text, gtk_widget_create_pango_layout(widget, text.c_str()));
    index_.emplace(order_.front().first, order_.begin());
    return order_.front().second;
  }
  void clear() {
    for (auto& [text, layout] : order_) g_object_unref(layout);
    order_.clear();
    index_.clear();
  }
  std::size_t made() const { return made_; }

 private:
  std::list<std::pair<std::string, PangoLayout*>> order_;
  std::unordered_map<std::string_view, std::list<std::pair<std::string, PangoLayout*>>::iterator>
      index_;
  std::size_t made_ = 0;
};

struct RowRenderer {
  GtkCellRendererText parent;
  int width;
  // What the list's font gives ASCII, learnt at the first paint in it.
  bool measured;
  AsciiWidths ascii;
  Layouts* layouts;
};

RowRenderer* row_renderer(GtkCellRenderer* cell) { return reinterpret_cast<RowRenderer*>(cell); }

// Lays out the printable ASCII characters once in the widget's font and keeps three quarters of
// each one's advance: room enough for kerning and the narrower pairs a text can hold.
void measure_ascii(RowRenderer* renderer, GtkWidget* widget) {
  std::string printable;
  for (char c = 0x20; c < 0x7F; ++c) printable.push_back(c);
  std::array<int, 128> advance{};
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, printable.c_str());
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    const PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    if (!run) continue;
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
      const int byte = run->item->offset + run->glyphs->log_clusters[i];
      if (byte >= 0 && static_cast<std::size_t>(byte) < printable.size())
        advance[static_cast<unsigned char>(printable[static_cast<std::size_t>(byte)])] +=
            run->glyphs->glyphs[i].geometry.width;
    }
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  g_object_unref(layout);
  renderer->ascii = narrowest_ascii_widths();
  for (unsigned char c = 0x20; c < 0x7F; ++c)
    renderer->ascii[c] =
        static_cast<std::uint8_t>(std::clamp(advance[c] / PANGO_SCALE * 3 / 4, 0, 255));
  renderer->measured = true;
  renderer->layouts->clear();
}

struct RowRendererClass {
  GtkCellRendererTextClass parent_class;
};

GtkCellRendererClass* text_renderer_class = nullptr;

template <typename Call>
void with_shown_text(GtkCellRenderer* cell, GtkWidget* widget, Call call) {
  RowRenderer* renderer = row_renderer(cell);
  if (!renderer->measured) measure_ascii(renderer, widget);
  gchar* text = nullptr;
  g_object_get(cell, "text", &text, nullptr);
  const std::string_view whole = text ? std::string_view(text) : std::string_view();
  const std::size_t shown = painted_prefix_bytes(whole, renderer->width, renderer->ascii);
  if (shown == whole.size()) {
    call();
  } else {
    const std::string prefix(whole.substr(0, shown));
    g_object_set(cell, "text", prefix.c_str(), nullptr);
    call();
    g_object_set(cell, "text", text, nullptr);
  }
  g_free(text);
}

// Paints the row's shown text as the text renderer places it (padding, alignment, the colours of
// the row's state), from a layout made once for that text.
void render_row(GtkCellRenderer* cell, cairo_t* cr, GtkWidget* widget, const GdkRectangle* area) {
  RowRenderer* renderer = row_renderer(cell);
  if (!renderer->measured) measure_ascii(renderer, widget);
  gchar* text = nullptr;
  g_object_get(cell, "text", &text, nullptr);
  const std::string_view whole = text ? std::string_view(text) : std::string_view();
  const std::string shown(
      whole.substr(0, painted_prefix_bytes(whole, renderer->width, renderer->ascii)));
  g_free(text);
  PangoLayout* layout = renderer->layouts->get(widget, shown);
  const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
  pango_layout_set_alignment(layout, rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
  gint xpad = 0, ypad = 0;
  gtk_cell_renderer_get_padding(cell, &xpad, &ypad);
  gfloat xalign = 0, yalign = 0;
  gtk_cell_renderer_get_alignment(cell, &xalign, &yalign);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  const int width = std::min(logical.width, area->width - 2 * xpad);
  const int height = std::min(logical.height, area->height - 2 * ypad);
  const int x = std::max(
      0, static_cast<int>((rtl ? 1.0F - xalign : xalign) *
                          static_cast<float>(area->width - (logical.x + width + 2 * xpad))));
  const int y =
      std::max(0, static_cast<int>(yalign * static_cast<float>(area->height - height - 2 * ypad)));
  cairo_save(cr);
  gdk_cairo_rectangle(cr, area);
  cairo_clip(cr);
  gtk_render_layout(gtk_widget_get_style_context(widget), cr, area->x + x + xpad,
                    area->y + y + ypad, layout);
  cairo_restore(cr);
}

void row_renderer_init(GTypeInstance* instance, gpointer) {
  reinterpret_cast<RowRenderer*>(instance)->layouts = new Layouts;
}

GObjectClass* text_object_class = nullptr;

void row_renderer_class_init(gpointer klass, gpointer) {
  text_renderer_class = GTK_CELL_RENDERER_CLASS(g_type_class_peek_parent(klass));
  text_object_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
    delete reinterpret_cast<RowRenderer*>(object)->layouts;
    text_object_class->finalize(object);
  };
  auto* cell_class = GTK_CELL_RENDERER_CLASS(klass);
  cell_class->render = [](GtkCellRenderer* cell, cairo_t* cr, GtkWidget* widget,
                          const GdkRectangle*, const GdkRectangle* area,
                          GtkCellRendererState) { render_row(cell, cr, widget, area); };
  cell_class->get_preferred_width = [](GtkCellRenderer* cell, GtkWidget* widget, gint* minimum,
                                       gint* natural) {
    with_shown_text(cell, widget, [&] {
      text_renderer_class->get_preferred_width(cell, widget, minimum, natural);
    });
  };
  cell_class->get_preferred_height = [](GtkCellRenderer* cell, GtkWidget* widget, gint* minimum,
                                        gint* natural) {
    with_shown_text(cell, widget, [&] {
      text_renderer_class->get_preferred_height(cell, widget, minimum, natural);
    });
  };
  cell_class->get_preferred_height_for_width = [](GtkCellRenderer* cell, GtkWidget* widget,
                                                  gint width, gint* minimum, gint* natural) {
    with_shown_text(cell, widget, [&] {
      text_renderer_class->get_preferred_height_for_width(cell, widget, width, minimum, natural);
    });
  };
  cell_class->get_preferred_width_for_height = [](GtkCellRenderer* cell, GtkWidget* widget,
                                                  gint height, gint* minimum, gint* natural) {
    with_shown_text(cell, widget, [&] {
      text_renderer_class->get_preferred_width_for_height(cell, widget, height, minimum, natural);
    });
  };
}

GType row_renderer_type() {
  static GType type = g_type_register_static_simple(
      GTK_TYPE_CELL_RENDERER_TEXT, "FerrowPostRowRenderer", sizeof(RowRendererClass),
      row_renderer_class_init, sizeof(RowRenderer), row_renderer_init, GTypeFlags(0));
  return type;
}

}  // namespace

PostsListBox::PostsListBox(wxWindow* parent, wxWindowID id) {
  if (!PreCreation(parent, wxDefaultPosition, wxDefaultSize) ||
      !CreateBase(parent, id, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "listBox"))
    return;
  m_widget = gtk_scrolled_window_new(nullptr, nullptr);
  g_object_ref(m_widget);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_widget), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(m_widget), GTK_SHADOW_IN);

  model_ = new_rows_model(this);
  stand_in_ = new_rows_model(this);
  view_ = GTK_TREE_VIEW(gtk_tree_view_new_with_model(model_));
  gtk_container_add(GTK_CONTAINER(m_widget), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  m_focusWidget = GTK_WIDGET(view_);
  gtk_tree_view_set_headers_visible(view_, FALSE);
  gtk_tree_view_set_search_column(view_, 0);

  // One column as wide as the list and rows of one height: the view measures the first row
  // and paints the visible ones, and never lays out the others.
  renderer_ = GTK_CELL_RENDERER(g_object_new(row_renderer_type(), nullptr));
  GtkCellRenderer* renderer = renderer_;
  // Until the list has its size, as wide as a screen.
  row_renderer(renderer_)->width = 4096;
  // A new font or theme: the characters' widths are learnt again.
  g_signal_connect(view_, "style-updated", G_CALLBACK(+[](GtkWidget*, gpointer cell) {
                     static_cast<RowRenderer*>(cell)->measured = false;
                   }),
                   renderer_);
  GtkTreeViewColumn* column = gtk_tree_view_column_new();
  gtk_tree_view_column_pack_start(column, renderer, TRUE);
  gtk_tree_view_column_set_cell_data_func(
      column, renderer, reinterpret_cast<GtkTreeCellDataFunc>(&PostsListBox::on_cell_data), this,
      nullptr);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(column, 1);
  gtk_tree_view_append_column(view_, column);
  gtk_tree_view_set_fixed_height_mode(view_, TRUE);

  GtkTreeSelection* selection = gtk_tree_view_get_selection(view_);
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
  g_signal_connect(selection, "changed", G_CALLBACK(&PostsListBox::on_selection_changed), this);
  g_signal_connect(view_, "row-activated", G_CALLBACK(&PostsListBox::on_row_activated), this);
  m_parent->DoAddChild(this);
  PostCreation(wxDefaultSize);
  SetInitialSize(wxDefaultSize);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    fit_column();
  });
}

PostsListBox::~PostsListBox() {
  if (view_) {
    g_signal_handlers_disconnect_matched(gtk_tree_view_get_selection(view_), G_SIGNAL_MATCH_DATA, 0,
                                         0, nullptr, nullptr, this);
    g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         renderer_);
    gtk_tree_view_set_model(view_, nullptr);
  }
  if (model_) g_object_unref(model_);
  if (stand_in_) g_object_unref(stand_in_);
}

std::size_t PostsListBox::layouts_made() const { return row_renderer(renderer_)->layouts->made(); }

GtkWidget* PostsListBox::GetConnectWidget() { return GTK_WIDGET(view_); }

GdkWindow* PostsListBox::GTKGetWindow(wxArrayGdkWindows&) const {
  return gtk_tree_view_get_bin_window(view_);
}

wxSize PostsListBox::DoGetBestSize() const { return wxSize(100, 110); }

void PostsListBox::fit_column() {
  const int width = std::max(1, GetClientSize().GetWidth());
  row_renderer(renderer_)->width = width;
  GtkTreeViewColumn* column = gtk_tree_view_get_column(view_, 0);
  if (column) gtk_tree_view_column_set_fixed_width(column, width);
}

void PostsListBox::on_cell_data(void*, void* renderer, GtkTreeModel* model, void* iter,
                                void* data) {
  auto* self = static_cast<PostsListBox*>(data);
  ++self->cells_filled_;
  const std::size_t row = iter_row(static_cast<GtkTreeIter*>(iter));
  if (row >= row_count(model) || row >= self->rows_.size()) {
    if (renderer == self->renderer_) self->renderer_row_ = NO_ROW;
    g_object_set(renderer, "text", "", nullptr);
    return;
  }
  self->rows_[row].seen = true;
  // The view fills each painted row twice in a row; the cell holds its text from the first.
  if (renderer == self->renderer_ && row == self->renderer_row_) return;
  g_object_set(renderer, "text", self->row_text(row).c_str(), nullptr);
  if (renderer == self->renderer_) self->renderer_row_ = row;
}

void PostsListBox::on_selection_changed(void*, PostsListBox* self) {
  const int row = self->GetSelection();
  const bool changed = row != self->selected_;
  self->selected_ = row;
  if (self->quiet_ || !changed || row == wxNOT_FOUND) return;
  wxCommandEvent event(wxEVT_LISTBOX, self->GetId());
  event.SetEventObject(self);
  event.SetInt(row);
  event.SetString(self->GetString(static_cast<unsigned int>(row)));
  self->HandleWindowEvent(event);
}

void PostsListBox::on_row_activated(GtkTreeView*, void* path, void*, PostsListBox* self) {
  auto* tree_path = static_cast<GtkTreePath*>(path);
  if (gtk_tree_path_get_depth(tree_path) != 1) return;
  const int row = gtk_tree_path_get_indices(tree_path)[0];
  wxCommandEvent event(wxEVT_LISTBOX_DCLICK, self->GetId());
  event.SetEventObject(self);
  event.SetInt(row);
  event.SetString(self->GetString(static_cast<unsigned int>(row)));
  self->HandleWindowEvent(event);
}

namespace {

// Whether building a list of `count` rows anew costs less than telling the view of `changed`
// rows one at a time. A row told on its own costs several times what a row of a new list does,
// and a new list has a cost of its own: the view measures its rows again.
bool rebuild_pays(std::size_t changed, std::size_t count) { return changed > count / 4 + 512; }

}  // namespace

void PostsListBox::remove_rows_from(std::size_t count) {
  renderer_row_ = NO_ROW;
  // Row by row, as a list store tells it: the view and the accessibility bridge hear of every
  // row that goes. Where many go, the list is built anew instead (rebuild).
  while (rows_.size() > count) {
    rows_.pop_back();
    count_rows(model_, rows_.size());
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(rows_.size()), -1);
    gtk_tree_model_row_deleted(model_, path);
    gtk_tree_path_free(path);
  }
}

void PostsListBox::drop_cursor() {
  GtkTreePath* cursor = nullptr;
  gtk_tree_view_get_cursor(view_, &cursor, nullptr);
  if (!cursor) return;
  gtk_tree_path_free(cursor);
  // A place past the last row is no row: the view keeps no cursor.
  GtkTreePath* beyond = gtk_tree_path_new_from_indices(static_cast<gint>(rows_.size()), -1);
  gtk_tree_view_set_cursor(view_, beyond, nullptr, FALSE);
  gtk_tree_path_free(beyond);
}

void PostsListBox::replace_rows(std::string* texts, std::size_t count) {
  renderer_row_ = NO_ROW;
  quiet_ = true;
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view_));
  // Without a cursor, as a list emptied and filled again is: the row the cursor comes to next is
  // news to the screen reader even where it held the cursor before.
  drop_cursor();
  const std::size_t changed = std::max(rows_.size(), count) - std::min(rows_.size(), count);
  if (rebuild_pays(changed, count)) {
    gtk_adjustment_set_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view_)), 0);
    rebuild(texts, count);
    return;
  }
  remove_rows_from(count);
  // A kept row the view never filled a cell from holds nothing of its old text: the view reads
  // it afresh when it paints it. The others go and come back, as in a list emptied and filled
  // again: the screen reader holds a cell of each, and a cell it knows is no news to it, so the
  // row selected next would go unread.
  const std::size_t kept = rows_.size();
  for (std::size_t row = 0; row < kept; ++row) {
    Row fresh = texts ? Row{std::move(texts[row]), true} : Row{};
    if (!rows_[row].seen) {
      rows_[row] = std::move(fresh);
      continue;
    }
    const auto at = rows_.begin() + static_cast<std::ptrdiff_t>(row);
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(row), -1);
    rows_.erase(at);
    count_rows(model_, rows_.size());
    gtk_tree_model_row_deleted(model_, path);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), std::move(fresh));
    count_rows(model_, rows_.size());
    GtkTreeIter iter;
    set_iter(model_, &iter, row);
    gtk_tree_model_row_inserted(model_, path, &iter);
    gtk_tree_path_free(path);
  }
  // A new list starts at its top, as an emptied one does.
  gtk_adjustment_set_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view_)), 0);
  selected_ = -1;
  quiet_ = false;
  insert_slots(kept, texts ? texts + kept : nullptr, count - kept);
}

void PostsListBox::rebuild(std::string* texts, std::size_t count) {
  renderer_row_ = NO_ROW;
  quiet_ = true;
  // The rows the view has read go one at a time, the last first, as from a list emptied row by
  // row: the screen reader may hold cells of them, and those go with their rows. It holds none
  // of the others. The texts past the last row read go at once, so those that stay to be
  // moved down are few; the view still counts the rows it was told of.
  std::size_t told = row_count(model_);
  std::size_t read_rows = rows_.size();
  while (read_rows > 0 && !rows_[read_rows - 1].seen) --read_rows;
  rows_.resize(read_rows);
  for (std::size_t row = read_rows; row-- > 0;) {
    if (!rows_[row].seen) continue;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    count_rows(model_, --told);
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(row), -1);
    gtk_tree_model_row_deleted(model_, path);
    gtk_tree_path_free(path);
  }
  // The view lets go of its model for a moment and takes it back with the new rows in one pass,
  // where a row at a time costs the view and its accessible a round of signals for each row
  // that goes or comes. The accessible still tells the screen reader of every row that comes.
  // The view holds an empty model of the same kind meanwhile, and its accessible does not hear
  // that the model changed: it would take the role of a table again (the window makes it a
  // list, and a role the screen reader is told changed is the one it keeps). It hears of the
  // view's changes through a notify handler it connects without data.
  const guint notify = g_signal_lookup("notify", G_TYPE_OBJECT);
  const auto unowned = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);
  g_signal_handlers_block_matched(view_, unowned, notify, 0, nullptr, nullptr, nullptr);
  gtk_tree_view_set_model(view_, stand_in_);
  rows_.clear();
  rows_.resize(count);
  if (texts)
    for (std::size_t row = 0; row < count; ++row) rows_[row] = Row{std::move(texts[row]), true};
  count_rows(model_, rows_.size());
  gtk_tree_view_set_model(view_, model_);
  g_signal_handlers_unblock_matched(view_, unowned, notify, 0, nullptr, nullptr, nullptr);
  gtk_tree_view_set_search_column(view_, 0);
  // A new model costs the view its row height; asking its width measures the first row again
  // and gives every row that height, where otherwise each visible row is measured on its own.
  gint minimum = 0;
  gtk_widget_get_preferred_width(GTK_WIDGET(view_), &minimum, nullptr);
  selected_ = -1;
  quiet_ = false;
}

void PostsListBox::insert_slots(std::size_t index, std::string* texts, std::size_t count) {
  renderer_row_ = NO_ROW;
  if (rows_.empty() && rebuild_pays(count, count)) {
    rebuild(texts, count);
    return;
  }
  index = std::min(index, rows_.size());
  quiet_ = true;
  if (index == rows_.size()) rows_.reserve(rows_.size() + count);
  // One row at a time, each told as it comes: the model holds no row the view has not heard of.
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = index + i;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                 texts ? Row{std::move(texts[i]), true} : Row{});
    count_rows(model_, rows_.size());
    GtkTreeIter iter;
    set_iter(model_, &iter, at);
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(at), -1);
    gtk_tree_model_row_inserted(model_, path, &iter);
    gtk_tree_path_free(path);
  }
  selected_ = GetSelection();
  quiet_ = false;
}

void PostsListBox::set_rows(std::vector<std::string> rows) {
  texts_ = nullptr;
  replace_rows(rows.data(), rows.size());
}

void PostsListBox::insert_rows(std::size_t index, std::vector<std::string> rows) {
  insert_slots(index, rows.data(), rows.size());
}

void PostsListBox::set_rows(std::size_t count, RowTexts texts) {
  texts_ = std::move(texts);
  replace_rows(nullptr, count);
}

void PostsListBox::insert_rows(std::size_t index, std::size_t count, RowTexts texts) {
  texts_ = std::move(texts);
  insert_slots(index, nullptr, count);
}

const std::string& PostsListBox::row_text(std::size_t row) const {
  static const std::string none;
  if (row >= rows_.size()) return none;
  Row& slot = rows_[row];
  if (!slot.ready) {
    slot.ready = true;
    ++texts_asked_;
    if (texts_) slot.text = texts_(row);
  }
  return slot.text;
}

wxString PostsListBox::GetString(unsigned int row) const {
  return row < rows_.size() ? wxString::FromUTF8(row_text(row)) : wxString();
}

int PostsListBox::GetSelection() const {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view_), &model, &iter))
    return wxNOT_FOUND;
  return static_cast<int>(iter_row(&iter));
}

wxString PostsListBox::GetStringSelection() const {
  const int row = GetSelection();
  return row == wxNOT_FOUND ? wxString() : GetString(static_cast<unsigned int>(row));
}

void PostsListBox::SetSelection(int row) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(view_);
  quiet_ = true;
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
    gtk_tree_selection_unselect_all(selection);
  } else {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_view_scroll_to_cell(view_, path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
  }
  selected_ = GetSelection();
  quiet_ = false;
}

#else

void PostsListBox::set_rows(const std::vector<std::string>& rows) { Set(to_wx(rows)); }

void PostsListBox::insert_rows(std::size_t index, const std::vector<std::string>& rows) {
  if (rows.empty()) return;
  Insert(to_wx(rows), static_cast<unsigned int>(std::min<std::size_t>(index, GetCount())));
}

void PostsListBox::set_rows(std::size_t count, const RowTexts& texts) {
  set_rows(row_texts_now(texts, 0, count));
}

void PostsListBox::insert_rows(std::size_t index, std::size_t count, const RowTexts& texts) {
  index = std::min<std::size_t>(index, GetCount());
  insert_rows(index, row_texts_now(texts, index, count));
}

#endif

}  // namespace ferrow::ui
