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
  // A job ahead waits only for those ahead of it. A place free while jobs wait is the last,
  // which none of them may take.
  Line& line = ahead ? client.ahead : client.line;
  if (line.empty() && may_take(client)) {
    ++client.held;
    --free_;
    return {Entry::now, ticket};
  }
  if (client.waiting() >= line_) {
    forget_if_idle(key);
    return {Entry::refused, ticket};
  }
  line.push_back({ticket, strand, std::move(job)});
  return {Entry::waiting, ticket};
}

void TurnGate::leave(const std::string& key) {
  std::unique_lock lock(mutex_);
  --clients_[key].held;
  ++free_;
  forget_if_idle(key);
  Line Client::*line = &Client::ahead;
  Client* next = next_in(line);
  if (!next) next = next_in(line = &Client::line);
  if (!next) return;
  Waiting waiting = std::move((next->*line).front());
  (next->*line).pop_front();
  give_place(*next, std::move(waiting), lock);
}

TurnGate::Client* TurnGate::next_in(Line Client::*line) {
  // Tickets grow: the lower, the earlier.
  Client* next = nullptr;
  for (auto& [key, client] : clients_) {
    const Line& waiting = client.*line;
    if (waiting.empty() || !may_take(client)) continue;
    if (!next || client.held < next->held ||
        (client.held == next->held && waiting.front().ticket < (next->*line).front().ticket)) {
      next = &client;
    }
  }
  return next;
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
  for (Line* line : {&found->second.line, &found->second.ahead}) {
    const auto waiting = std::ranges::find(*line, ticket, &Waiting::ticket);
    if (waiting == line->end()) continue;
    line->erase(waiting);
    forget_if_idle(key);
    return true;
  }
  return false;
}

void TurnGate::clear() {
  std::vector<Line> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, client] : clients_) {
      dropped.push_back(std::move(client.line));
      dropped.push_back(std::move(client.ahead));
      client.line.clear();
      client.ahead.clear();
    }
  }
}

void TurnGate::forget_if_idle(const std::string& key) {
  const auto found = clients_.find(key);
  if (found != clients_.end() && found->second.held == 0 && found->second.waiting() == 0) clients_.erase(found);
}

}  // namespace snapveil::service
