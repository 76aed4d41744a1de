#pragma once
// Records and data files are ordered JSON values. Server data is read through the accessors
// below, which treat a missing, null or wrong-typed field as empty: never call at() on it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/limits.hpp"

namespace ferrow {

using Json = nlohmann::ordered_json;

// The member `key` of an object, or a shared null value when `value` is not an object or lacks it.
const Json& member(const Json& value, std::string_view key);

// Text of a member; numbers are not converted (a wrong type reads as empty).
std::string text_field(const Json& value, std::string_view key);
// Text of a member, also accepting a number (ids arrive as either from some servers).
std::string id_field(const Json& value, std::string_view key);
bool bool_field(const Json& value, std::string_view key, bool fallback = false);
// Whole number of a member: integers, and floats without a fraction; otherwise `fallback`.
std::int64_t int_field(const Json& value, std::string_view key, std::int64_t fallback = 0);
double number_field(const Json& value, std::string_view key, double fallback = 0.0);
// An object member or an empty object; a list member or an empty list.
const Json& object_field(const Json& value, std::string_view key);
const Json& array_field(const Json& value, std::string_view key);

// Follows a path of object keys; any step that is missing yields a null value.
const Json& member_path(const Json& value, std::initializer_list<std::string_view> keys);

// A live object member of `parent` (which becomes an object when it is not one): created with
// `fallback` when missing, replaced by `fallback` when its type differs from fallback's type.
Json& ensure_member(Json& parent, const std::string& key, const Json& fallback);

// Sets the member `key` of the object `parent` to `value` (added last when missing). Unlike
// operator[], adding a member never copies the others: a growing member list would otherwise
// copy every value, recursing once per level of nesting.
void set_member(Json& parent, const std::string& key, Json value);

// The exact form of the program's data files: two-space indent, ": " after keys, {} and [] for
// empty containers, members in insertion order, every non-ASCII character as \u escapes
// (surrogate pairs beyond the basic plane). Bytes that are not UTF-8 become U+FFFD.
std::string dump_data_file(const Json& value);

// Parses JSON text; nullopt for anything that is not one valid UTF-8 JSON document, or that
// nests arrays and objects deeper than MAX_JSON_DEPTH (copying and printing a value recurse
// once per level, so a deeper one could exhaust the stack). When `error` is given it receives
// why, as words that can follow "could not be read: ": "it is not valid JSON at byte 12" or
// "it is nested more than 128 levels deep at byte 40" (bytes counted from 1).
std::optional<Json> parse_json(std::string_view text, std::string* error = nullptr);

}  // namespace ferrow
