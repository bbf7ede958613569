#include "store/postgres/lock_waits.h"

#include <algorithm>

namespace snapveil::service {
namespace {

/** How much longer than deadlock_timeout a wait lasts: the server looks for a circle as the wait
 *  reaches deadlock_timeout, and on a busy server that look still comes before the wait ends. */
constexpr std::chrono::milliseconds kPastDeadlockCheck{250};

}  // namespace

std::chrono::milliseconds idle_transaction_end(std::chrono::milliseconds limit) {
  return std::max(limit / 2, std::chrono::milliseconds{1});
}

std::chrono::milliseconds lock_wait_slice(std::chrono::milliseconds limit, std::chrono::milliseconds deadlock_timeout) {
  return std::max(std::clamp(deadlock_timeout + kPastDeadlockCheck, limit / 4, limit * 3 / 8),
                  std::chrono::milliseconds{1});
}

}  // namespace snapveil::service
