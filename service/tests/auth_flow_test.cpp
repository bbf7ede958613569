// Sign-in, refresh rotation, sign-out scopes and the brute-force brake, on both back ends.

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "accounts/auth_sessions.h"
#include "accounts/sign_in_throttle.h"
#include "auth/access_tokens.h"
#include "auth/caller.h"
#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

using AuthFlow = ServiceTest;

// The name arrives padded with spaces and upper-cased, yet it must sign in as "alice". The reply
// is checked field by field, and the access token is decoded as well, so the caller's identity is
// proven by the token itself and not only by the reply's user object.
TEST_P(AuthFlow, PasswordSignInGivesTheSessionTheClientLibraryStores) {
  Member member = add_account("alice", "user", false);
  auto session = sign_in("  ALICE ", member.password, origin);
  ASSERT_TRUE(session.has_value()) << session.error().message;
  EXPECT_EQ((*session)["token_type"], "bearer");
  // The access token lives 900 seconds. The last status test moves the clock 901 seconds to take
  // an access token just past this life.
  EXPECT_EQ((*session)["expires_in"], 900);
  EXPECT_FALSE((*session)["refresh_token"].get<std::string>().empty());
  EXPECT_EQ((*session)["user"]["email"], "alice@snapveil.invalid");
  EXPECT_EQ((*session)["user"]["id"], member.account.id);
  // A confirmation time must be present as a string. Accounts made by add_account count as
  // confirmed.
  EXPECT_TRUE((*session)["user"]["email_confirmed_at"].is_string());
  // Decoding needs the context's keys. An unreadable token leaves the optional empty, which the
  // next assertion catches.
  auto claims = read_access_token(*context, (*session)["access_token"].get<std::string>());
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->account_id, member.account.id);
}

// A wrong password for a real account and any password for an unknown name must produce identical
// status, code and message, so the reply does not show whether the name exists.
TEST_P(AuthFlow, WrongCredentialsGetOneMessageAndAreAuditedWithoutThePassword) {
  Member member = add_account("bob", "user", false);
  // The first pair guesses a real account's password; the second uses a name with no account.
  for (const auto& [email, password] :
       std::vector<std::pair<std::string, std::string>>{{"bob", "Guess-Number-One"}, {"nobody", "Guess-Number-Two"}}) {
    auto refused = sign_in(email, password, origin);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().status, 400u);
    EXPECT_EQ(refused.error().code, "invalid_credentials");
    EXPECT_EQ(refused.error().message, "Invalid login credentials");
  }
  // One success after the two failures, so the audit has rows of both outcomes to search.
  ASSERT_TRUE(sign_in("bob", member.password, origin).has_value());
  // Every column of every audit row is read, whatever its meaning, so a password cannot hide in an
  // unexpected column.
  const auto audit = query_rows(*database, "SELECT action, actor_email, resource_id, correlation_id FROM audit_log");
  std::vector<std::string> actions;
  for (const auto& row : audit) {
    actions.push_back(row.text(0));
    for (const auto& column : row.columns) {
      // The prefix "Guess-Number" covers both wrong guesses at once; the real password is checked
      // too.
      for (const auto& secret : {std::string("Guess-Number"), member.password}) {
        // value_or("") lets NULL columns pass the search.
        EXPECT_EQ(column.value_or("").find(secret), std::string::npos);
      }
    }
  }
  // The unknown name is audited as a failure like the wrong password: two failures, one success.
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "auth.sign_in.failure"), 2);
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "auth.sign_in.success"), 1);
}

TEST_P(AuthFlow, RefreshRotatesAndAReusedTokenEndsTheWholeSession) {
  Member member = add_account("carol");
  // add_account with only a name gives a member that already holds a refresh token and bearer.
  auto rotated = refresh_session(*context, member.refresh_token, origin);
  ASSERT_TRUE(rotated.has_value()) << rotated.error().message;
  const std::string newer = (*rotated)["refresh_token"];
  const std::string newer_access = (*rotated)["access_token"];
  EXPECT_NE(newer, member.refresh_token);
  // The rotated access token works before the old refresh token is presented again.
  ASSERT_TRUE(authenticate(*context, "Bearer " + newer_access).has_value());

  // Exactly kRefreshRetrySeconds puts the old token at the end of its retry interval, where it
  // counts as reuse. The next test uses one second less to stay inside.
  clock.advance_seconds(kRefreshRetrySeconds);
  auto reused = refresh_session(*context, member.refresh_token, origin);
  ASSERT_FALSE(reused.has_value());
  EXPECT_EQ(reused.error().code, "refresh_token_already_used");
  // Reuse ends the whole session: even the newest successor is refused with 400.
  EXPECT_EQ(refresh_session(*context, newer, origin).error().status, 400u);
  // The access token issued with that successor stops authenticating as well.
  EXPECT_EQ(authenticate(*context, "Bearer " + newer_access).error().status, 401u);
  EXPECT_EQ(authenticate(*context, member.bearer()).error().code, "session_not_found");
  // A token the service never issued gets its own code, distinct from reuse.
  EXPECT_EQ(refresh_session(*context, "never-issued", origin).error().code, "refresh_token_not_found");
}

// The page sends a refresh again when its answer was lost (a 5xx, a node that died after its
// commit, an answer held past the page's time limit): within the retry interval of its use the
// token gets a successor in the same session, and the lost one is retired; once the successor
// has been used, or later, the token comes back as a reuse.
TEST_P(AuthFlow, ARefreshRetriedMomentsAfterItsUseGetsASuccessorInTheSameSession) {
  Member member = add_account("kim");
  // Returns the session id carried in a reply's access token. The optional is dereferenced
  // unchecked, so a reply must carry a readable token.
  const auto session_of = [&](const nlohmann::ordered_json& reply) {
    return read_access_token(*context, reply["access_token"].get<std::string>())->session_id;
  };
  // This reply stands for the answer the page never received.
  auto lost = refresh_session(*context, member.refresh_token, origin);
  ASSERT_TRUE(lost.has_value());
  // The clock now stands one second before the retry interval ends.
  clock.advance_seconds(kRefreshRetrySeconds - 1);
  auto retried = refresh_session(*context, member.refresh_token, origin);
  ASSERT_TRUE(retried.has_value()) << retried.error().message;
  // A second retry at the same instant must succeed too, so the interval allows more than one
  // retry.
  auto again = refresh_session(*context, member.refresh_token, origin);
  ASSERT_TRUE(again.has_value()) << "every retry within the interval";
  // The retry's successor belongs to the first reply's session, not to a new one.
  EXPECT_EQ(session_of(*again), session_of(*lost));
  const std::string kept = (*again)["refresh_token"];
  // Using the latest successor closes the retry window for the original token even though the
  // clock has not moved.
  auto next = refresh_session(*context, kept, origin);
  ASSERT_TRUE(next.has_value()) << "the last successor is the session's token";
  EXPECT_EQ(session_of(*next), session_of(*lost));

  // The clock still stands inside the interval, so reuse is decided here by the used successor,
  // not by time.
  auto late = refresh_session(*context, member.refresh_token, origin);
  ASSERT_FALSE(late.has_value()) << "its successor has been used";
  EXPECT_EQ(late.error().code, "refresh_token_already_used");
  // The reuse ended the session, so the successor just issued by the last refresh is refused.
  EXPECT_EQ(refresh_session(*context, (*next)["refresh_token"].get<std::string>(), origin).error().status, 400u)
      << "the session has ended";
  // Exactly one reuse row exists. The earlier successful retries must not have been audited as
  // reuse.
  EXPECT_EQ(query_rows(*database, "SELECT 1 FROM audit_log WHERE action = 'auth.refresh_token.reused'").size(), 1u);

  // A retried successor that was lost comes back: a reuse. And a retry after the interval too.
  for (const bool after_interval : {false, true}) {
    // A copy of the member gets its own session through sign_in_again, so this loop does not touch
    // the ended session above.
    Member other = member;
    sign_in_again(other);
    // First rotation of the new session; its reply again stands as lost.
    auto first = refresh_session(*context, other.refresh_token, origin);
    ASSERT_TRUE(first.has_value());
    // In the second pass the retry falls at the end of the interval, where it counts as reuse.
    if (after_interval) clock.advance_seconds(kRefreshRetrySeconds);
    auto retry = refresh_session(*context, other.refresh_token, origin);
    if (after_interval) {
      ASSERT_FALSE(retry.has_value());
      EXPECT_EQ(retry.error().code, "refresh_token_already_used");
    } else {
      ASSERT_TRUE(retry.has_value());
      // After a successful retry, the first reply's successor is retired, so presenting it is
      // reuse.
      auto stale = refresh_session(*context, (*first)["refresh_token"].get<std::string>(), origin);
      ASSERT_FALSE(stale.has_value());
      EXPECT_EQ(stale.error().code, "refresh_token_already_used");
    }
    // In both passes a reuse has been detected, and the first reply's access token no longer
    // authenticates.
    EXPECT_FALSE(authenticate(*context, "Bearer " + (*first)["access_token"].get<std::string>()).has_value());
  }
}

TEST_P(AuthFlow, SignOutScopesEndTheRightSessions) {
  Member a = add_account("dave");
  // b and c start as copies of a; sign_in_again gives each a session of the same account.
  Member b = a, c = a;
  sign_in_again(b);
  sign_in_again(c);
  // A member counts as live while its bearer still authenticates.
  const auto live = [&](const Member& m) { return authenticate(*context, m.bearer()).has_value(); };
  auto caller = authenticate(*context, a.bearer());
  ASSERT_TRUE(caller.has_value());
  // "others" ends every other session of the account and keeps the caller's.
  ASSERT_TRUE(sign_out(*context, *caller, "others", origin).has_value());
  EXPECT_TRUE(live(a));
  EXPECT_FALSE(live(b));
  EXPECT_FALSE(live(c));
  // "local" then ends the caller's own session.
  ASSERT_TRUE(sign_out(*context, *caller, "local", origin).has_value());
  EXPECT_FALSE(live(a));

  // a's session has ended, so d and e take only the account from a, then sign in afresh.
  Member d = a, e = a;
  sign_in_again(d);
  sign_in_again(e);
  // "global" from d's session ends d's and e's sessions.
  ASSERT_TRUE(sign_out(*context, *authenticate(*context, d.bearer()), "global", origin).has_value());
  EXPECT_FALSE(live(d));
  EXPECT_FALSE(live(e));
  // The refresh token of a globally ended session is refused too.
  EXPECT_EQ(refresh_session(*context, e.refresh_token, origin).error().status, 400u);
  // A scope name outside the known ones is refused with 400.
  EXPECT_EQ(sign_out(*context, *caller, "everything", origin).error().status, 400u);
}

TEST_P(AuthFlow, RepeatedFailuresAreSlowedDownThenRefused) {
  Member member = add_account("erin", "user", false);
  // Maps a sign-in to 200 on success or to its error status, so brake decisions read as numbers.
  const auto attempt = [&](const std::string& password) {
    auto result = sign_in("erin", password, origin);
    return result ? 200u : result.error().status;
  };
  // The first three wrong passwords from this address reach the check.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt("wrong-password"), 400u) << i;
  // The fourth at the same instant is throttled.
  EXPECT_EQ(attempt("wrong-password"), 429u);
  // The right password, given while throttled, is still refused, so the brake is decided before
  // the password.
  EXPECT_EQ(attempt(member.password), 429u) << "a throttled attempt is not checked at all";
  // After one second the brake lets one more check through, and the next attempt at that instant
  // is refused again.
  clock.advance_seconds(1);
  EXPECT_EQ(attempt("wrong-password"), 400u);
  EXPECT_EQ(attempt("wrong-password"), 429u);
  // Six more guesses a minute apart. Their outcomes are not checked; they only build up failures
  // in the window.
  for (int i = 0; i < 6; ++i) {
    clock.advance_seconds(60);
    attempt("wrong-password");
  }
  clock.advance_seconds(60);
  // Even the right password is refused: the account is locked from this address until the window
  // passes.
  EXPECT_EQ(attempt(member.password), 429u) << "locked for the rest of the window";
  clock.advance_seconds(900);
  // After another 900 seconds the right password is accepted.
  EXPECT_EQ(attempt(member.password), 200u);
  // A wrong password right after success reaches the check again, so the success reset the
  // account's failure count.
  EXPECT_EQ(attempt("wrong-password"), 400u) << "success clears the account's failures";
}

TEST_P(AuthFlow, OneAddressGuessingManyAccountsIsRefusedAnAccountAgainThenEveryAccount) {
  const auto status = [&](const std::string& name, const RequestOrigin& from) {
    auto result = sign_in(name, "wrong-password", from);
    return result ? 200u : result.error().status;
  };
  // The loop bounds come from the default limits scaled by 4.
  const ThrottleLimits limits = ThrottleLimits{}.scaled(4);
  // Every name is different and none has an account, so each is the first guess at that name and
  // reaches the check.
  for (std::int64_t i = 0; i < limits.free_failures + 2; ++i) {
    EXPECT_EQ(status("user" + std::to_string(i), origin), 400u) << "an account nobody else guesses gets its check";
  }
  // A repeat guess at user0 from the same address is throttled, because the address has already
  // failed many times.
  EXPECT_EQ(status("user0", origin), 429u) << "a second guess at one of them from the same address";
  RequestOrigin elsewhere{"198.51.100.7", "other"};
  // The same account from another address is still checked, so this refusal belongs to the
  // guessing address.
  EXPECT_EQ(status("user1", elsewhere), 400u);
  EXPECT_EQ(status("user1", origin), 429u);

  // One guess at each of many accounts: the address's refusal holds at every account.
  for (std::int64_t i = limits.free_failures + 2; i < limits.max_failures; ++i) {
    EXPECT_EQ(status("user" + std::to_string(i), origin), 400u) << i;
  }
  // The next new name is refused: the address itself is now blocked for every account.
  EXPECT_EQ(status("user" + std::to_string(limits.max_failures), origin), 429u);
  // The same name from another address is still checked.
  EXPECT_EQ(status("user" + std::to_string(limits.max_failures), elsewhere), 400u);
}

TEST_P(AuthFlow, SimultaneousWrongPasswordsAreEachCountedOnce) {
  add_account("grace", "user", false);
  constexpr int kAttempts = 32;
  // Starts kAttempts threads, each spinning until all have incremented ready, so the work calls
  // begin as close together as possible. Every thread is joined before at_once returns, so the
  // references it captures stay valid.
  const auto at_once = [&](const std::function<void(int)>& work) {
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kAttempts; ++i) {
      threads.emplace_back([&, i] {
        ++ready;
        while (ready < kAttempts) std::this_thread::yield();
        work(i);
      });
    }
    for (auto& thread : threads) thread.join();
  };
  // PostgreSQL only: each transaction spins until every attempt holds one, which needs kAttempts
  // database sessions open at once.
  if (GetParam() == Backend::postgresql) {
    // Open a connection for each attempt first, so that the attempts meet in the database.
    std::atomic<int> open = 0;
    at_once([&](int) {
      (void)database->transact([&](SqlSession&) -> Done {
        ++open;
        while (open < kAttempts) std::this_thread::yield();
        return {};
      });
    });
  }
  // One slot per thread index, each written by only one thread.
  std::vector<unsigned> statuses(kAttempts);
  at_once([&](int i) {
    auto result = sign_in("grace", "wrong-password", origin);
    statuses[i] = result ? 200u : result.error().status;
  });
  // Exactly free_failures attempts pass the brake; with free_failures of 3, say, 3 reach the check
  // and 29 are refused. A race that let extra attempts through would break this count.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400u), ThrottleLimits{}.free_failures)
      << "only the attempts the brake allows reach the password check";
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429u), kAttempts - ThrottleLimits{}.free_failures);
  // One failure audit row per checked attempt, so no attempt was counted twice.
  EXPECT_EQ(query_rows(*database, "SELECT 1 FROM audit_log WHERE action = 'auth.sign_in.failure'").size(),
            static_cast<std::size_t>(ThrottleLimits{}.free_failures));
}

TEST_P(AuthFlow, GuessesFromOneAddressDoNotKeepTheOwnerOutFromAnother) {
  Member owner = add_account("heidi", "user", false);
  const RequestOrigin stranger{"198.51.100.2", "stranger"};
  const RequestOrigin home{"198.51.100.3", "home"};
  const auto attempt = [&](const RequestOrigin& from, const std::string& password) {
    auto result = sign_in("heidi", password, from);
    return result ? 200u : result.error().status;
  };
  // Twelve wrong guesses from one address, a minute apart; each outcome is left unchecked.
  for (int i = 0; i < 12; ++i) {
    attempt(stranger, "wrong-password");
    clock.advance_seconds(60);
  }
  // The guessing address is refused even with the right password.
  ASSERT_EQ(attempt(stranger, owner.password), 429u) << "the guessing address stays locked";
  // The owner's address has its own count and gets a normal check.
  EXPECT_EQ(attempt(home, owner.password), 200u);
  // A success from one address clears nothing at another; the brake on the guessing address stays.
  EXPECT_EQ(attempt(stranger, owner.password), 429u) << "the owner's success does not free the stranger";
  // The throttled refusals are read as the sum of occurrences rather than a count of rows, and
  // they total four.
  EXPECT_EQ(query_rows(*database, "SELECT SUM(occurrences) FROM audit_log WHERE action = 'auth.sign_in.throttled'")[0]
                .integer(0),
            4);
}

TEST_P(AuthFlow, GuessingOneAccountFromManyAddressesMeetsTheAccountWideCap) {
  // Given only a name, add_account sets a generated password; the existing comment explains why it
  // is replaced.
  Member owner = add_account("ivan");
  // A password the owner chose: a generated one never meets the account-wide cap.
  const std::string chosen = "a-password-ivan-chose";
  ASSERT_TRUE(
      call(owner, "account-action",
           {{"operation", "change-temporary-password"}, {"currentPassword", owner.password}, {"newPassword", chosen}}));
  owner.password = chosen;
  const ThrottleLimits limits;
  // The account-wide cap comes from the limits capped at 10. Dividing it by one address's
  // max_failures gives how many addresses are needed to reach it; for instance, a cap of 120 with
  // 12 per address would take 10 addresses.
  const std::int64_t cap = limits.capped(10).max_failures;
  const std::int64_t addresses = cap / limits.max_failures;
  const auto from = [](std::int64_t i) { return RequestOrigin{"203.0.113." + std::to_string(i), "many"}; };
  // Each address guesses as fast as its own brakes allow, until the account has `cap` failures.
  std::int64_t failures = 0;
  // Once an address has used its free failures, each round waits max_wait_seconds so every
  // address's brake admits one more guess. Every guess must reach the check.
  for (std::int64_t round = 0; round < limits.max_failures; ++round) {
    if (round >= limits.free_failures) clock.advance_seconds(limits.max_wait_seconds);
    for (std::int64_t i = 0; i < addresses; ++i) {
      auto result = sign_in("ivan", "wrong-password", from(i));
      ASSERT_FALSE(result.has_value());
      ASSERT_EQ(result.error().status, 400u) << "round " << round << ", address " << i;
      ++failures;
    }
  }
  // This holds only when cap is a whole multiple of max_failures.
  ASSERT_EQ(failures, cap);
  // A fresh address is now refused, because the limit is counted across the account.
  EXPECT_EQ(sign_in("ivan", "wrong-password", from(addresses)).error().status, 429u);
  EXPECT_EQ(sign_in("ivan", owner.password, from(addresses + 1)).error().status, 429u)
      << "locked for the rest of the window, whoever asks";
  // After a full window the owner's own password works again.
  clock.advance_seconds(limits.window_seconds);
  EXPECT_TRUE(sign_in("ivan", owner.password, from(addresses + 1)).has_value());
}

// Guesses from many addresses lock an account with a password of its owner's out of every new
// address until they leave the window; a new password, an administrator's or the owner's own,
// ends that at once.
TEST_P(AuthFlow, ANewPasswordEndsTheBrakesCountedAgainstTheOldOneAndGuessesMeetThemAfresh) {
  Member admin = add_account("keeper", "global_admin");
  const ThrottleLimits limits;
  // Same derivation as the account-wide cap test: the number of addresses whose guesses together
  // reach the cap.
  const std::int64_t addresses = limits.capped(10).max_failures / limits.max_failures;
  const auto from = [](std::int64_t i) { return RequestOrigin{"203.0.113." + std::to_string(i), "guess"}; };
  // Returns the temporary password from a successful reply, or the error message on failure. The
  // later sign-in then fails and shows the renewal's name rather than stopping here.
  const auto temporary_of = [](const Result<nlohmann::ordered_json>& reply) {
    return reply ? (*reply)["temporaryPassword"].get<std::string>() : reply.error().message;
  };
  // Each renewal gives the owner a new password by its own route: two administrator resets and the
  // owner's own change after an administrator asks for one.
  const std::pair<const char*, std::function<std::string(Member&)>> renewals[] = {
      {"admin-users",
       [&](Member& owner) {
         return temporary_of(
             call(admin, "admin-users", {{"operation", "reset-password"}, {"userId", owner.account.id}}));
       }},
      {"admin-platform",
       [&](Member& owner) {
         return temporary_of(
             call(admin, "admin-platform", {{"operation", "users.reset-password"}, {"userId", owner.account.id}}));
       }},
      {"the owner's change",
       [&](Member& owner) {
         // Asked for by an administrator, of the password the owner chose.
         if (!call(admin, "admin-platform",
                   {{"operation", "users.require-password-change"}, {"userId", owner.account.id}})) {
           // This text cannot be the owner's password, so the following sign-in check fails under
           // this renewal's name.
           return std::string("no change asked for");
         }
         const std::string fresh = "a-new-password-of-its-own";
         auto changed = call(
             owner, "account-action",
             {{"operation", "change-temporary-password"}, {"currentPassword", owner.password}, {"newPassword", fresh}});
         return changed ? fresh : changed.error().message;
       }},
  };
  int owners = 0;
  for (const auto& [renewal, renew] : renewals) {
    // A new account for each renewal, so brakes from one pass cannot affect the next.
    Member owner = add_account("owner" + std::to_string(++owners));
    const std::string chosen = "a-password-the-owner-chose";
    ASSERT_TRUE(call(
        owner, "account-action",
        {{"operation", "change-temporary-password"}, {"currentPassword", owner.password}, {"newPassword", chosen}}));
    owner.password = chosen;
    // The same rounds as the account-wide cap test bring this account to its cap.
    for (std::int64_t round = 0; round < limits.max_failures; ++round) {
      if (round >= limits.free_failures) clock.advance_seconds(limits.max_wait_seconds);
      for (std::int64_t i = 0; i < addresses; ++i) {
        ASSERT_EQ(status_of(sign_in(owner.account.email, "a wrong guess", from(i))), 400u);
      }
    }
    // The right password from an address that never guessed is refused.
    auto locked = sign_in(owner.account.email, owner.password, from(addresses));
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error().status, 429u);
    // The clock moved max_wait_seconds in each braked round, so that much of the window has passed
    // since the first failures. For example, a 900-second window with nine braked rounds of 60
    // seconds leaves 360 seconds, which the message gives as 6 minutes.
    const std::int64_t wait =
        limits.window_seconds - (limits.max_failures - limits.free_failures) * limits.max_wait_seconds;
    EXPECT_EQ(locked.error().retry_after_seconds, wait);
    EXPECT_EQ(locked.error().message,
              "Too many sign-in attempts. Please try again in " + std::to_string(wait / 60) + " minutes.");

    // The guessing rounds have moved the clock, so the admin signs in again to call with a current
    // token.
    sign_in_again(admin);
    const std::string password = renew(owner);
    // The new password works at once, from a new address and from one that guessed.
    EXPECT_EQ(status_of(sign_in(owner.account.email, password, from(addresses + 1))), 200u)
        << renewal << ": the owner from a new address";
    EXPECT_EQ(status_of(sign_in(owner.account.email, password, from(0))), 200u)
        << renewal << ": and from an address that guessed";

    // Guesses go on: the brakes count them from nothing.
    for (std::int64_t i = 0; i < limits.free_failures; ++i) {
      EXPECT_EQ(status_of(sign_in(owner.account.email, "a wrong guess", from(1))), 400u);
    }
    auto braked = sign_in(owner.account.email, "a wrong guess", from(1));
    ASSERT_FALSE(braked.has_value());
    // The short brake, not the window lock: its message names no minutes, and the wait is one
    // second.
    EXPECT_EQ(braked.error().message, "Too many sign-in attempts. Please wait a moment and try again.");
    EXPECT_EQ(braked.error().retry_after_seconds, 1);
    // Clears the window before the next renewal's pass.
    clock.advance_seconds(limits.window_seconds);
  }
}

TEST_P(AuthFlow, ARightPasswordWaitsForChecksInFlightWhichStopCountingWhenNoAnswerComes) {
  Member member = add_account("ivy", "user", false);
  // Three checks of this account from this address began on a node that then died.
  const SignInAttempt attempt{member.account.email, origin.client_address, member.account.id};
  for (int i = 0; i < 3; ++i) {
    // Each check is begun directly and never finished, standing for checks lost with their node.
    PasswordCheck check{"lost-" + std::to_string(i)};
    auto begun = database->transact_value<BrakeDecision>([&](SqlSession& s) {
      return begin_password_check(s, attempt, check, context->now_seconds(), ThrottleLimits{});
    });
    // All three are admitted.
    ASSERT_EQ(begun, BrakeDecision::check);
  }
  std::chrono::milliseconds waited{0};
  // Instead of sleeping, the sign-in's waits are added up and the test clock is moved by the same
  // span, so the lost checks' leases run out as it waits.
  pause = [&](std::chrono::milliseconds span) {
    waited += span;
    *clock.micros += std::chrono::microseconds(span).count();
  };
  // The right password is admitted once the leases end, not refused because of the checks in
  // flight.
  EXPECT_TRUE(sign_in("ivy", member.password, origin).has_value());
  const std::chrono::seconds lease{ThrottleLimits{}.check_lease_seconds};
  EXPECT_GE(waited, lease) << "waited for them rather than being refused";
  // The wait must be at least one lease and less than one more second.
  EXPECT_LT(waited, lease + std::chrono::seconds(1)) << "until they stopped counting";
}

// A busy node may renew the lease of a check it has in flight later than the lease lasts (the
// renewal waits for its turn of the database). The node still counts that check, so that no
// further check slips past the brakes; another node's check stops counting with its lease.
TEST_P(AuthFlow, ACheckInFlightHereCountsPastItsLeaseAnotherNodesStopsWithIt) {
  Member member = add_account("kim", "user", false);
  ThrottleLimits limits;
  limits.free_failures = 1;  // one check in flight already stands in the way
  const SignInAttempt attempt{member.account.email, origin.client_address, member.account.id};
  // begin_password_check receives the in_flight_here predicate, which tells whether a check id is
  // this node's own.
  const auto begin = [&](const std::string& id, const InFlightHere& in_flight_here) {
    PasswordCheck check{id};
    return database->transact_value<BrakeDecision>([&](SqlSession& s) {
      return begin_password_check(s, attempt, check, context->now_seconds(), limits, in_flight_here);
    });
  };
  // An empty predicate claims no check as this node's.
  ASSERT_EQ(begin("slow", {}), BrakeDecision::check);
  // One second past the lease of the check "slow".
  clock.advance_seconds(limits.check_lease_seconds + 1);
  // Counted as this node's own, "slow" still fills the single free slot, so the next check must
  // wait.
  EXPECT_EQ(begin("next", [](const std::string& id) { return id == "slow"; }), BrakeDecision::wait)
      << "the node's own check, renewed late";
  // With no claim on "slow", its lease has ended and the next check goes ahead.
  EXPECT_EQ(begin("next", {}), BrakeDecision::check) << "another node's check, whose lease ended";
}

TEST_P(AuthFlow, AnAccountSuspendedWhileItsPasswordIsCheckedIsNotSignedIn) {
  // A password hash as costly as the service's own, so that the suspension lands during the check.
  auto created = database->transact_value<CreatedAccount>([&](SqlSession& s) {
    // The password hash uses the interactive cost, and the creation time is read from the test
    // clock.
    return create_account(s, "jack", "user", *new_temporary_password(PasswordCost::interactive()), clock.clock()());
  });
  ASSERT_TRUE(created.has_value());
  // The sign-in runs on its own thread so the suspension can be made while it is in the password
  // check.
  auto signing_in =
      std::async(std::launch::async, [&] { return sign_in("jack", created->temporary_password, origin); });
  // Polls until a check row exists with no failure time, that is, a check that has begun and is
  // still running.
  while (query_rows(*database, "SELECT 1 FROM sign_in_checks WHERE failed_at IS NULL").empty()) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(database->transact([&](SqlSession& s) {
    // The suspension is made as the command-line actor, straight through the database.
    return set_account_status(s, command_line_actor(), created->account.id, "suspended", context->now_text());
  }));
  auto refused = signing_in.get();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "This Snapveil account is suspended. Contact the Global Admin.");
  // No session row may be left behind by the refused sign-in.
  EXPECT_TRUE(query_rows(*database, "SELECT 1 FROM auth_sessions").empty());
}

TEST_P(AuthFlow, SuspendedExpiredAndDeletedAccountsLoseAccess) {
  Member admin = add_account("root", "global_admin");
  Member member = add_account("frank");
  // A second session of the same account, used later to show that refresh still works while the
  // account is suspended.
  Member other_session = member;
  sign_in_again(other_session);
  // ASSERT inside a void lambda stops only the lambda, so a failed status change is reported but
  // the test goes on.
  const auto set_status = [&](const char* status) {
    ASSERT_TRUE(
        call(admin, "admin-users", {{"operation", "set-status"}, {"userId", member.account.id}, {"status", status}}));
  };
  set_status("suspended");
  const std::string suspended = "This Snapveil account is suspended. Contact the Global Admin.";
  auto refused = sign_in("frank", member.password, origin);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, suspended);
  // An existing access token still authenticates and carries the suspended status.
  auto still = authenticate(*context, member.bearer());
  ASSERT_TRUE(still.has_value()) << "the access token still reads the account's status";
  EXPECT_EQ(still->account.account_status, "suspended");
  // Functions refuse a suspended caller with 403 and the suspension message.
  auto function = call(member, "client-config", nlohmann::json::object());
  ASSERT_FALSE(function.has_value());
  EXPECT_EQ(function.error().status, 403u);
  EXPECT_EQ(function.error().message, suspended);
  auto renewed = refresh_session(*context, other_session.refresh_token, origin);
  ASSERT_TRUE(renewed.has_value()) << "the client keeps the session and can show why it is blocked";
  const std::string renewed_bearer = "Bearer " + (*renewed)["access_token"].get<std::string>();
  auto renewed_caller = authenticate(*context, renewed_bearer);
  ASSERT_TRUE(renewed_caller.has_value());
  EXPECT_EQ(renewed_caller->account.account_status, "suspended");
  // A call made with a raw bearer string, since the renewed token belongs to no Member.
  auto renewed_function = call(renewed_bearer, "client-config", nlohmann::json::object());
  ASSERT_FALSE(renewed_function.has_value());
  EXPECT_EQ(renewed_function.error().status, 403u) << "the renewed token still reaches nothing but the status";

  set_status("active");
  // Reactivation ends every earlier session, including the one renewed while suspended.
  EXPECT_EQ(authenticate(*context, member.bearer()).error().status, 401u) << "reactivation ends the old sessions";
  EXPECT_EQ(authenticate(*context, renewed_bearer).error().status, 401u);
  // The clients' next refreshes hear that their sessions ended: no sign of a stolen token.
  for (const std::string& token : {member.refresh_token, (*renewed)["refresh_token"].get<std::string>()}) {
    auto ended = refresh_session(*context, token, origin);
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().status, 400u);
    EXPECT_EQ(ended.error().code, "session_not_found");
    EXPECT_EQ(ended.error().message, "Your sign-in has ended. Please sign in again.");
  }
  EXPECT_TRUE(query_rows(*database, "SELECT 1 FROM audit_log WHERE action = 'auth.refresh_token.reused'").empty());
  EXPECT_EQ(query_rows(*database, "SELECT 1 FROM audit_log WHERE action = 'auth.refresh_token.session_ended'").size(),
            2u);
  // The account signs in normally after reactivation.
  EXPECT_TRUE(sign_in("frank", member.password, origin).has_value());

  Member gone = add_account("gone");
  // Deleting the account row directly, outside any service call, ends both its access and its
  // refresh.
  query_rows(*database, "DELETE FROM accounts WHERE id = $1", {gone.account.id});
  EXPECT_EQ(authenticate(*context, gone.bearer()).error().status, 401u);
  EXPECT_EQ(refresh_session(*context, gone.refresh_token, origin).error().status, 400u);

  // 901 seconds takes the admin's access token one second past its 900-second life.
  clock.advance_seconds(901);
  EXPECT_EQ(authenticate(*context, admin.bearer()).error().status, 401u);
  // The admin's refresh token still rotates after its access token has expired.
  EXPECT_TRUE(refresh_session(*context, admin.refresh_token, origin).has_value())
      << "refresh outlives the access token";
}

// Runs every test in this suite once for each back end. GetParam() gives the concurrency test its
// back end.
SERVICE_TEST_BACKENDS(AuthFlow);

}  // namespace
}  // namespace snapveil::service::testing
