#pragma once
// At most a given number of requests do database work at once. A request that finds a place
// free does its work at once, on the thread that read it; the others wait in line without
// holding a thread, and a place that frees goes to the next in line, on the thread that freed
// it. A request that waited in line longer than the database's limit is told that it is late.

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace snapveil::service {

class DatabaseGate {
 public:
  using Job = std::function<void(bool late)>;

  DatabaseGate(unsigned places, std::chrono::milliseconds limit) : free_(places), limit_(limit) {}

  /** Runs the job on its connection's strand: at once when a place is free (the caller is on
   *  that strand), otherwise once its turn comes. */
  void run(const boost::asio::any_io_executor& strand, Job job);
  /** Drops the jobs still in line, while their connections can still be closed (at stop). */
  void clear();

 private:
  struct Waiting {
    boost::asio::any_io_executor strand;
    Job job;
    std::chrono::steady_clock::time_point since;
  };

  void release();

  std::mutex mutex_;
  unsigned free_;
  std::chrono::milliseconds limit_;
  std::deque<Waiting> waiting_;
};

}  // namespace snapveil::service
