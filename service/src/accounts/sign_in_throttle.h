#pragma once
// Brakes on password sign-in, kept in the database so that every node sees them. A brake
// counts the password checks made under its key within a sliding window: a check counts
// while it is in flight and, when the password was wrong, as a failure until the window has
// passed; a right password never counts. After a few failures the next check must wait,
// longer each time; after many it is refused. A node counts its own checks in flight for as
// long as they run; for the other nodes a check in flight counts for a short lease, which its
// node renews while the check runs (see check_leases.h): a check whose answer never came (its
// node died or froze) stops counting when its lease ends, and a node removes at once the
// checks of its requests that ended without their answer.
//
// An attempt always meets the brake of its account from its client address (an IPv6 client
// by its /64 network). An address from which the account signed in within the known-address
// time meets no other, so guesses from elsewhere never keep the owner out there. From any
// other address the attempt also meets the brake of that address across accounts and the
// brake of the account from every such address, which caps guessing from many addresses. An
// address that its brake makes wait still gets a check for an account that no such address
// is guessing, so that guesses at other accounts from a shared address do not keep an owner
// out who signs in there for the first time; once the address is refused, it is refused at
// every account, so that one guess at each of many accounts stays capped too.
//
// A new password (an administrator's reset, the owner's change) ends the brakes counted
// against the old one, so that the owner signs in with it from anywhere; further guesses meet
// the brakes afresh.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace snapveil::service {

struct ThrottleLimits {
  std::int64_t window_seconds = 900;
  std::int64_t free_failures = 3;  // failures before any wait
  std::int64_t max_failures = 10;  // failures before refusal until the oldest leaves the window
  std::int64_t max_wait_seconds = 60;
  /** How long a check in flight counts unless its node renews its lease. */
  std::int64_t check_lease_seconds = 3;
  /** How long a successful sign-in makes its address the account's own. */
  std::int64_t known_address_seconds = 30 * 86400;

  ThrottleLimits scaled(std::int64_t factor) const {
    ThrottleLimits limits = *this;
    limits.free_failures *= factor;
    limits.max_failures *= factor;
    return limits;
  }
  /** No wait at all, only the refusal, at `factor` times the refusal count. */
  ThrottleLimits capped(std::int64_t factor) const {
    ThrottleLimits limits = scaled(factor);
    limits.free_failures = limits.max_failures;
    return limits;
  }
};

/** Who tries to sign in, and from where. */
struct SignInAttempt {
  std::string email;
  /** The client address as the brakes count it (an IPv6 client by its /64 network). */
  std::string client_address;
  /** The account of the e-mail address, when there is one. */
  std::optional<std::string> account_id;
  /** Whether the account's password is a temporary one that the service generated: too long
   *  and random to be guessed, so that the brake of the account from every address, which
   *  caps guessing from many addresses, never refuses it. */
  bool generated_password = false;
};

/** A password check, counted as in flight under its id; or, when the brakes refused it, how
 *  long until they no longer would, and the brake and window that refused it (the refusals of
 *  one brake in one window are audited as one) and whether that brake counts an address's
 *  guesses at every account rather than guesses at this one. */
struct PasswordCheck {
  std::string id;
  std::int64_t retry_after_seconds = 0;
  std::string refused_by = {};
  bool refused_across_accounts = false;
  /** Whether the account signed in from the attempt's address within the known-address time. */
  bool known_address = false;
};

enum class BrakeDecision {
  check,   // the password may be checked now: the check counts as in flight
  wait,    // only checks still in flight stand in the way: ask again once they have answered
  refuse,  // too many failures
};

/** Whether the check of the id is one that this node has in flight. Such a check counts even
 *  when its lease has ended: a busy node may renew it late, but the node knows it is live. */
using InFlightHere = std::function<bool(const std::string& check_id)>;

/**
 * What the brakes say about checking the attempt's password now; on `check` the check is
 * counted as in flight under `check.id`, for one lease. Decides under the brakes' locks, so
 * simultaneous attempts on a shared database never both take the last check.
 */
Result<BrakeDecision> begin_password_check(SqlSession& session, const SignInAttempt& attempt, PasswordCheck& check,
                                           std::int64_t now, const ThrottleLimits& limits,
                                           const InFlightHere& in_flight_here = {});

/** Renews the leases of the checks still in flight among those named, and removes the checks
 *  in flight that their requests gave up, in one round trip. */
Done renew_password_checks(SqlSession& session, const std::vector<std::string>& renewed,
                           const std::vector<std::string>& given_up, std::int64_t now, const ThrottleLimits& limits);

enum class CheckAnswer {
  wrong_password,  // a failure under each of the check's brakes
  signed_in,       // clears the account's failures from the address, which becomes the account's own
  none,            // the check just stops counting
};

/** A wrong password counts only where the check was still in flight: a check that stopped
 *  counting (its lease ended, its account's password changed) stays stopped. A sign-in also
 *  removes every account's sign-in addresses older than the known-address time. */
Done finish_password_check(SqlSession& session, const SignInAttempt& attempt, const PasswordCheck& check,
                           CheckAnswer answer, std::int64_t now, const ThrottleLimits& limits);

/** Ends the brakes counted against the account's password, which has just been replaced: every
 *  check of a password for this sign-in name, failed or in flight, under all its brakes. */
Done end_password_brakes(SqlSession& session, const std::string& email);

}  // namespace snapveil::service
