#pragma once
// The leases of the password checks that this node has in flight. This node counts its own
// checks for as long as it holds them; on other nodes a check in flight counts against its
// brakes only for a short lease (ThrottleLimits::check_lease_seconds), and a thread of the
// node renews the leases of its checks several times a lease for as long as they run: a check
// that takes long on a busy machine or in a long line keeps counting, while the checks of a
// node that died or froze stop counting within one lease. A check whose request ended without
// its answer (503 in line, say) is removed at the next renewal, so that it does not count
// against its user's next try.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "accounts/sign_in_throttle.h"
#include "common/clock.h"

namespace snapveil::service {

class CheckLeases {
 public:
  CheckLeases(Database& database, Clock clock, ThrottleLimits limits);
  ~CheckLeases();
  CheckLeases(const CheckLeases&) = delete;
  CheckLeases& operator=(const CheckLeases&) = delete;

  /** The check counts as in flight: its lease is renewed from now on. */
  void hold(const std::string& check_id);
  /** The check's answer was written: its rows are no longer the lease's. */
  void answered(const std::string& check_id);
  /** The check's request ended without its answer: its rows in flight go at the next renewal. */
  void give_up(const std::string& check_id);
  /** Whether the check is in flight here: held, and neither answered nor given up. */
  bool holds(const std::string& check_id);

 private:
  void renew_until_stopped();

  Database& database_;
  Clock clock_;
  ThrottleLimits limits_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_set<std::string> held_;
  std::vector<std::string> given_up_;
  std::thread renewing_;
};

}  // namespace snapveil::service
