/*
 * Keeps the password checks under way on this node, grouped by client address and email, so that
 * attempts with the same password share one check. The first attempt to join becomes the leader;
 * matching attempts that join later follow it. The leader records when its work began and then the
 * answer, and destroying its Share ends the check and removes it from the table. Followers read
 * answer, abandoned and work_since_asked under the same mutex the leader writes under.
 */
#include "auth/shared_password_checks.h"

#include <sodium.h>

#include <algorithm>

namespace snapveil::service {

struct SharedPasswordChecks::Check {
  std::string key;
  std::string password;
  std::optional<SharedAnswer> answer;
  bool ended = false;
  std::optional<std::chrono::steady_clock::time_point> work_began;
  /** How long the password work took, once it is done. */
  std::optional<std::chrono::steady_clock::duration> work_took;
};

namespace {

// Compares with sodium_memcmp only after the sizes agree, so the byte comparison takes the same
// time wherever two equal-length passwords differ.
bool same_password(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::unique_ptr<SharedPasswordChecks::Share> SharedPasswordChecks::join(const std::string& email,
                                                                        const std::string& client_address,
                                                                        const std::string& password) {
  // An address never contains a blank, so the key is unambiguous.
  std::string key = client_address + " " + email;
  std::lock_guard lock(mutex_);
  auto& checks = under_way_[key];
  for (const auto& check : checks) {
    // A follower gets the existing Check and takes no part in ending it.
    if (same_password(check->password, password)) return std::make_unique<Share>(*this, check, false);
  }
  // No check under way matches, so this attempt leads a new one, and later identical attempts will
  // find it.
  auto check = std::make_shared<Check>();
  check->key = std::move(key);
  check->password = password;
  checks.push_back(check);
  return std::make_unique<Share>(*this, std::move(check), true);
}

void SharedPasswordChecks::end(const std::shared_ptr<Check>& check) {
  std::lock_guard lock(mutex_);
  check->ended = true;
  const auto found = under_way_.find(check->key);
  if (found == under_way_.end()) return;
  // Removing the check means attempts that join after it ends start a fresh check instead of
  // reading a stale one.
  std::erase(found->second, check);
  if (found->second.empty()) under_way_.erase(found);
}

SharedPasswordChecks::Share::~Share() {
  // Only the leader ends the check; a follower dropping its share leaves the check under way.
  if (leads_) checks_.end(check_);
}

std::optional<SharedAnswer> SharedPasswordChecks::Share::answer() const {
  std::lock_guard lock(checks_.mutex_);
  return check_->answer;
}

bool SharedPasswordChecks::Share::abandoned() const {
  std::lock_guard lock(checks_.mutex_);
  return check_->ended && !check_->answer;
}

void SharedPasswordChecks::Share::begin_work() {
  std::lock_guard lock(checks_.mutex_);
  check_->work_began = std::chrono::steady_clock::now();
}

void SharedPasswordChecks::Share::answer(SharedAnswer answer) {
  std::lock_guard lock(checks_.mutex_);
  check_->answer = std::move(answer);
  // work_took is only set when begin_work ran first.
  if (check_->work_began) check_->work_took = std::chrono::steady_clock::now() - *check_->work_began;
}

std::chrono::steady_clock::duration SharedPasswordChecks::Share::work_since_asked() {
  std::lock_guard lock(checks_.mutex_);
  using Duration = std::chrono::steady_clock::duration;
  Duration done{};
  if (check_->work_took) {
    done = *check_->work_took;
  } else if (check_->work_began && !check_->ended) {
    done = std::chrono::steady_clock::now() - *check_->work_began;
  }
  // Returns only the growth since the last call, and counted_ never decreases: done of 30 ms then
  // 80 ms yields 30 ms, then 50 ms.
  const Duration since = std::max(done - counted_, Duration{});
  counted_ = std::max(counted_, done);
  return since;
}

}  // namespace snapveil::service
