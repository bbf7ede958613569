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
#include <memory>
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

/** A check in flight, held for as long as a request may still write its answer: the request
 *  that checks, and those that share its answer (auth/shared_password_checks.h). Once the
 *  last of them has ended, a check whose answer none of them wrote (503 in line, say) is given
 *  up, so that it does not count against its user's next try; while one of them may still
 *  write it, a wrong password's failure is kept whichever of them writes it. */
class HeldCheck {
 public:
  /** Holds the check, on the node's leases where there are any. */
  HeldCheck(CheckLeases* leases, std::string id);
  /** Gives the check up, unless its answer was written. */
  ~HeldCheck();
  HeldCheck(const HeldCheck&) = delete;
  HeldCheck& operator=(const HeldCheck&) = delete;

  /** The id its rows are counted under, which every request that shares it writes its answer under. */
  const std::string& id() const { return id_; }
  /** Its answer is written. */
  void answered();

 private:
  CheckLeases* leases_;
  std::string id_;
};

}  // namespace snapveil::service
