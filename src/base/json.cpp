#include "base/json.hpp"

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
    double d = m.get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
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

std::string dump_data_file(const Json& value) {
  return value.dump(2, ' ', true, Json::error_handler_t::replace);
}

std::optional<Json> parse_json(std::string_view text) {
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace ferrow
