/*
 * Counts open connections overall and per client under one mutex. A connection is refused when the
 * total is full, or when its client already holds too large a share of the free slots. An empty
 * client name skips the per-client checks.
 */
#include "http/connection_admission.h"

#include <algorithm>

namespace snapveil::service {

ConnectionAdmission::ConnectionAdmission(std::size_t total, std::size_t per_client)
    : total_(total),
      per_client_(per_client),
      shares_(std::max<std::size_t>(1, total / std::max<std::size_t>(1, per_client))) {}

bool ConnectionAdmission::take(const std::string& client) {
  std::lock_guard lock(mutex_);
  if (open_ >= total_) return false;
  if (!client.empty()) {
    const auto found = held_.find(client);
    const std::size_t held = found == held_.end() ? 0 : found->second;
    // shares_ is total / per_client, at least 1. With total 100 and per_client 10, shares_ is 10,
    // so a client holding 3 is refused once 30 or fewer slots are free.
    if (held >= per_client_ || total_ - open_ <= held * shares_) return false;
    ++held_[client];
  }
  ++open_;
  return true;
}

void ConnectionAdmission::give_back(const std::string& client) {
  std::lock_guard lock(mutex_);
  --open_;
  if (client.empty()) return;
  const auto found = held_.find(client);
  if (found != held_.end() && --found->second == 0) held_.erase(found);
}

}  // namespace snapveil::service
