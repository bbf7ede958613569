#pragma once
// Native events to the pages. The payload is compact JSON text ("null" for none).
// Callable from any thread; delivery happens on the main thread.

#include <expected>
#include <string>
#include <string_view>

namespace snapveil::platform {

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  /** To the web views of the window with this label. */
  virtual std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                                   std::string_view payload_json) = 0;
  /** To every web view of the application. */
  virtual std::expected<void, std::string> emit_all(std::string_view event, std::string_view payload_json) = 0;
};

/** Letters, digits and "-", "/", ":", "_" only, at least one character. */
bool is_valid_event_name(std::string_view name);

}  // namespace snapveil::platform
