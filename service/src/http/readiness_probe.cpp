/*
 * Runs SELECT 1 in a read transaction bounded by the deadline, and caches the outcome, success or
 * failure, for one second.
 */
#include "http/readiness_probe.h"

namespace snapveil::service {

Done ReadinessProbe::check(Deadline deadline) {
  constexpr std::chrono::seconds kFresh{1};
  if (checked_at_ && std::chrono::steady_clock::now() - *checked_at_ < kFresh) return last_;
  last_ = database_.transact_by(
      deadline,
      [](SqlSession& session) -> Done {
        if (auto answered = session.query("SELECT 1"); !answered) return std::unexpected(answered.error());
        return {};
      },
      Access::read);
  // Stamped after the query, so the second of freshness counts from when the answer came.
  checked_at_ = std::chrono::steady_clock::now();
  return last_;
}

}  // namespace snapveil::service
