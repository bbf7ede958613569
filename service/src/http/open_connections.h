#pragma once
// The open connections of a server, for a stop that cuts none of the requests it accepted:
// the server asks each connection to finish (one that waits for a further request on a kept
// connection closes at once, one with a request closes after its answer), then waits until
// all have closed or its limit has passed.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace snapveil::service {

class OpenConnections {
 public:
  /** Asks the connection to finish; called on any thread, at most once. */
  using Finish = std::function<void()>;

  /** Counts a connection in, with what asks it to finish; the key it is counted out with. */
  std::uint64_t opened(Finish finish);
  void closed(std::uint64_t key);
  /** Asks every open connection to finish. */
  void finish_all();
  /** Waits until every connection has closed; false when the deadline came first. */
  bool wait_closed(std::chrono::steady_clock::time_point deadline);
  std::size_t count();

 private:
  std::mutex mutex_;
  std::condition_variable emptied_;
  std::unordered_map<std::uint64_t, Finish> open_;
  std::uint64_t next_key_ = 0;
};

}  // namespace snapveil::service
