#include "http/turn_gate.h"

#include <boost/asio/defer.hpp>

namespace snapveil::service {

TurnGate::Admission TurnGate::enter(const std::string& key, const boost::asio::any_io_executor& strand, Job job) {
  std::lock_guard lock(mutex_);
  Client& client = clients_[key];
  const std::uint64_t ticket = ++tickets_;
  // A client's own requests keep their order: while some wait, a new one waits behind them.
  if (client.line.empty() && may_take(client)) {
    ++client.held;
    --free_;
    return {Entry::now, ticket};
  }
  if (client.line.size() >= line_) {
    forget_if_idle(key);
    return {Entry::refused, ticket};
  }
  client.line.push_back({ticket, strand, std::move(job)});
  return {Entry::waiting, ticket};
}

void TurnGate::leave(const std::string& key) {
  std::unique_lock lock(mutex_);
  --clients_[key].held;
  ++free_;
  forget_if_idle(key);
  // The waiting client that holds the fewest turns, the one whose first request came first
  // among equals (tickets grow).
  std::string next_key;
  Client* next = nullptr;
  for (auto& [other_key, other] : clients_) {
    if (other.line.empty() || !may_take(other)) continue;
    if (!next || other.held < next->held ||
        (other.held == next->held && other.line.front().ticket < next->line.front().ticket)) {
      next_key = other_key;
      next = &other;
    }
  }
  if (!next) return;
  Waiting waiting = std::move(next->line.front());
  next->line.pop_front();
  ++next->held;
  --free_;
  lock.unlock();
  // Deferred, the job runs on this thread once its current work returns: no other thread has
  // to wake for it.
  boost::asio::defer(waiting.strand, std::move(waiting.job));
}

bool TurnGate::withdraw(const std::string& key, std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  const auto found = clients_.find(key);
  if (found == clients_.end()) return false;
  auto& line = found->second.line;
  for (auto waiting = line.begin(); waiting != line.end(); ++waiting) {
    if (waiting->ticket == ticket) {
      line.erase(waiting);
      forget_if_idle(key);
      return true;
    }
  }
  return false;
}

void TurnGate::clear() {
  std::unordered_map<std::string, Client> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, client] : clients_) {
      if (!client.line.empty()) dropped[key].line.swap(client.line);
    }
  }
}

void TurnGate::forget_if_idle(const std::string& key) {
  const auto found = clients_.find(key);
  if (found != clients_.end() && found->second.held == 0 && found->second.line.empty()) clients_.erase(found);
}

}  // namespace snapveil::service
