#include "http/turn_gate.h"

#include <algorithm>

#include <boost/asio/defer.hpp>

namespace snapveil::service {

TurnGate::Admission TurnGate::enter(const std::string& key, bool ahead, const boost::asio::any_io_executor& strand,
                                    Job job) {
  std::lock_guard lock(mutex_);
  Client& client = clients_[key];
  const std::uint64_t ticket = ++tickets_;
  // A client's own requests keep their order: while some wait, a new one waits behind them.
  // A job ahead waits only for those ahead of it.
  const bool free_now = ahead ? free_ > 0 && ahead_.empty() : client.line.empty() && may_take(client);
  if (free_now) {
    ++client.held;
    --free_;
    return {Entry::now, ticket};
  }
  if (client.waiting() >= line_) {
    forget_if_idle(key);
    return {Entry::refused, ticket};
  }
  if (ahead) {
    ++client.ahead;
    ahead_.push_back({ticket, strand, std::move(job), key});
  } else {
    client.line.push_back({ticket, strand, std::move(job)});
  }
  return {Entry::waiting, ticket};
}

void TurnGate::leave(const std::string& key) {
  std::unique_lock lock(mutex_);
  --clients_[key].held;
  ++free_;
  forget_if_idle(key);
  if (!ahead_.empty()) {
    Waiting waiting = std::move(ahead_.front());
    ahead_.pop_front();
    Client& client = clients_[waiting.client];
    --client.ahead;
    return give_place(client, std::move(waiting), lock);
  }
  // The waiting client that holds the fewest turns, the one whose first request came first
  // among equals (tickets grow).
  Client* next = nullptr;
  for (auto& [other_key, other] : clients_) {
    if (other.line.empty() || !may_take(other)) continue;
    if (!next || other.held < next->held ||
        (other.held == next->held && other.line.front().ticket < next->line.front().ticket)) {
      next = &other;
    }
  }
  if (!next) return;
  Waiting waiting = std::move(next->line.front());
  next->line.pop_front();
  give_place(*next, std::move(waiting), lock);
}

void TurnGate::give_place(Client& client, Waiting waiting, std::unique_lock<std::mutex>& lock) {
  ++client.held;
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
  const auto withdrawn = [&](std::deque<Waiting>& line) {
    const auto waiting = std::ranges::find(line, ticket, &Waiting::ticket);
    if (waiting == line.end()) return false;
    line.erase(waiting);
    return true;
  };
  if (withdrawn(found->second.line)) {
    forget_if_idle(key);
    return true;
  }
  if (!withdrawn(ahead_)) return false;
  --found->second.ahead;
  forget_if_idle(key);
  return true;
}

void TurnGate::clear() {
  std::unordered_map<std::string, Client> dropped;
  std::deque<Waiting> dropped_ahead;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, client] : clients_) {
      if (!client.line.empty()) dropped[key].line.swap(client.line);
      client.ahead = 0;
    }
    dropped_ahead.swap(ahead_);
  }
}

void TurnGate::forget_if_idle(const std::string& key) {
  const auto found = clients_.find(key);
  if (found != clients_.end() && found->second.held == 0 && found->second.waiting() == 0) clients_.erase(found);
}

}  // namespace snapveil::service
