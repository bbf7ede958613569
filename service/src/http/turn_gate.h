#pragma once
// Turns at a fixed number of places (database connections, password work), shared fairly among
// the clients that want them. A place that frees goes to the waiting client that holds the
// fewest turns, the one waiting longest among equals, so that clients that wait at once end up
// with equal shares and what one client sends beyond its share waits behind the others' work.
// Alone, a client may hold every place but the last: the last goes only to a client that holds
// none, so that a newcomer finds it free at once however much one client sends. A client waits
// in a line of its own, which holds no thread; a client whose lines together are full is
// refused.
//
// A job that goes ahead (a sign-in from an address its account knows) waits in a line of its
// client's for its account, and a place that frees goes to the jobs ahead before any other:
// shared among their accounts first, to the account that holds the fewest places ahead, and
// among equals to the client that holds the fewest, the one waiting longest among equals. The
// last place goes to a job ahead only where neither its account nor its client holds one. So
// one account signing in from any number of clients keeps another account's owner waiting for
// no more than a place to free, and neither it nor a client signing in many accounts takes the
// place kept for a newcomer. The fair shares are those of the places the jobs ahead leave.

#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/work_steps.h"

namespace snapveil::service {

class TurnGate {
 public:
  /** Runs on the waiter's strand once its turn has come; the turn is given back with leave(). */
  using Job = std::function<void()>;

  enum class Entry {
    now,      // the turn is the caller's: it does its work and leaves
    waiting,  // the job waits in the client's line
    refused,  // the client's lines are full
  };
  struct Admission {
    Entry entry;
    /** Names the job in its line, for withdraw(). */
    std::uint64_t ticket;
  };

  /** `line`: the most requests one client may have waiting, in all its lines. */
  TurnGate(unsigned places, std::size_t line) : free_(places), line_(line) {}

  /** Takes a turn for the client at once when the rules allow, else puts the job in the
   *  client's line of the rank. */
  Admission enter(const std::string& client, const TurnRank& rank, const boost::asio::any_io_executor& strand, Job job);
  /** Gives back the client's turn of the rank: the place goes to the next in line, whose job runs
   *  on its strand once the caller's current work returns. */
  void leave(const std::string& client, const TurnRank& rank);
  /** Takes a waiting job out of its line; false when its turn has come already. */
  bool withdraw(const std::string& client, const TurnRank& rank, std::uint64_t ticket);
  /** Drops the jobs still in line, while their connections can still be closed (at stop). */
  void clear();

 private:
  struct Waiting {
    std::uint64_t ticket;
    boost::asio::any_io_executor strand;
    Job job;
  };
  using Line = std::deque<Waiting>;
  /** Places held, and jobs waiting: of a client in all its lines, of an account ahead. */
  struct Count {
    unsigned held = 0;
    std::size_t waiting = 0;
  };
  /** A client's line: of the account its jobs ahead sign in, empty for its fair share. */
  using LineKey = std::pair<std::string, std::string>;
  using Lines = std::map<LineKey, Line>;

  /** The line whose first job takes a place that frees, of those that may take it; none when
   *  no job may. */
  Lines::iterator next_line();
  bool may_take(const Count& client, const Count* account) const {
    return free_ > 1 || (free_ == 1 && client.held == 0 && (!account || account->held == 0));
  }
  /** The account's count of a job of the rank; none for a job in its fair share. */
  Count* account_of(const TurnRank& rank);
  void take(Count& client, Count* account);
  void forget_if_idle(const std::string& client, const TurnRank& rank);

  std::mutex mutex_;
  unsigned free_;
  std::size_t line_;
  std::uint64_t tickets_ = 0;
  std::unordered_map<std::string, Count> clients_;
  std::unordered_map<std::string, Count> accounts_;
  /** The lines that hold jobs. */
  Lines lines_;
};

}  // namespace snapveil::service
