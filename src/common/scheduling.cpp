/*
 * Real-time implementations: sleeping blocks the calling thread, and a failed spawn comes back as
 * the system error's message.
 */
#include "common/scheduling.h"

#include <system_error>
#include <thread>

namespace snapveil {

void SystemSleeper::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::expected<void, std::string> SystemThreadSpawner::spawn(const std::string& /*name*/, std::function<void()> body) {
  try {
    // Detached at once, so nothing can join it.
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace snapveil
