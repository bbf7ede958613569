#pragma once
// Clock, sleeper and thread spawner that never touch real time or real threads.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/scheduling.h"

namespace snapveil::testing {

class FakeClock : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point current{};
  std::chrono::steady_clock::time_point now() override { return current; }
  void advance(std::chrono::milliseconds step) { current += step; }
};

/** Records every sleep and, when given a clock, advances it by the same amount. */
class FakeSleeper : public Sleeper {
 public:
  explicit FakeSleeper(FakeClock* clock = nullptr) : clock_(clock) {}
  std::vector<std::chrono::milliseconds> sleeps;
  void sleep_for(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    if (clock_) clock_->advance(duration);
  }

 private:
  FakeClock* clock_;
};

/** Keeps spawned bodies until the test runs them; can be told to fail. */
class FakeThreadSpawner : public ThreadSpawner {
 public:
  std::vector<std::pair<std::string, std::function<void()>>> pending;
  bool fail = false;
  std::expected<void, std::string> spawn(const std::string& name, std::function<void()> body) override {
    if (fail) return std::unexpected(std::string("Resource temporarily unavailable"));
    pending.emplace_back(name, std::move(body));
    return {};
  }
  void run_all() {
    auto bodies = std::move(pending);
    pending.clear();
    for (auto& [name, body] : bodies) body();
  }
};

}  // namespace snapveil::testing
