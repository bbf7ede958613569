#include "accounts/check_leases.h"

namespace snapveil::service {
namespace {

// Renewals a lease: a renewal that a busy machine delays by most of a lease still comes in time.
constexpr int kRenewalsPerLease = 6;

}  // namespace

CheckLeases::CheckLeases(Database& database, Clock clock, ThrottleLimits limits)
    : database_(database), clock_(std::move(clock)), limits_(limits), renewing_([this] { renew_until_stopped(); }) {}

CheckLeases::~CheckLeases() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  renewing_.join();
}

void CheckLeases::hold(const std::string& check_id) {
  std::lock_guard lock(mutex_);
  held_.insert(check_id);
}

void CheckLeases::answered(const std::string& check_id) {
  std::lock_guard lock(mutex_);
  held_.erase(check_id);
}

void CheckLeases::give_up(const std::string& check_id) {
  {
    std::lock_guard lock(mutex_);
    if (held_.erase(check_id) == 0) return;
    given_up_.push_back(check_id);
  }
  wake_.notify_all();
}

bool CheckLeases::holds(const std::string& check_id) {
  std::lock_guard lock(mutex_);
  return held_.contains(check_id);
}

void CheckLeases::renew_until_stopped() {
  const auto interval = std::chrono::milliseconds(limits_.check_lease_seconds * 1000 / kRenewalsPerLease);
  std::unique_lock lock(mutex_);
  bool failed = false;
  for (;;) {
    // Given-up checks go at once, unless the database has just failed; the rest wait for
    // their renewal.
    wake_.wait_for(lock, interval, [&] { return stopping_ || (!failed && !given_up_.empty()); });
    const bool last = stopping_;
    const std::vector<std::string> renewed =
        last ? std::vector<std::string>{} : std::vector<std::string>(held_.begin(), held_.end());
    std::vector<std::string> given_up;
    given_up.swap(given_up_);
    if (renewed.empty() && given_up.empty()) {
      if (last) return;
      // A node with no check in flight writes nothing: its writes would only queue before others'.
      continue;
    }
    lock.unlock();
    const auto done = database_.transact([&](SqlSession& session) {
      return renew_password_checks(session, renewed, given_up, seconds_of(clock_()), limits_);
    });
    lock.lock();
    if (last) return;
    // Tried again at the next renewal: meanwhile the given-up checks count, for a lease at most.
    failed = !done;
    if (failed) given_up_.insert(given_up_.end(), given_up.begin(), given_up.end());
  }
}

HeldCheck::HeldCheck(CheckLeases* leases, std::string id) : leases_(leases), id_(std::move(id)) {
  if (leases_) leases_->hold(id_);
}

// An answered check is held no more, and giving it up leaves it be.
HeldCheck::~HeldCheck() {
  if (leases_) leases_->give_up(id_);
}

void HeldCheck::answered() {
  if (leases_) leases_->answered(id_);
}

}  // namespace snapveil::service
