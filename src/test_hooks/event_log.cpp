/*
 * Wraps an event emitter so each event, whether for one window or for all, is appended as one line
 * to a log file and then forwarded. A mutex serialises the appends.
 */
#include "test_hooks/event_log.h"

#include <cstdlib>
#include <fstream>

namespace snapveil::test_hooks {

void EventLogEmitter::append(std::string_view target, std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  // The file is opened, appended and closed on each call under the lock, so lines from different
  // threads never interleave. If the file cannot open, the line is dropped.
  std::ofstream(path_, std::ios::app) << target << ' ' << event << ' ' << payload_json << '\n';
}

std::expected<void, std::string> EventLogEmitter::emit_to(std::string_view label, std::string_view event,
                                                          std::string_view payload_json) {
  append(label, event, payload_json);
  return inner_->emit_to(label, event, payload_json);
}

std::expected<void, std::string> EventLogEmitter::emit_all(std::string_view event, std::string_view payload_json) {
  append("*", event, payload_json);
  return inner_->emit_all(event, payload_json);
}

std::shared_ptr<platform::EventEmitter> with_e2e_event_log(std::shared_ptr<platform::EventEmitter> emitter) {
  const char* path = std::getenv("SNAPVEIL_E2E_EVENT_LOG");
  // An unset or empty variable returns the emitter unwrapped.
  if (!path || !*path) return emitter;
  return std::make_shared<EventLogEmitter>(std::move(emitter), path);
}

}  // namespace snapveil::test_hooks
