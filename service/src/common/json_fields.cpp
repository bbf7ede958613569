/*
 * Each reader looks the member up through member, which treats a missing member and a JSON null
 * alike, then checks the type and the rule and gives either the value or a 400 refusal that names
 * the field. Text length is counted in UTF-16 code units by utf16_length rather than in bytes.
 * Range refusals share one message built from the bounds.
 */
#include "common/json_fields.h"

namespace snapveil::service {
namespace {

// Null counts as absent, so an optional field sent as null still takes its fallback.
const nlohmann::json* member(const nlohmann::json& body, std::string_view name) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string range_message(std::string_view name, std::int64_t min, std::int64_t max) {
  return std::string(name) + " must be between " + std::to_string(min) + " and " + std::to_string(max) + ".";
}

}  // namespace

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char byte : text) {
    // Only lead bytes are counted: é (C3 A9) gives 1, and a four-byte character (lead byte F0 or
    // above) gives 2, the surrogate pair it takes in UTF-16.
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;        // four-byte forms are surrogate pairs
  }
  return units;
}

Result<std::string> text_field(const nlohmann::json& body, std::string_view name, TextRule rule) {
  const auto* value = member(body, name);
  if (!value) {
    if (rule.required) return std::unexpected(refusal(400, std::string(name) + " is required."));
    return std::string();
  }
  if (!value->is_string()) return std::unexpected(refusal(400, std::string(name) + " must be text."));
  std::string text = value->get<std::string>();
  const std::size_t length = utf16_length(text);
  // This is checked before the minimum, so a required empty text is refused as required rather
  // than as too short. A missing text that is not required has already returned above, whatever
  // its min.
  if (rule.required && length == 0) return std::unexpected(refusal(400, std::string(name) + " is required."));
  if (length < rule.min) {
    return std::unexpected(
        refusal(400, std::string(name) + " must be at least " + std::to_string(rule.min) + " characters."));
  }
  if (length > rule.max) {
    return std::unexpected(
        refusal(400, std::string(name) + " must be at most " + std::to_string(rule.max) + " characters."));
  }
  return text;
}

Result<std::string> choice_field(const nlohmann::json& body, std::string_view name,
                                 std::initializer_list<std::string_view> allowed,
                                 std::optional<std::string_view> fallback) {
  const auto* value = member(body, name);
  if (!value && fallback) return std::string(*fallback);
  if (!value) return std::unexpected(refusal(400, std::string(name) + " is required."));
  // A non-string value falls through to the same refusal as an unknown string.
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    for (auto option : allowed) {
      if (text == option) return text;
    }
  }
  return std::unexpected(refusal(400, std::string(name) + " is not a known value."));
}

Result<std::int64_t> integer_field(const nlohmann::json& body, std::string_view name, std::int64_t min,
                                   std::int64_t max) {
  const auto* value = member(body, name);
  if (!value) return std::unexpected(refusal(400, std::string(name) + " is required."));
  if (!value->is_number_integer()) return std::unexpected(refusal(400, std::string(name) + " must be a whole number."));
  // Unsigned members above the signed range are out of range as well.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(max)) {
    return std::unexpected(refusal(400, range_message(name, min, max)));
  }
  // A positive number parsed as unsigned that is not above max fits in int64 here, so this read
  // does not wrap.
  const auto number = value->get<std::int64_t>();
  if (number < min || number > max) {
    return std::unexpected(refusal(400, range_message(name, min, max)));
  }
  return number;
}

Result<bool> flag_field(const nlohmann::json& body, std::string_view name, bool fallback) {
  const auto* value = member(body, name);
  if (!value) return fallback;
  if (!value->is_boolean()) return std::unexpected(refusal(400, std::string(name) + " must be true or false."));
  return value->get<bool>();
}

}  // namespace snapveil::service
