#pragma once
// Reading one member of a call's arguments, shared by the dispatcher's argument readers and
// the shell's page operations (each answers a bad value with its own message).

#include <string_view>

#include <nlohmann/json.hpp>

namespace snapveil {

/** The member under `key` of an object; none when `value` is no object or has no such member. */
inline const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

}  // namespace snapveil
