#pragma once
// Reading the members of a request body with the service's own checks: types, lengths
// in UTF-16 code units (as the page counts), known values. Each refusal is a 400 naming
// the field.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/failure.h"

namespace snapveil::service {

/** Length of valid UTF-8 text in UTF-16 code units. */
std::size_t utf16_length(std::string_view text);

struct TextRule {
  std::size_t min = 0;
  std::size_t max = 0;
  bool required = true;
};

/** A text member; missing or null gives the empty text when not required. */
Result<std::string> text_field(const nlohmann::json& body, std::string_view name, TextRule rule);

/** A text member that must be one of the listed values; missing gives the fallback when there is one. */
Result<std::string> choice_field(const nlohmann::json& body, std::string_view name,
                                 std::initializer_list<std::string_view> allowed,
                                 std::optional<std::string_view> fallback = std::nullopt);

/** An integer member within [min, max]. */
Result<std::int64_t> integer_field(const nlohmann::json& body, std::string_view name, std::int64_t min,
                                   std::int64_t max);

/** A boolean member; missing or null gives the fallback. */
Result<bool> flag_field(const nlohmann::json& body, std::string_view name, bool fallback);

}  // namespace snapveil::service
