/*
 * Appends every emitted event to `sent` and always reports success, so emitting never fails in
 * tests.
 */
#pragma once
// Records the events sent, in order.

#include <string>
#include <vector>

#include "platform/event_emitter.h"

namespace snapveil::testing {

struct SentEvent {
  std::string target;  // a window label, or "*" for every window
  std::string event;
  std::string payload_json;
};

class FakeEventEmitter : public platform::EventEmitter {
 public:
  std::vector<SentEvent> sent;

  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           std::string_view payload_json) override {
    sent.push_back({std::string(label), std::string(event), std::string(payload_json)});
    return {};
  }
  std::expected<void, std::string> emit_all(std::string_view event, std::string_view payload_json) override {
    // An emit to every window is recorded with the target "*".
    sent.push_back({"*", std::string(event), std::string(payload_json)});
    return {};
  }
};

}  // namespace snapveil::testing
