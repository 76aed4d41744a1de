#include "timelines/areas.hpp"

#include <functional>

#include "render/post_text.hpp"

namespace ferrow {

const std::vector<std::string> TIMELINES = {"Home",      "Mentions",  "Notifications",
                                            "Messages",  "Sent",      "Local",
                                            "Federated", "Bookmarks", "Favourites"};
const std::set<std::string> BASE_TIMELINES(TIMELINES.begin(), TIMELINES.end());
const std::vector<std::string> PRELOAD_TIMELINES = {
    "Home", "Mentions", "Notifications", "Messages", "Sent", "Local", "Bookmarks", "Favourites"};

bool is_base_timeline(const std::string& area) { return BASE_TIMELINES.count(area) > 0; }

namespace {

// Whether `key` holds text that is not empty; nothing is copied, as a fill asks it of every row.
bool has_text(const Json& value, std::string_view key) {
  const Json& found = member(value, key);
  return found.is_string() && !found.get_ref<const std::string&>().empty();
}

// The id of `record` as text, in place; a number is spelled into `spelled`.
std::string_view id_text(const Json& record, std::string& spelled) {
  const Json& id = member(record, "id");
  if (id.is_string()) return id.get_ref<const std::string&>();
  if (id.is_number_integer() || id.is_number_unsigned()) {
    spelled = id.dump();
    return spelled;
  }
  return {};
}

// `facts` is new; the views it gets point into `row` or into `facts` itself, so it stays where
// it is made.
void work_out_facts(const Json& row, RowFacts& facts) {
  const Json& notification = member(row, "notification");
  facts.notification = notification.is_object();
  const Json& status = facts.notification ? member(row, "status") : row;
  const Json& reblog = member(status, "reblog");
  facts.shown_id = id_text(reblog.is_object() ? reblog : status, facts.spelled_shown);
  facts.duplicate_id =
      facts.notification ? id_text(notification, facts.spelled_duplicate) : facts.shown_id;
  facts.duplicate_hash = std::hash<std::string_view>{}(facts.duplicate_id);
  const Json& kind = member(status, "_result_type");
  if (kind.is_string()) facts.result_type = kind.get_ref<const std::string&>();
  // The post as the quote refresh finds it in an item or a row.
  const Json& wrapped = member(row, "status");
  const Json& shown = wrapped.is_object() ? wrapped : row;
  const Json& boosted = member(shown, "reblog");
  facts.pending_quote = quote_is_pending(boosted.is_object() ? boosted : shown);
}

// A value and what the worker learned of it, in one allocation that is never moved.
struct PreparedValue {
  explicit PreparedValue(Json json) : value(std::move(json)) {}
  const Json value;
  Record::Prepared prepared;
};

// A member's facts, in one allocation with the record whose value holds the member.
struct PreparedMember {
  explicit PreparedMember(Record whole) : owner(std::move(whole)) {}
  const Record owner;
  Record::Prepared prepared;
};

}  // namespace

Json row_item(const Json& item) {
  if (has_text(item, "type")) {
    const Json& status = member(item, "status");
    Json pair = Json::object();
    pair["status"] = status.is_object() ? status : item;
    pair["notification"] = item;
    return pair;
  }
  const Json& status = member(item, "status");
  return status.is_object() ? status : item;
}

Record prepared_row(Json row) {
  auto made = std::make_shared<PreparedValue>(std::move(row));
  work_out_facts(made->value, made->prepared.facts);
  return Record(std::shared_ptr<const Json>(made, &made->value), &made->prepared);
}

Record prepared_record(Json value) {
  auto made = std::make_shared<PreparedValue>(std::move(value));
  const Json& json = made->value;
  Record::Prepared& prepared = made->prepared;
  work_out_facts(json, prepared.facts);
  if (has_text(json, "type")) {
    // A notification's row is made here once, not on every fill that shows it.
    prepared.row = Record::Prepared::Row::pair;
    prepared.pair = prepared_row(row_item(json));
  } else if (const Json& status = member(json, "status"); status.is_object()) {
    prepared.row = Record::Prepared::Row::member;
    prepared.status = &status;
    auto wrapped = std::make_unique<Record::Prepared>();
    work_out_facts(status, wrapped->facts);
    prepared.wrapped = std::move(wrapped);
  }
  return Record(std::shared_ptr<const Json>(made, &made->value), &made->prepared);
}

Record prepared_member(const Record& owner, const Json& value) {
  auto made = std::make_shared<PreparedMember>(owner);
  work_out_facts(value, made->prepared.facts);
  return Record(std::shared_ptr<const Json>(made, &value), &made->prepared);
}

std::vector<Record> make_records(std::vector<Json> items) {
  std::vector<Record> records;
  records.reserve(items.size());
  for (Json& item : items) records.push_back(prepared_record(std::move(item)));
  return records;
}

Record row_record(const Record& item) {
  if (const Record::Prepared* prepared = item.prepared()) {
    switch (prepared->row) {
      case Record::Prepared::Row::self:
        return item;
      case Record::Prepared::Row::pair:
        return prepared->pair;
      case Record::Prepared::Row::member:
        // The alias keeps the whole delivered record alive and points at its status.
        return Record(std::shared_ptr<const Json>(item.json_, prepared->status),
                      prepared->wrapped.get());
    }
  } else if (has_text(*item, "type")) {
    return prepared_record(row_item(*item));
  }
  const Json& status = member(*item, "status");
  // The alias keeps the whole delivered record alive and points at its status.
  return status.is_object() ? Record(item, &status) : item;
}

const RowFacts& row_facts(const Record& row, RowFacts& scratch) {
  if (const Record::Prepared* prepared = row.prepared()) return prepared->facts;
  scratch = RowFacts{};
  work_out_facts(*row, scratch);
  return scratch;
}

bool may_have_pending_quote(const Record& item) {
  const Record::Prepared* prepared = item.prepared();
  return !prepared || prepared->facts.pending_quote;
}

void RowList::note_kind(const Record& row) {
  if (mixed_ || !row) return;
  std::string_view kind;
  if (const Record::Prepared* prepared = row.prepared()) {
    kind = prepared->facts.result_type;
  } else {
    const Json& item = is_pair_record(*row) ? member(*row, "status") : *row;
    const Json& found = member(item, "_result_type");
    if (found.is_string()) kind = found.get_ref<const std::string&>();
  }
  if (kind.empty()) return;
  if (kind_.empty())
    kind_ = kind;
  else if (kind_ != kind)
    mixed_ = true;
}

const Json& displayed_status(const Json& row) {
  const Json& status = is_pair_record(row) ? member(row, "status") : row;
  const Json& reblog = member(status, "reblog");
  return reblog.is_object() ? reblog : status;
}

std::string display_item_id(const Json& item) { return id_field(displayed_status(item), "id"); }

std::string duplicate_key(const Json& row) {
  if (!is_pair_record(row)) return display_item_id(row);
  std::string id = id_field(member(row, "notification"), "id");
  return id.empty() ? id : "notification " + id;
}

std::string startup_item_id(const Json& item) {
  std::string own = id_field(item, "id");
  if (!own.empty()) return own;
  return id_field(member(item, "status"), "id");
}

}  // namespace ferrow
