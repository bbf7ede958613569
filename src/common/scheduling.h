#pragma once
// Sleeping, clocks and thread creation behind small interfaces, so that tests
// never wait for real time or race real threads.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace snapveil {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

class ThreadSpawner {
 public:
  virtual ~ThreadSpawner() = default;
  /** Starts a detached thread running `body`; the error is the system's message. */
  virtual std::expected<void, std::string> spawn(const std::string& name, std::function<void()> body) = 0;
};

class SystemSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override;
};

class SystemClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
};

class SystemThreadSpawner final : public ThreadSpawner {
 public:
  std::expected<void, std::string> spawn(const std::string& name, std::function<void()> body) override;
};

}  // namespace snapveil
