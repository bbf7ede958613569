#pragma once
// The node's retention job: a thread of its own that removes what the database keeps no longer
// (accounts/retention.h) when the node starts and then every few minutes, a batch at a time
// with a pause between batches, so that users' requests meet at most one small batch. A batch
// that fails is logged and the job tries again at its next round; no request ever waits for it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "store/database.h"

namespace snapveil::service {

class RetentionJob {
 public:
  RetentionJob(Database& database, Clock clock, std::int64_t addresses_kept_seconds,
               std::chrono::milliseconds interval = std::chrono::minutes(5));
  /** Stops the job; a batch under way ends first. */
  ~RetentionJob();
  RetentionJob(const RetentionJob&) = delete;
  RetentionJob& operator=(const RetentionJob&) = delete;

 private:
  void run();
  /** Waits for the span; false when the job is told to stop meanwhile. */
  bool pause(std::chrono::milliseconds span);

  Database& database_;
  Clock clock_;
  std::int64_t addresses_kept_seconds_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace snapveil::service
