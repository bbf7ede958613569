#pragma once
// Idle connections kept for reuse; a connection is used by one thread at a time.

#include <memory>
#include <mutex>
#include <vector>

namespace snapveil::service {

template <typename Connection>
class ConnectionPool {
 public:
  /** Takes an idle connection, or nothing when a new one must be opened. */
  std::unique_ptr<Connection> take() {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) return nullptr;
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    return connection;
  }
  void give_back(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace snapveil::service
