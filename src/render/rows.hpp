#pragma once
// The row line of each timeline item, its five column values, and the spoken texts of live
// updates. Settings, accounts and nicknames come from the store (the row line keeps what it reads
// of them until they change), and the one question about the window goes through a callback, so
// it runs without a display. The core main frame owns one and forwards to it under the same names.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "model/settings_store.hpp"
#include "timelines/areas.hpp"
#include "timelines/nicknames.hpp"

namespace ferrow {

// Author, Post, Date, Client, Status (the order of POST_COLUMNS).
using ColumnValues = std::array<std::string, 5>;

// "Public", "Unlisted", "Followers only", "Direct message", other values title-cased,
// "Not provided" when empty.
std::string status_visibility_label(const Json& status);
// The posting application's name, or empty.
std::string status_client(const Json& status);
// The first line of a post's copy text: who did what ("{actor} boosted {author}", the author...),
// without nicknames.
std::string copy_text_first_line(const Json& post, const Json* notification = nullptr);
// display_name, else acct, else `fallback`.
std::string account_display_name(const Json& account, std::string_view fallback = "Unknown");

class RowRenderer {
 public:
  // `focus_in_main_window` answers whether the keyboard focus is inside the main window
  // (dialogs included).
  RowRenderer(SettingsStore& settings, std::function<bool()> focus_in_main_window);

  std::vector<std::string> post_columns(std::string_view key = {});
  void set_post_columns(const std::vector<std::string>& columns, std::string_view key = {});
  std::vector<std::size_t> selected_post_column_indices();
  Json& reading_settings(std::string_view key = {});
  bool use_ctrl_enter_to_send();

  // Content warning and non-ASCII removal of the key's account (empty: the active one) applied
  // to the display text; the global condense setting when `condense` is not given.
  std::string formatted_post_text(const Json& status, std::optional<bool> condense = {},
                                  bool multiline = false, std::string_view key = {});
  // At most MAX_ROW_TEXT_BYTES; the announcements below at most MAX_ANNOUNCEMENT_BYTES.
  std::string single_row_text(const Json& item);
  // The same for many rows, reading the settings once.
  std::vector<std::string> single_row_texts(const std::vector<Json>& items);
  std::vector<std::string> single_row_texts(const RowList& items);
  // `second` is the notification or result record of the row (nullptr: the status itself).
  ColumnValues status_columns(const Json& status, const Json* second = nullptr);
  // The five values of a row item (a pair: its status with its notification); all empty when
  // the item holds no post.
  ColumnValues row_columns(const Json& item);
  ColumnValues user_result_columns(const Json& account);
  ColumnValues hashtag_result_columns(const Json& hashtag);
  ColumnValues link_result_columns(const Json& link);
  ColumnValues scheduled_result_columns(const Json& scheduled);
  ColumnValues notification_columns(const Json& post, const Json& notification);
  std::string format_status_date(std::string_view text);
  // The (boost resolved) author's name with the active account's nicknames.
  std::string status_author_name(const Json& status);

  std::string apply_nicknames(std::string_view text, std::string_view key = {});
  // Empty with one account, or for the active account while the focus is in the window;
  // otherwise "{name}. ".
  std::string speech_account_prefix(std::string_view key = {});
  std::string format_stream_announcement(std::string_view label, const Json& status,
                                         std::string_view key = {});
  std::string format_notification_announcement(const Json& notification, std::string_view key = {});

  // The plain text of a whole post for the clipboard and for speaking a reply's context: a first
  // line naming who did what, a blank line, then the post's text on several lines.
  std::string copyable_post_text(const Json& post, const Json* notification = nullptr);

  // The text of row `index` of `rows`, or empty beyond the list.
  std::string row_text(const std::vector<Json>& rows, std::size_t index);

 private:
  // Everything a row needs from the settings, read once per call.
  struct Context {
    std::string warning_mode;
    bool remove_unicode = false;
    bool condense = false;
    std::vector<Nickname> nicknames;
  };
  Context context(std::string_view key = {});
  // The active account's context and columns for row lines, read again only when the stored
  // settings they come from are no longer those they were read from.
  struct Kept {
    bool valid = false;
    std::string key;                   // the active account's, when read
    Json reading, nicknames, columns;  // those settings as stored then
    Context ctx;
    std::vector<std::size_t> indices;
  };
  const Kept& kept();
  bool kept_is_current() const;
  std::string formatted_text(const Context& ctx, const Json& status, bool condense, bool multiline);
  std::string post_text_with_audio(const Context& ctx, const Json& status);
  ColumnValues columns(const Context& ctx, const Json& status, const Json* second);
  ColumnValues notification_values(const Context& ctx, const Json& post, const Json& notification);
  ColumnValues user_values(const Context& ctx, const Json& account);
  ColumnValues link_values(const Context& ctx, const Json& link);
  ColumnValues scheduled_values(const Context& ctx, const Json& scheduled);
  std::optional<ColumnValues> item_columns(const Context& ctx, const Json& item);
  std::string row_line(const Context& ctx, const std::vector<std::size_t>& indices,
                       const Json& item);

  SettingsStore& settings_;
  std::function<bool()> focus_in_main_window_;
  Kept kept_;
};

// --- what is behind the selected row ---------------------------------------------------------
// `selection` is the list's selected row; none selected with rows present counts as row 0.

// The rows as these read them: a plain list of items, or the Posts list's shared rows.
class RowsView {
 public:
  RowsView() = default;
  RowsView(const std::vector<Json>& rows) : plain_(&rows) {}  // NOLINT: a view of either kind
  RowsView(const RowList& rows) : shared_(&rows) {}           // NOLINT
  std::size_t size() const { return plain_ ? plain_->size() : shared_ ? shared_->size() : 0; }
  bool empty() const { return size() == 0; }
  const Json& operator[](std::size_t index) const {
    return plain_ ? (*plain_)[index] : (*shared_)[index];
  }

 private:
  const std::vector<Json>* plain_ = nullptr;
  const RowList* shared_ = nullptr;
};

std::optional<std::size_t> selected_row_index(RowsView rows, std::optional<std::size_t> selection);
// The row's post (a pair's status); a boost gives the boosted post unless `boost_context`.
const Json* selected_status(RowsView rows, std::optional<std::size_t> selection,
                            bool boost_context = false);
// The web address of a user or hashtag result.
std::optional<std::string> selected_result_url(RowsView rows, std::optional<std::size_t> selection);
// A user result's account, else the author of the (boost resolved) post.
const Json* selected_account_for_relationship(RowsView rows, std::optional<std::size_t> selection);
// The notification of a pair record.
const Json* selected_notification(RowsView rows, std::optional<std::size_t> selection);

}  // namespace ferrow
