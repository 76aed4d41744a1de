#include "base/json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace ferrow {
namespace {
const Json& null_value() {
  static const Json null;
  return null;
}
const Json& empty_object() {
  static const Json object = Json::object();
  return object;
}
const Json& empty_array() {
  static const Json array = Json::array();
  return array;
}
}  // namespace

const Json& member(const Json& value, std::string_view key) {
  if (!value.is_object()) return null_value();
  auto it = value.find(key);
  return it == value.end() ? null_value() : *it;
}

std::string text_field(const Json& value, std::string_view key) {
  const Json& m = member(value, key);
  return m.is_string() ? m.get<std::string>() : std::string();
}

std::string id_field(const Json& value, std::string_view key) {
  const Json& m = member(value, key);
  if (m.is_string()) return m.get<std::string>();
  if (m.is_number_integer() || m.is_number_unsigned()) return m.dump();
  return {};
}

bool bool_field(const Json& value, std::string_view key, bool fallback) {
  const Json& m = member(value, key);
  return m.is_boolean() ? m.get<bool>() : fallback;
}

std::int64_t int_field(const Json& value, std::string_view key, std::int64_t fallback) {
  const Json& m = member(value, key);
  if (m.is_number_integer()) return m.get<std::int64_t>();
  if (m.is_number_unsigned()) {
    auto u = m.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? fallback : static_cast<std::int64_t>(u);
  }
  if (m.is_number_float()) {
    // Casting a double outside the int64 range is undefined; both bounds are exact doubles.
    double d = m.get<double>();
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d))
      return static_cast<std::int64_t>(d);
  }
  return fallback;
}

double number_field(const Json& value, std::string_view key, double fallback) {
  const Json& m = member(value, key);
  return m.is_number() ? m.get<double>() : fallback;
}

const Json& object_field(const Json& value, std::string_view key) {
  const Json& m = member(value, key);
  return m.is_object() ? m : empty_object();
}

const Json& array_field(const Json& value, std::string_view key) {
  const Json& m = member(value, key);
  return m.is_array() ? m : empty_array();
}

const Json& member_path(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* current = &value;
  for (auto key : keys) current = &member(*current, key);
  return *current;
}

Json& ensure_member(Json& parent, const std::string& key, const Json& fallback) {
  if (!parent.is_object()) parent = Json::object();
  auto it = parent.find(key);
  if (it == parent.end()) return parent[key] = fallback;
  if (it->type() != fallback.type()) {
    // Integers stored as unsigned or signed are the same kind of value.
    bool both_numbers = it->is_number() && fallback.is_number();
    if (!both_numbers) *it = fallback;
  }
  return *it;
}

void set_member(Json& parent, const std::string& key, Json value) {
  if (!parent.is_object()) parent = Json::object();
  auto& members = parent.get_ref<Json::object_t&>();
  for (auto& member : members) {
    if (member.first == key) {
      member.second = std::move(value);
      return;
    }
  }
  if (members.size() == members.capacity()) {
    // The keys are const, so the vector would copy each pair as it grows; moving the values
    // into a larger list by hand keeps this shallow.
    Json::object_t grown;
    grown.reserve(members.size() * 2 + 1);
    for (auto& member : members)
      grown.std::vector<Json::object_t::value_type>::emplace_back(member.first,
                                                                  std::move(member.second));
    members = std::move(grown);
  }
  members.std::vector<Json::object_t::value_type>::emplace_back(key, std::move(value));
}

std::string dump_data_file(const Json& value) {
  return value.dump(2, ' ', true, Json::error_handler_t::replace);
}

namespace {

// The byte (from 0) of the first bracket that opens level MAX_JSON_DEPTH + 1, or npos. Brackets
// in strings are skipped; malformed text is left to the parser.
std::size_t too_deep_at(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > MAX_JSON_DEPTH) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

// Accepts every event and keeps the position of the first fault.
struct FaultPosition : nlohmann::json_sax<Json> {
  std::size_t at = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    at = position;
    return false;
  }
};

// Builds the value as nlohmann's own reader does, a duplicate key keeping its first place and
// its last value, but cheaper for objects: their members gather in a list of movable pairs and
// go into the object once, at its end, at their final size. The object's own list holds const
// keys, so growing it member by member copies every member already read, and its insertion
// looks for the key among all of them; here a key is looked for only when a mark of the
// keys already seen says it may be one of them.
class ValueBuilder : public nlohmann::json_sax<Json> {
 public:
  Json take() { return std::move(root_); }

  bool null() override { return put(Json()); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(value)); }
  bool binary(binary_t& value) override { return put(Json::binary(value)); }
  bool start_object(std::size_t) override {
    Frame& frame = open();
    frame.object = true;
    frame.marks[0] = frame.marks[1] = 0;
    return true;
  }
  bool key(string_t& key) override {
    Frame& frame = frames_[depth_ - 1];
    const unsigned mark = key_mark(key);
    std::uint64_t& word = frame.marks[mark >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (mark & 63);
    if (word & bit) {
      for (std::size_t i = 0; i < frame.members.size(); ++i) {
        if (frame.members[i].first == key) {
          frame.slot = i;
          return true;
        }
      }
    }
    word |= bit;
    frame.slot = frame.members.size();
    frame.members.emplace_back(key, Json());
    return true;
  }
  bool end_object() override {
    Frame& frame = frames_[--depth_];
    Json object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(frame.members.size());
    for (auto& [key, value] : frame.members)
      members.std::vector<Json::object_t::value_type>::emplace_back(std::move(key),
                                                                    std::move(value));
    frame.members.clear();
    return put(std::move(object));
  }
  bool start_array(std::size_t) override {
    Frame& frame = open();
    frame.object = false;
    frame.array = Json::array();
    return true;
  }
  bool end_array() override {
    Frame& frame = frames_[--depth_];
    return put(std::move(frame.array));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    bool object = false;
    std::vector<std::pair<std::string, Json>> members;
    std::size_t slot = 0;
    std::uint64_t marks[2] = {0, 0};
    Json array;
  };

  // One of 128 marks for a key, from its length and its first, middle and last bytes.
  static unsigned key_mark(const std::string& key) {
    std::uint64_t bytes = key.size();
    if (!key.empty())
      bytes |= (std::uint64_t{static_cast<unsigned char>(key.front())} << 16) |
               (std::uint64_t{static_cast<unsigned char>(key.back())} << 24) |
               (std::uint64_t{static_cast<unsigned char>(key[key.size() / 2])} << 32);
    return static_cast<unsigned>((bytes * 0x9E3779B97F4A7C15ULL) >> 57);
  }

  // Frames are kept as the reader leaves them, so their lists' room serves the next object.
  Frame& open() {
    if (depth_ == frames_.size()) frames_.emplace_back();
    return frames_[depth_++];
  }
  bool put(Json value) {
    if (depth_ == 0) {
      root_ = std::move(value);
      return true;
    }
    Frame& frame = frames_[depth_ - 1];
    if (frame.object)
      frame.members[frame.slot].second = std::move(value);
    else
      frame.array.get_ref<Json::array_t&>().push_back(std::move(value));
    return true;
  }

  // A deque: a frame stays where it is while deeper ones are added.
  std::deque<Frame> frames_;
  std::size_t depth_ = 0;
  Json root_;
};

}  // namespace

std::optional<Json> parse_json(std::string_view text, std::string* error) {
  if (std::size_t at = too_deep_at(text); at != std::string_view::npos) {
    if (error)
      *error = "it is nested more than " + std::to_string(MAX_JSON_DEPTH) +
               " levels deep at byte " + std::to_string(at + 1);
    return std::nullopt;
  }
  ValueBuilder builder;
  if (Json::sax_parse(text.begin(), text.end(), &builder)) return builder.take();
  if (error) {
    // Read again only to learn where it failed: the parser reports a number too large for a
    // double as another kind of error than bad syntax, and only this way gives both a position.
    FaultPosition fault;
    Json::sax_parse(text.begin(), text.end(), &fault);
    *error = "it is not valid JSON at byte " + std::to_string(std::max<std::size_t>(fault.at, 1));
  }
  return std::nullopt;
}

}  // namespace ferrow
