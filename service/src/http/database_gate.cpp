#include "http/database_gate.h"

#include <boost/asio/defer.hpp>

namespace snapveil::service {

void DatabaseGate::run(const boost::asio::any_io_executor& strand, Job job) {
  {
    std::lock_guard lock(mutex_);
    if (free_ == 0) {
      waiting_.push_back({strand, std::move(job), std::chrono::steady_clock::now()});
      return;
    }
    --free_;
  }
  job(false);
  release();
}

void DatabaseGate::release() {
  std::unique_lock lock(mutex_);
  if (waiting_.empty()) {
    ++free_;
    return;
  }
  Waiting next = std::move(waiting_.front());
  waiting_.pop_front();
  lock.unlock();
  // Deferred, the next job runs on this thread once its current work returns: no other thread
  // has to wake for it.
  boost::asio::defer(next.strand, [this, job = std::move(next.job), since = next.since] {
    job(std::chrono::steady_clock::now() - since > limit_);
    release();
  });
}

void DatabaseGate::clear() {
  std::deque<Waiting> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(waiting_);
  }
}

}  // namespace snapveil::service
