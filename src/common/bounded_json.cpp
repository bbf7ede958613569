#include "common/bounded_json.h"

namespace snapveil {

std::optional<nlohmann::json> parse_bounded_json(std::string_view text) {
  using Event = nlohmann::json::parse_event_t;
  bool too_deep = false;
  // The callback sees a container's start at the depth of its parent (0 for the top level);
  // refusing it keeps the deeper part from being built at all.
  auto bound = [&too_deep](int depth, Event event, nlohmann::json&) {
    if ((event == Event::object_start || event == Event::array_start) && static_cast<size_t>(depth) >= kMaxJsonDepth) {
      too_deep = true;
    }
    return !too_deep;
  };
  nlohmann::json value = nlohmann::json::parse(text, bound, false);
  if (too_deep || value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace snapveil
