#pragma once
// The shared record every layer holds, and questions about records that several layers ask,
// answered in one place.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "model/account.hpp"

namespace ferrow {

// What a fill asks of a row, worked out once with the record (on the worker that parsed it), so
// the GUI thread reads a few words per row instead of walking its members.
struct RowFacts {
  // The id that tells the row from a duplicate (see duplicate_key, without its prefix), its hash
  // and whether it is a notification's own id; empty: never a duplicate.
  std::string_view duplicate_id;
  std::size_t duplicate_hash = 0;
  bool notification = false;
  // The id of the status the row shows (displayed_status).
  std::string_view shown_id;
  // The "_result_type" of the row's item (a pair's status), or empty.
  std::string_view result_type;
  // Whether the post the item shows waits for its quote (as the quote refresh reads it).
  bool pending_quote = false;
  // Ids the server sent as numbers, spelled out; the views above may point here.
  std::string spelled_duplicate, spelled_shown;
};

// A record parsed once on a worker and never copied again: caches, rows and the result handed
// to the GUI thread all hold the same one. One made by make_records (on the worker) carries its
// row and the facts a fill asks of it; one made from a plain shared value is asked the slow way.
class Record {
 public:
  Record() = default;
  Record(std::nullptr_t) {}                                             // NOLINT
  Record(std::shared_ptr<const Json> json) : json_(std::move(json)) {}  // NOLINT
  // A member of `owner`'s value, which it keeps alive.
  Record(const Record& owner, const Json* member) : json_(owner.json_, member) {}

  const Json& operator*() const { return *json_; }
  const Json* operator->() const { return json_.get(); }
  const Json* get() const { return json_.get(); }
  explicit operator bool() const { return static_cast<bool>(json_); }
  operator const std::shared_ptr<const Json>&() const { return json_; }  // NOLINT
  friend bool operator==(const Record& a, const Record& b) { return a.get() == b.get(); }

  struct Prepared;
  // The worker's facts, or null for a record made without them.
  const Prepared* prepared() const { return prepared_; }

 private:
  friend Record prepared_record(Json value);
  friend Record prepared_row(Json row);
  friend Record prepared_member(const Record& owner, const Json& value);
  friend Record row_record(const Record& item);
  Record(std::shared_ptr<const Json> json, const Prepared* prepared)
      : json_(std::move(json)), prepared_(prepared) {}
  std::shared_ptr<const Json> json_;
  const Prepared* prepared_ = nullptr;
};

// Lives beside the value in the record's own allocation.
struct Record::Prepared {
  RowFacts facts;
  // The row an item stands for when it is not the item itself: a notification's pair, or a
  // wrapped status (the item's "status" member, which the row points at) with its own facts.
  Record pair;
  const Json* status = nullptr;
  std::unique_ptr<const Prepared> wrapped;
  enum class Row { self, member, pair } row = Row::self;
};

// A row item that pairs a notification record with the post it concerns, under "notification"
// and "status" (the status is the notification itself when it has no post). A pair whose
// status is not a record has no post to show.
bool is_pair_record(const Json& row);

// How the program names one of its own accounts in short texts: the display name, else the
// instance address.
std::string account_name(const Account& account);

}  // namespace ferrow
