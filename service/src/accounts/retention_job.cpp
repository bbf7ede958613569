/*
 * Runs the retention removal on its own thread. Each round repeats single-batch transactions with
 * a short pause between them, until a batch removes nothing, fails, or the job is stopped. It then
 * waits the interval before the next round. The destructor wakes and joins the thread, and a batch
 * in progress finishes first, since stopping is checked only in the pauses.
 */
#include "accounts/retention_job.h"

#include "accounts/retention.h"
#include "http/service_log.h"

namespace snapveil::service {
namespace {

// Between batches the database serves others: on SQLite the one writer is free again.
constexpr std::chrono::milliseconds kBatchPause{50};

}  // namespace

RetentionJob::RetentionJob(Database& database, Clock clock, std::int64_t addresses_kept_seconds,
                           std::chrono::milliseconds interval)
    : database_(database),
      clock_(std::move(clock)),
      addresses_kept_seconds_(addresses_kept_seconds),
      interval_(interval),
      thread_([this] { run(); }) {}

RetentionJob::~RetentionJob() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool RetentionJob::pause(std::chrono::milliseconds span) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, span, [this] { return stopping_; });
}

void RetentionJob::run() {
  do {
    for (;;) {
      auto removed = database_.transact_value<std::int64_t>(
          [&](SqlSession& session) { return remove_expired_rows(session, clock_(), addresses_kept_seconds_); });
      if (!removed) {
        log_line("Retention: a batch failed and is tried again later: " + removed.error().log_text());
        break;
      }
      // A stop request during the short pause ends the round, and the outer pause then returns
      // false at once.
      if (*removed == 0 || !pause(kBatchPause)) break;
    }
  } while (pause(interval_));
}

}  // namespace snapveil::service
