#include "http/json_body.h"

namespace snapveil::service {

Result<nlohmann::json> parse_json_body(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return nlohmann::json::object();
  bool too_deep = false;
  // Anything below the bound is dropped as it is read, so a deep body costs no memory.
  const nlohmann::json::parser_callback_t bound = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxJsonDepth) too_deep = true;
    return !too_deep;
  };
  auto value = nlohmann::json::parse(body, bound, false);
  if (too_deep) return std::unexpected(refusal(400, "The request body is nested too deeply.", "validation_failed"));
  if (value.is_discarded()) return std::unexpected(refusal(400, "The request body is not valid JSON.", "bad_json"));
  return value;
}

}  // namespace snapveil::service
