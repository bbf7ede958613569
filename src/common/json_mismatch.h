#pragma once
// Wording of a JSON value that did not fit what a reader expected:
// "invalid type: <found>, expected <what>" and "invalid value: <found>, expected <what>".

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace snapveil {

/** "null", "boolean `true`", "integer `-1`", "floating point `1.5`", "string \"x\"", "sequence", "map". */
std::string describe_json_value(const nlohmann::json& value);

std::string invalid_type_message(const nlohmann::json& found, std::string_view expected);
std::string invalid_value_message(const nlohmann::json& found, std::string_view expected);

}  // namespace snapveil
