#pragma once
// Parsing JSON that comes from outside the process. Containers nested deeper than any
// message of ours are refused while parsing, so a hostile text cannot build a tree whose
// later copy or walk exhausts the stack.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace snapveil {

/** Deepest nesting of arrays and objects accepted from outside (the top-level value is depth 1). */
inline constexpr size_t kMaxJsonDepth = 64;

/** The parsed value; none when the text is not JSON or nests deeper than kMaxJsonDepth. */
std::optional<nlohmann::json> parse_bounded_json(std::string_view text);

}  // namespace snapveil
