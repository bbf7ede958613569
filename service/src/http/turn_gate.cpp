#include "http/turn_gate.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <boost/asio/defer.hpp>

namespace snapveil::service {

TurnGate::Admission TurnGate::enter(const std::string& client_key, const TurnRank& rank,
                                    const boost::asio::any_io_executor& strand, Job job) {
  std::lock_guard lock(mutex_);
  Count& client = clients_[client_key];
  Count* account = account_of(rank);
  const std::uint64_t ticket = ++tickets_;
  // A client's own requests keep their order: while some wait, a new one waits behind them.
  // A job ahead waits only for those ahead of it for the same account. A place free while jobs
  // wait is the last, which none of them may take.
  const LineKey key{rank.account, client_key};
  if (!lines_.contains(key) && may_take(client, account)) {
    take(client, account);
    return {Entry::now, ticket};
  }
  if (client.waiting >= line_) {
    forget_if_idle(client_key, rank);
    return {Entry::refused, ticket};
  }
  lines_[key].push_back({ticket, strand, std::move(job)});
  ++client.waiting;
  if (account) ++account->waiting;
  return {Entry::waiting, ticket};
}

void TurnGate::leave(const std::string& client_key, const TurnRank& rank) {
  std::vector<Waiting> turns;
  {
    std::lock_guard lock(mutex_);
    --clients_[client_key].held;
    if (Count* account = account_of(rank)) --account->held;
    ++free_;
    forget_if_idle(client_key, rank);
    // More than one place may be taken now: the one freed, and the last, which the client that
    // left may now take, holding none.
    for (auto next = next_line(); next != lines_.end(); next = next_line()) {
      const auto& [account_key, next_client] = next->first;
      Count& client = clients_[next_client];
      Count* account = account_key.empty() ? nullptr : &accounts_[account_key];
      take(client, account);
      --client.waiting;
      if (account) --account->waiting;
      turns.push_back(std::move(next->second.front()));
      next->second.pop_front();
      if (next->second.empty()) lines_.erase(next);
    }
  }
  // Deferred, a job runs on this thread once its current work returns: no other thread has to
  // wake for it.
  for (auto& turn : turns) boost::asio::defer(turn.strand, std::move(turn.job));
}

TurnGate::Lines::iterator TurnGate::next_line() {
  // Jobs ahead first; among them the account that holds fewest, then the client that holds
  // fewest, then the job that came first. Tickets grow: the lower, the earlier.
  const auto precedence = [this](const Lines::value_type& line) {
    const auto& [account, client] = line.first;
    return std::tuple(account.empty(), account.empty() ? 0u : accounts_.at(account).held, clients_.at(client).held,
                      line.second.front().ticket);
  };
  auto next = lines_.end();
  for (auto line = lines_.begin(); line != lines_.end(); ++line) {
    const auto& [account, client] = line->first;
    if (!may_take(clients_.at(client), account.empty() ? nullptr : &accounts_.at(account))) continue;
    if (next == lines_.end() || precedence(*line) < precedence(*next)) next = line;
  }
  return next;
}

TurnGate::Count* TurnGate::account_of(const TurnRank& rank) {
  return rank.is_ahead() ? &accounts_[rank.account] : nullptr;
}

void TurnGate::take(Count& client, Count* account) {
  ++client.held;
  if (account) ++account->held;
  --free_;
}

bool TurnGate::withdraw(const std::string& client_key, const TurnRank& rank, std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  const auto line = lines_.find({rank.account, client_key});
  if (line == lines_.end()) return false;
  const auto waiting = std::ranges::find(line->second, ticket, &Waiting::ticket);
  if (waiting == line->second.end()) return false;
  line->second.erase(waiting);
  if (line->second.empty()) lines_.erase(line);
  --clients_[client_key].waiting;
  if (Count* account = account_of(rank)) --account->waiting;
  forget_if_idle(client_key, rank);
  return true;
}

void TurnGate::clear() {
  Lines dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(lines_);
    for (auto& [key, client] : clients_) client.waiting = 0;
    for (auto& [key, account] : accounts_) account.waiting = 0;
  }
}

void TurnGate::forget_if_idle(const std::string& client, const TurnRank& rank) {
  const auto idle = [](const Count& count) { return count.held == 0 && count.waiting == 0; };
  if (const auto found = clients_.find(client); found != clients_.end() && idle(found->second)) clients_.erase(found);
  if (!rank.is_ahead()) return;
  if (const auto found = accounts_.find(rank.account); found != accounts_.end() && idle(found->second)) {
    accounts_.erase(found);
  }
}

}  // namespace snapveil::service
