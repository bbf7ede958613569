/*
 * Builds the drag-and-drop event's JSON text with its keys in insertion order. It also filters
 * dropped paths through a file scope, so the page only receives canonical paths the scope
 * admitted.
 */
#include "platform/drag_drop_event.h"

#include <nlohmann/json.hpp>

namespace snapveil::platform {
namespace {

const char* type_name(DragDropType type) {
  switch (type) {
    case DragDropType::enter:
      return "enter";
    case DragDropType::over:
      return "over";
    case DragDropType::drop:
      return "drop";
    case DragDropType::leave:
      return "leave";
  }
  // Reached only for a value outside the four enumerators.
  return "leave";
}

}  // namespace

std::string drag_drop_payload(DragDropType type, const std::vector<std::string>& paths,
                              std::optional<DropPosition> position) {
  nlohmann::ordered_json payload;
  payload["type"] = type_name(type);
  payload["paths"] = paths;
  if (position) {
    payload["position"] = {{"x", position->x}, {"y", position->y}};
  } else {
    payload["position"] = nullptr;
  }
  // Compact output; invalid UTF-8 in a path is replaced instead of throwing.
  return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> admit_dropped_paths(FileScope& scope, const std::vector<std::string>& paths) {
  std::vector<std::string> admitted;
  for (const auto& path : paths) {
    if (!scope.admit(path)) continue;
    // The path is admitted before it is checked, so the form sent is the one stored. A relative or
    // unresolvable path is left out.
    if (auto canonical = scope.check(path)) admitted.push_back(canonical->string());
  }
  return admitted;
}

}  // namespace snapveil::platform
