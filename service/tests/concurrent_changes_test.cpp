// Changes that check what is stored and then write, sent at the same moment from several
// threads: a refusal for all but one (the guard's, or the loss of a session the winner
// ended), never a broken rule or an internal failure.
// Reads go on while a writer holds the database.

#include <algorithm>
#include <future>
#include <latch>
#include <thread>

#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

// Parameterised by storage backend. Each test fires conflicting calls from threads released
// together, so every check-then-write path is exercised under real overlap.
class ConcurrentChanges : public ServiceTest {
 protected:
  /** Runs each of the calls on its own thread, released together; their statuses in order. */
  std::vector<unsigned> at_once(const std::vector<std::function<Result<nlohmann::ordered_json>()>>& calls) {
    // Each thread writes only its own slot, and the vector is read only after every join, so no
    // lock is needed.
    std::vector<unsigned> statuses(calls.size());
    // Sized to the number of calls: no thread proceeds until all have arrived, so the calls start
    // as close together as the scheduler allows.
    std::latch start(static_cast<std::ptrdiff_t>(calls.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      // i is captured by value so each thread keeps its own index; everything else is by reference
      // and stays valid because the threads are joined before returning.
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        auto reply = calls[i]();
        // A loser must be refused on purpose with a client-facing status of 400 or more, never
        // with an internal failure.
        EXPECT_TRUE(reply || !reply.error().internal()) << reply.error().message;
        EXPECT_TRUE(reply || reply.error().status >= 400) << reply.error().message;
        statuses[i] = status_of(reply);
      });
    }
    // The latch and statuses live in this frame, so every thread must finish before they go out of
    // scope.
    for (auto& thread : threads) thread.join();
    return statuses;
  }

  // actor is captured by reference, so the Member must outlive the returned function; arguments is
  // copied.
  std::function<Result<nlohmann::ordered_json>()> admin(const Member& actor, nlohmann::json arguments) {
    return [this, &actor, arguments] { return call(actor, "admin-platform", arguments); };
  }

  std::int64_t active_global_admins() {
    return query_rows(*database,
                      "SELECT COUNT(*) FROM accounts WHERE role = 'global_admin' AND account_status = 'active'")[0]
        .integer(0);
  }
};

// Counts how many calls ended with the given status, for example two 200s in {200, 409, 200}.
std::size_t count_of(const std::vector<unsigned>& statuses, unsigned status) {
  return static_cast<std::size_t>(std::ranges::count(statuses, status));
}

// Enough trials that an unguarded count lets both through on PostgreSQL.
constexpr int kTrials = 12;

// Two global admins each demote, suspend or delete the other at once. The guard against removing
// the last active global admin must let exactly one through, whichever runs first.
TEST_P(ConcurrentChanges, TwoGlobalAdminsTakingAccessFromEachOtherLeaveOneActive) {
  const struct {
    const char* operation;
    nlohmann::json change;
  } cases[] = {
      {"users.set-role", {{"role", "user"}}},
      {"users.set-status", {{"status", "suspended"}}},
      {"users.delete", nlohmann::json::object()},
  };
  // made is shared across cases and trials so every account name is new. The second name's
  // post-increment gives a pair the same number, as in first0 and second0, then first1 and
  // second1.
  int made = 0;
  for (const auto& c : cases) {
    for (int trial = 0; trial < kTrials; ++trial) {
      Member first = add_account("first" + std::to_string(made), "global_admin");
      Member second = add_account("second" + std::to_string(made++), "global_admin");
      // Only these two are active global admins now.
      query_rows(*database, "UPDATE accounts SET role = 'user' WHERE role = 'global_admin' AND id NOT IN ($1, $2)",
                 {first.account.id, second.account.id});
      // to_second is sent by first against second; to_first is the same request with userId
      // switched.
      auto to_second = c.change;
      to_second["operation"] = c.operation;
      to_second["userId"] = second.account.id;
      auto to_first = to_second;
      to_first["userId"] = first.account.id;

      const auto statuses = at_once({admin(first, to_second), admin(second, to_first)});
      EXPECT_EQ(count_of(statuses, 200), 1u) << c.operation << ", trial " << trial;
      EXPECT_EQ(active_global_admins(), 1) << c.operation << ", trial " << trial;
    }
  }
}

// Four identical creates of one name per trial: one must create the account and the other three
// must get 409, with no duplicate rows.
TEST_P(ConcurrentChanges, SimultaneousCreatesOfOneNameMakeOneAccount) {
  Member boss = add_account("boss", "global_admin");
  for (int trial = 0; trial < kTrials; ++trial) {
    const std::string name = "twin" + std::to_string(trial);
    const auto create = admin(boss, {{"operation", "users.create"}, {"username", name}});
    // The same callable is copied four times, so all threads send exactly the same request.
    const auto statuses = at_once({create, create, create, create});
    EXPECT_EQ(count_of(statuses, 200), 1u) << name;
    EXPECT_EQ(count_of(statuses, 409), 3u) << name;
  }
  // Exactly one matching account per trial confirms that none of the losing creates left a row
  // behind.
  EXPECT_EQ(query_rows(*database, "SELECT COUNT(*) FROM accounts WHERE email LIKE 'twin%'")[0].integer(0), kTrials);
}

// Completing and rejecting one deletion request at once: one answer stands and the other gets 409.
// The account is closed only if the answer that stands is completed, and the audit log holds the
// submission plus one answer.
TEST_P(ConcurrentChanges, SimultaneousAnswersToOneDeletionRequestActOnce) {
  Member boss = add_account("boss", "global_admin");
  Member helper = add_account("helper", "global_admin");
  for (int trial = 0; trial < kTrials; ++trial) {
    Member member = add_account("leaving" + std::to_string(trial));
    // The member submits the request; its id is what both admins answer.
    auto request =
        call(member, "user-requests", {{"operation", "submit-privacy-request"}, {"requestType", "deletion"}});
    ASSERT_TRUE(request.has_value());
    const nlohmann::json answer{{"operation", "privacy.update"}, {"id", (*request)["request"]["id"]}};
    auto complete = answer;
    complete["status"] = "completed";
    auto reject = answer;
    reject["status"] = "rejected";
    const auto statuses = at_once({admin(boss, complete), admin(helper, reject)});
    EXPECT_EQ(count_of(statuses, 200), 1u) << "trial " << trial;
    EXPECT_EQ(count_of(statuses, 409), 1u) << "trial " << trial;
    const auto stored = query_rows(*database,
                                   "SELECT r.status, a.account_status FROM privacy_requests r JOIN accounts a ON "
                                   "a.id = r.account_id WHERE r.id = $1",
                                   {answer["id"].get<std::string>()});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text(1), stored[0].text(0) == "completed" ? "closed" : "active")
        << "the account was anonymised exactly when the answer that stands says so";
    EXPECT_EQ(query_rows(*database, "SELECT COUNT(*) FROM audit_log WHERE resource_id = $1",
                         {answer["id"].get<std::string>()})[0]
                  .integer(0),
              2)
        << "the submission and one answer";
  }
}

// Two sessions of one account replace the same temporary password with the same current password;
// only one replacement may succeed.
TEST_P(ConcurrentChanges, ATemporaryPasswordIsReplacedOnce) {
  for (int trial = 0; trial < kTrials; ++trial) {
    Member member = add_account("newcomer" + std::to_string(trial));
    // A copy of the member that signs in again, giving a second session for the same account.
    Member other_tab = member;
    sign_in_again(other_tab);
    // session and member are captured by reference and stay alive until at_once returns; fresh is
    // copied into each call.
    const auto change = [&](const Member& session, std::string fresh) {
      return [this, &session, &member, fresh] {
        return call(
            session, "account-action",
            {{"operation", "change-temporary-password"}, {"currentPassword", member.password}, {"newPassword", fresh}});
      };
    };
    const auto statuses =
        at_once({change(member, "first choice of password"), change(other_tab, "second choice of password")});
    EXPECT_EQ(count_of(statuses, 200), 1u) << "trial " << trial;
  }
}

// Two admins change different policy fields at once. Both succeed, and the newest version must
// hold both values, so neither edit overwrote the other from a stale copy.
TEST_P(ConcurrentChanges, SimultaneousPolicyEditsKeepEachOthersChanges) {
  Member boss = add_account("boss", "global_admin");
  Member second = add_account("second", "global_admin");
  for (int trial = 0; trial < kTrials; ++trial) {
    // Values change every trial, so a value left over from an earlier trial cannot pass the check.
    const std::string url = "https://help.example/" + std::to_string(trial);
    const auto statuses = at_once({admin(boss, {{"operation", "policies.update"}, {"maxFileSizeMb", 20 + trial}}),
                                   admin(second, {{"operation", "policies.update"}, {"supportUrl", url}})});
    EXPECT_EQ(count_of(statuses, 200), 2u);
    const auto current =
        query_rows(*database, "SELECT max_file_size_mb, support_url FROM product_policies ORDER BY version DESC");
    EXPECT_EQ(current[0].number(0), 20 + trial) << "trial " << trial;
    EXPECT_EQ(current[0].text(1), url) << "trial " << trial;
  }
}

// An upsert of an existing announcement races its deletion. The delete always succeeds; the upsert
// gets 200 or 404 depending on order, but it must never bring the row back.
TEST_P(ConcurrentChanges, AnEntrySavedAsItIsDeletedStaysDeleted) {
  Member boss = add_account("boss", "global_admin");
  Member second = add_account("second", "global_admin");
  for (int trial = 0; trial < kTrials; ++trial) {
    auto made =
        call(boss, "admin-platform", {{"operation", "announcements.upsert"}, {"title", "Old"}, {"body", "Text"}});
    ASSERT_TRUE(made.has_value());
    const std::string id = (*made)["id"];
    const auto statuses =
        at_once({admin(boss, {{"operation", "announcements.upsert"}, {"id", id}, {"title", "New"}, {"body", "Text"}}),
                 admin(second, {{"operation", "announcements.delete"}, {"id", id}})});
    EXPECT_EQ(statuses[1], 200u);
    EXPECT_TRUE(statuses[0] == 200 || statuses[0] == 404) << statuses[0];
    EXPECT_TRUE(query_rows(*database, "SELECT 1 FROM announcements WHERE id = $1", {id}).empty()) << "trial " << trial;
  }
}

// A write transaction stays open until the read has returned, so the read must complete while the
// writer still holds its change.
TEST_P(ConcurrentChanges, ReadsGoOnWhileAWriterHoldsTheDatabase) {
  Member member = add_account("reader");
  std::promise<void> writing;
  std::promise<void> read;
  std::thread writer([&] {
    auto done = database->transact([&](SqlSession& s) -> Done {
      auto touched = s.query("UPDATE accounts SET admin_notes = 'busy' WHERE id = $1", {member.account.id});
      if (!touched) return std::unexpected(touched.error());
      // Signalled only after the update has run, so the read starts while the row change is
      // uncommitted.
      writing.set_value();
      read.get_future().wait();
      return {};
    });
    EXPECT_TRUE(done.has_value());
  });
  writing.get_future().wait();
  auto config = call(member, "client-config", nlohmann::json::object());
  // The writer commits only after this, so a read that waited for the writer could not finish.
  read.set_value();
  writer.join();
  ASSERT_TRUE(config.has_value()) << config.error().message;
  EXPECT_TRUE(config->contains("policy"));
}

// Runs every test of the fixture for each backend the macro instantiates.
SERVICE_TEST_BACKENDS(ConcurrentChanges);

// On PostgreSQL, where writers do not queue behind one another by themselves: a rollback held
// up at its insert by a lock taken elsewhere, and an edit sent meanwhile.
using PolicyRollback = ConcurrentChanges;

// An outside transaction holds an exclusive lock on product_policies. A rollback is started, then
// an edit; they are released only after both are waiting. The final version must carry the
// rollback's size with the edit's URL.
TEST_P(PolicyRollback, AnEditMadeWhileARollbackIsHeldUpDoesNotUndoIt) {
  Member boss = add_account("boss", "global_admin");
  Member second = add_account("second", "global_admin");
  // Creates a newer version so the rollback to version 1 has something to undo; the final check
  // expects the size it restores to be 20.
  ASSERT_TRUE(call(boss, "admin-platform", {{"operation", "policies.update"}, {"maxFileSizeMb", 30}}));
  const auto waiting = [&] { return sessions_waiting_for_locks(*database); };
  std::promise<void> release;
  std::promise<void> locked;
  std::thread holder([&] {
    auto held = database->transact([&](SqlSession& s) -> Done {
      if (auto lock = s.query("LOCK TABLE product_policies IN EXCLUSIVE MODE"); !lock) {
        return std::unexpected(lock.error());
      }
      locked.set_value();
      release.get_future().wait();
      return {};
    });
    EXPECT_TRUE(held.has_value());
  });
  locked.get_future().wait();
  std::vector<unsigned> statuses(2);
  std::thread rollback([&] {
    statuses[0] = status_of(call(boss, "admin-platform", {{"operation", "policies.rollback"}, {"version", 1}}));
  });
  while (waiting() < 1) std::this_thread::yield();
  std::thread edit([&] {
    statuses[1] = status_of(
        call(second, "admin-platform", {{"operation", "policies.update"}, {"supportUrl", "https://help.example/"}}));
  });
  while (waiting() < 2) std::this_thread::yield();
  // Released only after two sessions are waiting, so the rollback's wait began before the edit's.
  release.set_value();
  for (auto* thread : {&holder, &rollback, &edit}) thread->join();

  EXPECT_EQ(statuses, (std::vector<unsigned>{200, 200}));
  const auto current =
      query_rows(*database, "SELECT max_file_size_mb, support_url FROM product_policies ORDER BY version DESC");
  EXPECT_EQ(current[0].number(0), 20) << "the rollback to version 1 stands";
  EXPECT_EQ(current[0].text(1), "https://help.example/") << "and the edit is made on top of it";
}

// Instantiated only for PostgreSQL, where this lock ordering applies.
INSTANTIATE_TEST_SUITE_P(Backends, PolicyRollback, ::testing::Values(Backend::postgresql), backend_name);

}  // namespace
}  // namespace snapveil::service::testing
