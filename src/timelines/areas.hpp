#pragma once
// Timeline areas, row items and the ids by which items are known.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "model/records.hpp"

namespace ferrow {

extern const std::vector<std::string> TIMELINES;
extern const std::set<std::string> BASE_TIMELINES;
extern const std::vector<std::string> PRELOAD_TIMELINES;

bool is_base_timeline(const std::string& area);

// `value`, a delivered item, shared as a record with its row and facts worked out.
Record prepared_record(Json value);
// `row`, a row of the Posts list already (a pair, a status), shared with its facts worked out.
Record prepared_row(Json row);
// `value`, a member of `owner`'s value, as a record of its own with its facts worked out; it
// keeps `owner` alive instead of copying the member.
Record prepared_member(const Record& owner, const Json& value);
// The facts of `row`: the worker's, else worked out into `scratch`.
const RowFacts& row_facts(const Record& row, RowFacts& scratch);
// False only when the worker found the post the item shows does not wait for its quote.
bool may_have_pending_quote(const Record& item);

// The rows of the Posts list: shared records, read as a list of Json.
class RowList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Json;
    using difference_type = std::ptrdiff_t;
    using pointer = const Json*;
    using reference = const Json&;
    const_iterator() = default;
    explicit const_iterator(std::vector<Record>::const_iterator at) : at_(at) {}
    const Json& operator*() const { return **at_; }
    const Json* operator->() const { return at_->get(); }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    std::vector<Record>::const_iterator at_;
  };

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const Json& operator[](std::size_t index) const { return *rows_[index]; }
  const_iterator begin() const { return const_iterator(rows_.begin()); }
  const_iterator end() const { return const_iterator(rows_.end()); }
  const Record& record(std::size_t index) const { return rows_[index]; }
  const std::vector<Record>& records() const { return rows_; }
  void clear() {
    rows_.clear();
    forget_kinds();
  }
  // The rows, leaving the list empty.
  std::vector<Record> take() {
    forget_kinds();
    return std::exchange(rows_, {});
  }
  void reserve(std::size_t count) { rows_.reserve(count); }
  void push_back(Record row) {
    note_kind(row);
    rows_.push_back(std::move(row));
  }
  // At `index`, or at the end when past it.
  void insert(std::size_t index, Record row) {
    note_kind(row);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(index, rows_.size())),
                 std::move(row));
  }
  // The result kind ("user", "hashtag"...) of every row that has one, when they share it; empty
  // when none has one or they differ. Kept as rows come, so the list's name costs no walk.
  std::string_view sole_result_type() const { return mixed_ ? std::string_view() : kind_; }

 private:
  void note_kind(const Record& row);
  void forget_kinds() {
    kind_.clear();
    mixed_ = false;
  }
  std::vector<Record> rows_;
  std::string kind_;
  bool mixed_ = false;
};

// Shares each item as a record (the items are moved, not copied).
std::vector<Record> make_records(std::vector<Json> items);

// What one row of the Posts list stands for: a notification becomes a pair record with "status"
// and "notification"; any other item its "status" member when that is an object, else itself.
Json row_item(const Json& item);
// The same as a record: the item itself, or its "status" member, share the delivered record;
// only a notification's pair is a record of its own.
Record row_record(const Record& item);

// The status a row displays (a pair's "status", else the row), its boost resolved.
const Json& displayed_status(const Json& row);
// The id of the status a row shows (the boosted post's for a boost), as text.
std::string display_item_id(const Json& item);
// What tells a row from a duplicate: a notification's own id, so two notifications about one post
// both show; for other rows the displayed status's id, so a post and its boost show once. Empty:
// never a duplicate.
std::string duplicate_key(const Json& row);
// The item's own id, else its status's id (a notification's own id, not its post's).
std::string startup_item_id(const Json& item);

// Area name -> items exactly as delivered, newest first.
using TimelineCache = std::map<std::string, std::vector<Record>>;

}  // namespace ferrow
