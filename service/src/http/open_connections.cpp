/*
 * Holds each open connection's finish callback under its key; closed drops the key and wakes
 * wait_closed once none remain.
 */
#include "http/open_connections.h"

#include <vector>

namespace snapveil::service {

std::uint64_t OpenConnections::opened(Finish finish) {
  std::lock_guard lock(mutex_);
  const std::uint64_t key = next_key_++;
  open_.emplace(key, std::move(finish));
  return key;
}

void OpenConnections::closed(std::uint64_t key) {
  std::lock_guard lock(mutex_);
  open_.erase(key);
  if (open_.empty()) emptied_.notify_all();
}

void OpenConnections::finish_all() {
  std::vector<Finish> asked;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [key, finish] : open_) asked.push_back(finish);
  }
  // The callbacks run outside the lock, from copies, so a finish that counts its connection out at
  // once can take the mutex without deadlock.
  for (const auto& finish : asked) finish();
}

bool OpenConnections::wait_closed(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return emptied_.wait_until(lock, deadline, [&] { return open_.empty(); });
}

std::size_t OpenConnections::count() {
  std::lock_guard lock(mutex_);
  return open_.size();
}

}  // namespace snapveil::service
