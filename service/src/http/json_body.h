#pragma once
// Request bodies as JSON, parsed with a nesting bound so no body can make the parser or
// the value's destructor dig arbitrarily deep.

#include <string_view>

#include <nlohmann/json.hpp>

#include "common/failure.h"

namespace snapveil::service {

inline constexpr int kMaxJsonDepth = 32;

/** An empty body reads as an empty object. Malformed or too deep: 400. */
Result<nlohmann::json> parse_json_body(std::string_view body);

}  // namespace snapveil::service
