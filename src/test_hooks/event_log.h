#pragma once
// Test-build hook: when the environment variable SNAPVEIL_E2E_EVENT_LOG names a file,
// every native event sent to the pages is also appended to it as one line
// "<target> <event> <payload JSON>" (target "*" for every window).

#include <memory>
#include <mutex>
#include <string>

#include "platform/event_emitter.h"

namespace snapveil::test_hooks {

class EventLogEmitter final : public platform::EventEmitter {
 public:
  EventLogEmitter(std::shared_ptr<platform::EventEmitter> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {}

  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           std::string_view payload_json) override;
  std::expected<void, std::string> emit_all(std::string_view event, std::string_view payload_json) override;

 private:
  void append(std::string_view target, std::string_view event, std::string_view payload_json);
  std::shared_ptr<platform::EventEmitter> inner_;
  std::string path_;
  std::mutex mutex_;
};

/** `emitter` itself, or wrapped in an EventLogEmitter when SNAPVEIL_E2E_EVENT_LOG is set. */
std::shared_ptr<platform::EventEmitter> with_e2e_event_log(std::shared_ptr<platform::EventEmitter> emitter);

}  // namespace snapveil::test_hooks
