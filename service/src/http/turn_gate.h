#pragma once
// Turns at a fixed number of places (database connections, password work), shared fairly among
// the clients that want them. A place that frees goes to the waiting client that holds the
// fewest turns, the one waiting longest among equals, so that clients that wait at once end up
// with equal shares and what one client sends beyond its share waits behind the others' work.
// Alone, a client may hold every place but the last: the last goes only to a client that holds
// none, so that a newcomer finds it free at once however much one client sends. A client waits
// in a line of its own, which holds no thread; a client whose line is full is refused.
//
// A job that goes ahead (a sign-in from an address its account knows) waits in a second line of
// its client's, and a place that frees goes to the jobs ahead before any other: shared among
// their clients by the same rules, the last place too only to a client that holds none, so
// that one client's many jobs ahead neither keep another's waiting nor take the place kept for
// a newcomer. The fair shares are those of the places the jobs ahead leave.

#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace snapveil::service {

class TurnGate {
 public:
  /** Runs on the waiter's strand once its turn has come; the turn is given back with leave(). */
  using Job = std::function<void()>;

  enum class Entry {
    now,      // the turn is the caller's: it does its work and leaves
    waiting,  // the job waits in the client's line
    refused,  // the client's line is full
  };
  struct Admission {
    Entry entry;
    /** Names the job in its line, for withdraw(). */
    std::uint64_t ticket;
  };

  /** `line`: the most requests one client may have waiting. */
  TurnGate(unsigned places, std::size_t line) : free_(places), line_(line) {}

  /** Takes a turn for the client at once when the rules allow, else puts the job in its line,
   *  or in its line ahead when `ahead`. */
  Admission enter(const std::string& client, bool ahead, const boost::asio::any_io_executor& strand, Job job);
  /** Gives the client's turn back: the place goes to the next in line, whose job runs on its
   *  strand once the caller's current work returns. */
  void leave(const std::string& client);
  /** Takes a waiting job out of its line; false when its turn has come already. */
  bool withdraw(const std::string& client, std::uint64_t ticket);
  /** Drops the jobs still in line, while their connections can still be closed (at stop). */
  void clear();

 private:
  struct Waiting {
    std::uint64_t ticket;
    boost::asio::any_io_executor strand;
    Job job;
  };
  using Line = std::deque<Waiting>;
  struct Client {
    unsigned held = 0;
    Line line;
    /** Its jobs that go ahead. */
    Line ahead;

    std::size_t waiting() const { return line.size() + ahead.size(); }
  };

  /** The client whose job in the line takes a place that frees: of those that may take it, the
   *  one that holds the fewest, the one whose first job came first among equals. */
  Client* next_in(Line Client::*line);
  /** Gives a free place to the job, which runs on its strand once the caller's work returns. */
  void give_place(Client& client, Waiting waiting, std::unique_lock<std::mutex>& lock);

  bool may_take(const Client& client) const { return free_ > 1 || (free_ == 1 && client.held == 0); }
  void forget_if_idle(const std::string& key);

  std::mutex mutex_;
  unsigned free_;
  std::size_t line_;
  std::uint64_t tickets_ = 0;
  std::unordered_map<std::string, Client> clients_;
};

}  // namespace snapveil::service
