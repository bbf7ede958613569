#pragma once
// The password checks of one node that identical attempts share. Sign-ins of one account
// from one address with the same password, sent at once (several windows, a client's
// retries), take the first one's check and its answer instead of a check each: the brakes
// let only a few checks of an account from an address run at once, and the rest would wait
// for them in turn, each as long as a check takes. The first asks the brakes and checks; the
// others wait for its answer, holding no turn, and then sign in on their own, writing the
// answer under the check's id: whichever of them writes it first ends the check, and a wrong
// password counts once however many share it, and also when the first ends before it has
// written the answer (its time ran out). When the first ends before it has an answer (the
// brakes refused it, its time ran out), the next of them asks for itself.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "accounts/account_records.h"
#include "accounts/check_leases.h"

namespace snapveil::service {

/** The answer of a shared check: the account it was checked against, whether the password
 *  matched, and the check in flight, held until one of the attempts that share it has written
 *  the answer or all of them have ended. */
struct SharedAnswer {
  std::optional<Account> account;
  bool matches = false;
  bool known_address = false;
  std::shared_ptr<HeldCheck> check;
};

class SharedPasswordChecks {
 public:
  struct Check;
  /** An attempt's part in a check: it checks (leads) or waits for the answer. */
  class Share {
   public:
    Share(SharedPasswordChecks& checks, std::shared_ptr<Check> check, bool leads)
        : checks_(checks), check_(std::move(check)), leads_(leads) {}
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    bool leads() const { return leads_; }
    /** The answer, once the leading attempt has given it. */
    std::optional<SharedAnswer> answer() const;
    /** Whether the leading attempt ended without an answer. */
    bool abandoned() const;
    /** The password work of the check begins (the leading attempt only). */
    void begin_work();
    /** Gives the answer to every attempt that shares the check (the leading attempt only). */
    void answer(SharedAnswer answer);
    /** The password work done for the check since the attempt last asked: the attempts that
     *  wait for its answer count it as their own work, not a wait of theirs, while it runs. */
    std::chrono::steady_clock::duration work_since_asked();

   private:
    SharedPasswordChecks& checks_;
    std::shared_ptr<Check> check_;
    bool leads_;
    std::chrono::steady_clock::duration counted_{};
  };

  /** The attempt's share: of the check under way of the same attempt, or of a new one that it leads. */
  std::unique_ptr<Share> join(const std::string& email, const std::string& client_address, const std::string& password);

 private:
  void end(const std::shared_ptr<Check>& check);

  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<std::shared_ptr<Check>>> under_way_;
};

}  // namespace snapveil::service
