#pragma once
// The Nicknames Manager: the active account's nicknames, edited on copies; the cleaned list is
// stored when the window closes and the current timeline shows the new names at once.

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "model/settings_store.hpp"

namespace ferrow {

// What the nickname edit window gives (both texts trimmed).
struct NicknameAnswer {
  std::string original;
  std::string substitute;
};

// "{original} becomes {substitute}", each "Blank" when empty.
std::string nickname_row(const Json& nickname);

// The name a new nickname starts with: the account's display name, else its handle, trimmed.
std::string nickname_source(const Json* account);

class NicknamesManagerView {
 public:
  virtual ~NicknamesManagerView() = default;
  virtual void show_rows(const std::vector<std::string>& rows,
                         std::optional<std::size_t> selected) = 0;
  // The edit window with the given texts; nullopt when cancelled.
  virtual std::optional<NicknameAnswer> edit_nickname(const std::string& title,
                                                      const NicknameAnswer& initial) = 0;
  virtual void show_information(const std::string& text) = 0;
  virtual bool confirm(const std::string& text, const std::string& title) = 0;
  virtual void speak(const std::string& text) = 0;
};

// The manager window's state and its buttons.
class NicknamesManagerModel {
 public:
  NicknamesManagerModel(const Json& nicknames, std::string suggested_name);

  void attach(NicknamesManagerView* view);
  const Json& get_nicknames() const { return nicknames_; }
  void select(std::optional<std::size_t> row) { selected_ = row; }
  std::optional<std::size_t> selection() const { return selected_; }

  void on_new();
  void on_edit();
  void on_delete();

 private:
  void fill();
  // True when both texts are there; otherwise says so.
  bool complete(const NicknameAnswer& answer);

  Json nicknames_;
  std::string suggested_;
  std::optional<std::size_t> selected_;
  NicknamesManagerView* view_ = nullptr;
};

class NicknamesManagerHost {
 public:
  virtual ~NicknamesManagerHost() = default;
  virtual void speak(const std::string& text) = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void load_current_area() = 0;
  // The suggested name for a new nickname: the selected row's author, or empty.
  virtual std::string focused_nickname_source() = 0;
  // The modal manager window; returns when it closed.
  virtual void run_nicknames_window(NicknamesManagerModel& model) = 0;
};

class NicknamesManager {
 public:
  NicknamesManager(NicknamesManagerHost& host, SettingsStore& store) : host_(host), store_(store) {}
  void on_nicknames_manager();

 private:
  NicknamesManagerHost& host_;
  SettingsStore& store_;
};

}  // namespace ferrow
