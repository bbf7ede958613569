#include "auth/session_grants.h"

#include <memory>

#include "accounts/account_records.h"
#include "accounts/audit_log.h"
#include "accounts/auth_sessions.h"
#include "accounts/sign_in_throttle.h"
#include "auth/access_tokens.h"
#include "auth/password_hash.h"
#include "auth/refresh_token_text.h"
#include "auth/secrets.h"

namespace snapveil::service {
namespace {

constexpr std::size_t kMaxEmailBytes = 320;
constexpr std::size_t kMaxPasswordBytes = 1024;
// How often an attempt that waits for checks in flight asks the brakes again.
constexpr std::chrono::milliseconds kBrakePoll{50};

Failure invalid_credentials() { return refusal(400, "Invalid login credentials", "invalid_credentials"); }

/** The refusal of the brakes, saying how long it holds where that is longer than a minute. */
Failure too_many_attempts(std::int64_t wait_seconds) {
  constexpr std::int64_t kMinute = 60;
  Failure failure =
      refusal(429,
              wait_seconds <= kMinute ? "Too many sign-in attempts. Please wait a moment and try again."
                                      : "Too many sign-in attempts. Please try again in " +
                                            std::to_string((wait_seconds + kMinute - 1) / kMinute) + " minutes.",
              "over_request_rate_limit");
  failure.retry_after_seconds = wait_seconds;
  return failure;
}

Actor actor_of(const Account& account) { return Actor{account.id, account.email, account.role}; }

Actor unknown_actor() { return Actor{"", "unknown account", "none"}; }

/** Adds a fresh refresh token to the session under its number, the successor of the one used
 *  when given, and builds the reply. */
Result<nlohmann::ordered_json> issue(ServiceContext& context, SqlSession& session, const Account& account,
                                     const std::string& session_id, std::int64_t number = kFirstTokenNumber,
                                     const std::optional<std::string>& used_hash = std::nullopt) {
  const std::string refresh_token = make_refresh_token(context.settings.signing_secret, session_id, number);
  if (auto stored =
          store_refresh_token(session, sha256_hex(refresh_token), session_id, context.now_text(), number, used_hash);
      !stored) {
    return std::unexpected(stored.error());
  }
  const std::int64_t expires_in = context.settings.access_token_seconds;
  return nlohmann::ordered_json{{"access_token", make_access_token(context, account, session_id)},
                                {"token_type", "bearer"},
                                {"expires_in", expires_in},
                                {"expires_at", context.now_seconds() + expires_in},
                                {"refresh_token", refresh_token},
                                {"user", user_json(account)}};
}

/** Runs work whose refusals must still commit what it wrote (audit rows, throttle counts). */
template <typename Work>
Result<nlohmann::ordered_json> transact_keeping_refusals(ServiceContext& context, Work&& work) {
  auto outcome = context.database.transact_value<Result<nlohmann::ordered_json>>(
      [&](SqlSession& session) -> Result<Result<nlohmann::ordered_json>> {
        auto result = work(session);
        if (!result && result.error().internal()) return std::unexpected(result.error());
        return result;
      });
  if (!outcome) return std::unexpected(outcome.error());
  return *outcome;
}

/** A password sign-in on its way: the brakes asked in a turn of the database, the password
 *  checked in the password work, and the answer written in another turn of the database. */
struct PasswordSignIn {
  PasswordSignIn(ServiceContext& context, std::string email, std::string_view password, const RequestOrigin& origin)
      : context(context),
        leases(context.check_leases),
        shared_checks(context.shared_checks),
        password(password),
        origin(origin),
        attempt{std::move(email), origin.client_address, {}},
        known_address(context.known_addresses && context.known_addresses->knows(attempt.email, origin.client_address)) {
  }
  PasswordSignIn(const PasswordSignIn&) = delete;
  PasswordSignIn& operator=(const PasswordSignIn&) = delete;

  /** The check counts in flight from now on, its lease renewed by the node. */
  void began() { held = std::make_shared<HeldCheck>(leases, check.id); }
  /** Takes the answer of the check it shares: it writes the answer under that check's id. */
  void take(SharedAnswer answer) {
    account = std::move(answer.account);
    attempt.account_id = account ? std::optional(account->id) : std::nullopt;
    matches = answer.matches;
    known_address = answer.known_address;
    check.id = answer.check->id();
    held = std::move(answer.check);
  }
  /** A sign-in from an address where its account signed in before goes ahead of the others,
   *  sharing the places ahead with other accounts' such sign-ins, however many addresses its
   *  own come from. */
  TurnRank rank() const { return known_address ? TurnRank::ahead(attempt.email) : TurnRank::fair(); }
  /** The check's answer is written. */
  void answered() {
    if (held) held->answered();
  }

  ServiceContext& context;
  // The node's, which outlive the request: a request's context may be gone when its last
  // step is dropped.
  CheckLeases* leases;
  SharedPasswordChecks* shared_checks;
  std::string password;
  RequestOrigin origin;
  SignInAttempt attempt;
  PasswordCheck check{new_uuid()};
  /** Whether its account signed in from its address before: as the node knows it until the
   *  brakes have asked the database, and as the database says from then on. */
  bool known_address;
  std::optional<Account> account;
  bool matches = false;
  /** The check in flight whose answer it writes, once it has one. */
  std::shared_ptr<HeldCheck> held;
  /** Its part in a check that identical attempts share, where the node shares them. */
  std::unique_ptr<SharedPasswordChecks::Share> share;
};

using SignInSteps = Steps<Result<nlohmann::ordered_json>>;

/** Writes the answer of the check: a session for the right password of an active account. */
Result<nlohmann::ordered_json> answer_check(PasswordSignIn& sign_in) {
  ServiceContext& context = sign_in.context;
  const ThrottleLimits& limits = context.settings.throttle;
  const SignInAttempt& attempt = sign_in.attempt;
  const PasswordCheck& check = sign_in.check;
  const std::optional<Account>& account = sign_in.account;
  const RequestOrigin& origin = sign_in.origin;
  const auto finish = [&](SqlSession& session, CheckAnswer answer) {
    return finish_password_check(session, attempt, check, answer, context.now_seconds(), limits);
  };
  auto answered = transact_keeping_refusals(context, [&](SqlSession& session) -> Result<nlohmann::ordered_json> {
    const std::string now = context.now_text();
    const auto failed = [&](const Actor& actor, const std::string& id) -> Result<nlohmann::ordered_json> {
      auto audited = write_audit(session, actor, {"auth.sign_in.failure", "account", id}, origin.correlation_id, now);
      if (!audited) return std::unexpected(audited.error());
      return std::unexpected(invalid_credentials());
    };
    if (!sign_in.matches) {
      if (auto counted = finish(session, CheckAnswer::wrong_password); !counted) {
        return std::unexpected(counted.error());
      }
      return account ? failed(actor_of(*account), account->id) : failed(unknown_actor(), "");
    }
    // The account as it is now, after changes to it that committed while the password was
    // checked (a suspension, a deletion, a new password); those still under way are waited
    // for, and later ones wait for this sign-in. Changes of other accounts never hold it up.
    auto current = hold_account(session, account->id);
    if (!current) return std::unexpected(current.error());
    const bool same_password = *current && (*current)->password_hash == account->password_hash;
    const bool signs_in = same_password && (*current)->account_status == kActive;
    if (auto ended = finish(session, signs_in ? CheckAnswer::signed_in : CheckAnswer::none); !ended) {
      return std::unexpected(ended.error());
    }
    if (!same_password) return failed(actor_of(*account), account->id);
    const Account& found = **current;
    if (!signs_in) {
      auto audited = write_audit(session, actor_of(found), {"auth.sign_in.refused", "account", found.id},
                                 origin.correlation_id, now);
      if (!audited) return std::unexpected(audited.error());
      return std::unexpected(refusal(400, account_status_message(found.account_status), "user_banned"));
    }
    auto session_id = create_auth_session(session, found.id, now);
    if (!session_id) return std::unexpected(session_id.error());
    if (auto recorded = record_sign_in(session, found.id, now); !recorded) return std::unexpected(recorded.error());
    auto audited = write_audit(session, actor_of(found), {"auth.sign_in.success", "account", found.id},
                               origin.correlation_id, now);
    if (!audited) return std::unexpected(audited.error());
    Account signed_in = found;
    signed_in.last_sign_in_at = now;
    return issue(context, session, signed_in, *session_id);
  });
  // A check whose answer was not written is given up once no request may write it any more.
  if (answered || !answered.error().internal()) sign_in.answered();
  if (answered && context.known_addresses) {
    context.known_addresses->signed_in(attempt.email, attempt.client_address, context.now_seconds());
  }
  return answered;
}

/** Checks the password (or spends as long on an unknown account, so that both answer alike),
 *  and gives the answer to the attempts that share the check. */
SignInSteps check_password(const std::shared_ptr<PasswordSignIn>& sign_in) {
  if (sign_in->share) sign_in->share->begin_work();
  if (sign_in->account) {
    sign_in->matches = password_matches(sign_in->account->password_hash, sign_in->password);
  } else {
    spend_password_check_time(sign_in->password, sign_in->context.settings.password_cost);
  }
  if (sign_in->share) {
    sign_in->share->answer({sign_in->account, sign_in->matches, sign_in->known_address, sign_in->held});
  }
  return SignInSteps::next(
      StepPlace::database, [sign_in] { return SignInSteps(answer_check(*sign_in)); }, {}, sign_in->rank());
}

/** Asks the brakes before the costly check, so parallel guesses are braked too. An attempt that
 *  only checks in flight stand in the way of asks again once they have answered or their lease
 *  has ended, pausing in between without a turn, until the request's deadline. */
SignInSteps ask_brakes(const std::shared_ptr<PasswordSignIn>& sign_in) {
  ServiceContext& context = sign_in->context;
  const ThrottleLimits& limits = context.settings.throttle;
  SignInAttempt& attempt = sign_in->attempt;
  PasswordCheck& check = sign_in->check;
  std::optional<Account>& account = sign_in->account;
  auto decided = context.database.transact_value<BrakeDecision>([&](SqlSession& session) -> Result<BrakeDecision> {
    auto found = find_account_by_email(session, attempt.email);
    if (!found) return std::unexpected(found.error());
    account = std::move(*found);
    attempt.account_id = account ? std::optional(account->id) : std::nullopt;
    attempt.generated_password = account && account->generated_password;
    CheckLeases* leases = sign_in->leases;
    return begin_password_check(
        session, attempt, check, context.now_seconds(), limits,
        leases ? InFlightHere([leases](const std::string& id) { return leases->holds(id); }) : InFlightHere{});
  });
  if (!decided) return std::unexpected(decided.error());
  sign_in->known_address = check.known_address;
  if (*decided == BrakeDecision::wait) {
    return SignInSteps::next(
        StepPlace::database, [sign_in] { return ask_brakes(sign_in); }, kBrakePoll, sign_in->rank());
  }
  if (*decided == BrakeDecision::refuse) {
    // An address refused across accounts is audited as guessing no account in particular.
    const bool at_account = account && !check.refused_across_accounts;
    auto audited = context.database.transact([&](SqlSession& session) -> Done {
      return count_repeated_audit(session, at_account ? actor_of(*account) : unknown_actor(),
                                  {"auth.sign_in.throttled", "account", at_account ? account->id : ""},
                                  check.refused_by, sign_in->origin.correlation_id, context.now_text());
    });
    if (!audited) return std::unexpected(audited.error());
    return std::unexpected(too_many_attempts(check.retry_after_seconds));
  }
  sign_in->began();
  return SignInSteps::next(
      StepPlace::password_work, [sign_in] { return check_password(sign_in); }, {}, sign_in->rank());
}

SignInSteps begin_sign_in(const std::shared_ptr<PasswordSignIn>& sign_in);

/** Waits, pausing without a turn, for the answer of the check that the attempt shares, and
 *  writes it under that check's id, as its own; begins anew when that check ended without an
 *  answer. */
SignInSteps await_shared_answer(const std::shared_ptr<PasswordSignIn>& sign_in) {
  // Asked before the answer, so that the work that gave it is counted with it.
  const auto work = sign_in->share->work_since_asked();
  if (auto answer = sign_in->share->answer()) {
    sign_in->take(std::move(*answer));
    return SignInSteps::next(
        StepPlace::database, [sign_in] { return SignInSteps(answer_check(*sign_in)); }, {}, sign_in->rank(), work);
  }
  if (sign_in->share->abandoned()) return begin_sign_in(sign_in);
  return SignInSteps::next(
      StepPlace::database, [sign_in] { return await_shared_answer(sign_in); }, kBrakePoll, sign_in->rank(), work);
}

/** Joins the check under way of an identical attempt, or asks the brakes for one of its own in
 *  a turn of the database: ahead of the others from this first turn when the node knows its
 *  address as one its account signed in from. */
SignInSteps begin_sign_in(const std::shared_ptr<PasswordSignIn>& sign_in) {
  if (sign_in->shared_checks) {
    sign_in->share =
        sign_in->shared_checks->join(sign_in->attempt.email, sign_in->attempt.client_address, sign_in->password);
    if (!sign_in->share->leads()) return await_shared_answer(sign_in);
  }
  return SignInSteps::next(
      StepPlace::database, [sign_in] { return ask_brakes(sign_in); }, {}, sign_in->rank());
}

}  // namespace

std::string account_status_message(std::string_view status) {
  return "This Snapveil account is " + std::string(status) + ". Contact the Global Admin.";
}

Failure sign_in_ended(unsigned status) {
  return refusal(status, "Your sign-in has ended. Please sign in again.", "session_not_found");
}

Steps<Result<nlohmann::ordered_json>> sign_in_with_password(ServiceContext& context, std::string_view email_typed,
                                                            std::string_view password, const RequestOrigin& origin) {
  if (email_typed.empty() || password.empty()) {
    return std::unexpected(refusal(400, "Sign in with an email address and a password.", "validation_failed"));
  }
  if (email_typed.size() > kMaxEmailBytes || password.size() > kMaxPasswordBytes) {
    return std::unexpected(invalid_credentials());
  }
  return begin_sign_in(
      std::make_shared<PasswordSignIn>(context, normalize_sign_in_name(email_typed), password, origin));
}

Result<nlohmann::ordered_json> refresh_session(ServiceContext& context, std::string_view refresh_token,
                                               const RequestOrigin& origin) {
  if (refresh_token.empty() || refresh_token.size() > 256) {
    return std::unexpected(refusal(400, "Invalid Refresh Token: Refresh Token Not Found", "refresh_token_not_found"));
  }
  return transact_keeping_refusals(context, [&](SqlSession& session) -> Result<nlohmann::ordered_json> {
    const std::string now = context.now_text();
    const std::string token_hash = sha256_hex(refresh_token);
    auto use = use_refresh_token(session, token_hash, read_token_mark(context.settings.signing_secret, refresh_token),
                                 context.now_seconds());
    if (!use) return std::unexpected(use.error());
    if (use->kind == RefreshUse::Kind::unknown) {
      return std::unexpected(refusal(400, "Invalid Refresh Token: Refresh Token Not Found", "refresh_token_not_found"));
    }
    auto account = find_account_by_id(session, use->account_id);
    if (!account) return std::unexpected(account.error());
    if (use->kind == RefreshUse::Kind::reused) {
      // A rotated token came back: whoever holds the session's tokens may be an intruder.
      if (auto revoked = revoke_auth_session(session, use->session_id, now); !revoked) {
        return std::unexpected(revoked.error());
      }
      auto audited = write_audit(session, *account ? actor_of(**account) : unknown_actor(),
                                 {"auth.refresh_token.reused", "session", use->session_id}, origin.correlation_id, now);
      if (!audited) return std::unexpected(audited.error());
      return std::unexpected(refusal(400, "Invalid Refresh Token: Already Used", "refresh_token_already_used"));
    }
    if (use->kind == RefreshUse::Kind::ended) {
      // An administrator's change, or a sign-out elsewhere, ended the session: no sign of theft.
      auto audited =
          write_audit(session, *account ? actor_of(**account) : unknown_actor(),
                      {"auth.refresh_token.session_ended", "session", use->session_id}, origin.correlation_id, now);
      if (!audited) return std::unexpected(audited.error());
      return std::unexpected(sign_in_ended(400));
    }
    if (!*account) return std::unexpected(refusal(400, "User not found", "user_not_found"));
    if (use->kind == RefreshUse::Kind::retried) {
      // The successor that the token's first use issued is retired: whoever holds it is signed
      // out, and an operator can tell a thief's copy from a lost answer in the log.
      auto audited =
          write_audit(session, actor_of(**account), {"auth.refresh_token.retried", "session", use->session_id},
                      origin.correlation_id, now);
      if (!audited) return std::unexpected(audited.error());
    }
    // A suspended or closed account's session is renewed too, so that the client keeps it and
    // can still read why it is blocked: like the token it held before, the new one reaches only
    // the account's own user record and profile row (every function requires an active
    // account), and reactivation ends the session.
    return issue(context, session, **account, use->session_id, use->next_number, token_hash);
  });
}

}  // namespace snapveil::service
