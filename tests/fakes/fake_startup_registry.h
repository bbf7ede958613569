#pragma once
// A start-at-sign-in entry in memory; writes can be told to fail with a message.

#include <optional>
#include <string>
#include <vector>

#include "platform/startup_registry.h"

namespace snapveil::testing {

class FakeStartupRegistry : public platform::StartupRegistry {
 public:
  bool enabled = false;
  std::optional<std::string> write_failure;
  std::vector<bool> writes;
  int brought_up_to_date = 0;

  bool is_enabled() override { return enabled; }
  std::expected<void, std::string> set_enabled(bool value) override {
    writes.push_back(value);
    if (write_failure) return std::unexpected(*write_failure);
    enabled = value;
    return {};
  }
  void bring_up_to_date() override { brought_up_to_date += 1; }
};

}  // namespace snapveil::testing
