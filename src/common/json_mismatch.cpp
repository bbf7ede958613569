/*
 * Words the kind of a JSON value that did not match what a reader expected. Scalars also quote
 * their dumped text. The two message builders wrap that description in their fixed phrasing.
 */
#include "common/json_mismatch.h"

#include "common/fill_message.h"

namespace snapveil {

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      // fill_message takes text or integers, so the bool is passed as a word.
      return fill_message("boolean `{}`", value.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return fill_message("integer `{}`", value.dump());
    case nlohmann::json::value_t::number_float:
      return fill_message("floating point `{}`", value.dump());
    case nlohmann::json::value_t::string:
      // dump() adds the quotes and escapes, so the value x reads as string "x".
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      // A discarded value, like any type the switch does not name, falls through to "unit value".
      break;
  }
  return "unit value";
}

std::string invalid_type_message(const nlohmann::json& found, std::string_view expected) {
  return fill_message("invalid type: {}, expected {}", describe_json_value(found), expected);
}

std::string invalid_value_message(const nlohmann::json& found, std::string_view expected) {
  return fill_message("invalid value: {}, expected {}", describe_json_value(found), expected);
}

}  // namespace snapveil
