#include "store/migrations.h"

#include <array>
#include <span>
#include <string>
#include <thread>

#include "common/clock.h"

namespace snapveil::service {
namespace {

// Portable SQL only: text ids (UUIDs made by the service), integers for flags, times as
// ISO 8601 text plus epoch seconds where the service compares them.
const std::array kVersion1 = {
    R"(CREATE TABLE roles (
      name TEXT PRIMARY KEY,
      label TEXT NOT NULL,
      is_admin INTEGER NOT NULL))",
    R"(CREATE TABLE role_permissions (
      role TEXT NOT NULL REFERENCES roles(name) ON DELETE CASCADE,
      permission TEXT NOT NULL,
      PRIMARY KEY (role, permission)))",
    R"(CREATE TABLE accounts (
      id TEXT PRIMARY KEY,
      email TEXT NOT NULL UNIQUE,
      username TEXT,
      password_hash TEXT NOT NULL,
      role TEXT NOT NULL REFERENCES roles(name),
      account_status TEXT NOT NULL,
      must_change_password INTEGER NOT NULL,
      terms_accepted_version INTEGER NOT NULL DEFAULT 0,
      email_confirmed_at TEXT,
      admin_notes TEXT NOT NULL DEFAULT '',
      last_sign_in_at TEXT,
      created_at TEXT NOT NULL,
      created_epoch BIGINT NOT NULL,
      updated_at TEXT NOT NULL))",
    R"(CREATE TABLE auth_sessions (
      id TEXT PRIMARY KEY,
      account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      created_at TEXT NOT NULL,
      revoked_at TEXT))",
    "CREATE INDEX auth_sessions_account ON auth_sessions(account_id)",
    R"(CREATE TABLE refresh_tokens (
      token_hash TEXT PRIMARY KEY,
      session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
      used INTEGER NOT NULL DEFAULT 0,
      created_at TEXT NOT NULL))",
    "CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id)",
    R"(CREATE TABLE sign_in_throttle (
      throttle_key TEXT PRIMARY KEY,
      window_started BIGINT NOT NULL,
      failures INTEGER NOT NULL,
      last_failure BIGINT NOT NULL))",
    R"(CREATE TABLE audit_log (
      id TEXT PRIMARY KEY,
      created_at TEXT NOT NULL,
      actor_id TEXT,
      actor_email TEXT NOT NULL,
      actor_role TEXT NOT NULL,
      action TEXT NOT NULL,
      resource_type TEXT NOT NULL,
      resource_id TEXT NOT NULL,
      correlation_id TEXT NOT NULL))",
    "CREATE INDEX audit_log_created ON audit_log(created_at)",
    R"(CREATE TABLE product_policies (
      id TEXT PRIMARY KEY,
      version INTEGER NOT NULL UNIQUE,
      max_file_size_mb DOUBLE PRECISION NOT NULL,
      min_supported_app_version TEXT NOT NULL,
      current_terms_version INTEGER NOT NULL,
      support_url TEXT NOT NULL,
      maintenance_mode INTEGER NOT NULL,
      maintenance_allow_local_tools INTEGER NOT NULL,
      maintenance_message TEXT NOT NULL,
      data_retention_days INTEGER,
      reason TEXT NOT NULL,
      created_by TEXT,
      created_at TEXT NOT NULL))",
    R"(CREATE TABLE feature_flags (
      key TEXT PRIMARY KEY,
      name TEXT NOT NULL,
      description TEXT NOT NULL,
      enabled INTEGER NOT NULL,
      kill_switch INTEGER NOT NULL,
      rollout_percentage INTEGER NOT NULL,
      updated_at TEXT NOT NULL))",
    R"(CREATE TABLE announcements (
      id TEXT PRIMARY KEY,
      title TEXT NOT NULL,
      body TEXT NOT NULL,
      status TEXT NOT NULL,
      presentation TEXT NOT NULL,
      target_scope TEXT NOT NULL,
      important INTEGER NOT NULL,
      published_at TEXT,
      created_by TEXT,
      created_at TEXT NOT NULL,
      updated_at TEXT NOT NULL))",
    R"(CREATE TABLE announcement_states (
      announcement_id TEXT NOT NULL REFERENCES announcements(id) ON DELETE CASCADE,
      account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      read_at TEXT,
      dismissed_at TEXT,
      PRIMARY KEY (announcement_id, account_id)))",
    R"(CREATE TABLE announcement_targets (
      announcement_id TEXT NOT NULL REFERENCES announcements(id) ON DELETE CASCADE,
      account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      PRIMARY KEY (announcement_id, account_id)))",
    R"(CREATE TABLE release_notes (
      id TEXT PRIMARY KEY,
      app_version TEXT NOT NULL,
      title TEXT NOT NULL,
      summary TEXT NOT NULL,
      category TEXT NOT NULL,
      important INTEGER NOT NULL,
      status TEXT NOT NULL,
      published_at TEXT,
      created_at TEXT NOT NULL,
      updated_at TEXT NOT NULL))",
    R"(CREATE TABLE support_requests (
      id TEXT PRIMARY KEY,
      account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      category TEXT NOT NULL,
      subject TEXT NOT NULL,
      message TEXT NOT NULL,
      app_version TEXT NOT NULL,
      status TEXT NOT NULL,
      public_response TEXT NOT NULL DEFAULT '',
      created_at TEXT NOT NULL,
      updated_at TEXT NOT NULL))",
    "CREATE INDEX support_requests_account ON support_requests(account_id)",
    R"(CREATE TABLE privacy_requests (
      id TEXT PRIMARY KEY,
      account_id TEXT NOT NULL,
      account_email TEXT NOT NULL,
      request_type TEXT NOT NULL,
      notes TEXT NOT NULL,
      status TEXT NOT NULL,
      created_at TEXT NOT NULL,
      completed_at TEXT))",
    "CREATE INDEX privacy_requests_account ON privacy_requests(account_id)",
    R"(CREATE TABLE terms_acceptances (
      id TEXT PRIMARY KEY,
      account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      terms_version INTEGER NOT NULL,
      accepted_at TEXT NOT NULL))",
    "INSERT INTO roles VALUES ('user', 'User', 0)",
    "INSERT INTO roles VALUES ('read_only_admin', 'Read-only Admin', 1)",
    "INSERT INTO roles VALUES ('support_admin', 'Support Admin', 1)",
    "INSERT INTO roles VALUES ('global_admin', 'Global Admin', 1)",
    "INSERT INTO role_permissions VALUES ('global_admin', '*')",
    R"(INSERT INTO role_permissions SELECT r.name, p.permission FROM roles r,
      (SELECT 'overview.read' AS permission UNION ALL SELECT 'users.read' UNION ALL SELECT 'policies.read'
       UNION ALL SELECT 'flags.read' UNION ALL SELECT 'announcements.read' UNION ALL SELECT 'releases.read'
       UNION ALL SELECT 'audit.read' UNION ALL SELECT 'support.read' UNION ALL SELECT 'privacy.read') p
      WHERE r.name IN ('read_only_admin', 'support_admin'))",
    "INSERT INTO role_permissions VALUES ('support_admin', 'support.manage')",
    R"(INSERT INTO feature_flags VALUES
      ('qr_barcode_scan', 'QR and barcode scan', 'Finds QR codes and barcodes in screenshots.', 1, 0, 100, '1970-01-01T00:00:00Z'),
      ('face_detection', 'Face detection', 'Finds faces in screenshots.', 1, 0, 100, '1970-01-01T00:00:00Z'),
      ('beautification', 'Beautify', 'Places redacted screenshots on a presentation background.', 1, 0, 100, '1970-01-01T00:00:00Z'),
      ('support_feedback', 'Support and feedback', 'Lets users send text-only support requests.', 1, 0, 100, '1970-01-01T00:00:00Z'))",
    R"(INSERT INTO product_policies VALUES ('00000000-0000-4000-8000-000000000001', 1, 20, '0.1.0', 1, '', 0, 1, '', 365,
      'Initial policy', NULL, '1970-01-01T00:00:00Z'))",
};

// The first policy and flags were seeded with a placeholder date: they date from when the
// schema was made.
const std::array kVersion2 = {
    R"(UPDATE product_policies SET created_at = (SELECT applied_at FROM schema_migrations WHERE version = 1)
      WHERE version = 1 AND created_at = '1970-01-01T00:00:00Z')",
    R"(UPDATE feature_flags SET updated_at = (SELECT applied_at FROM schema_migrations WHERE version = 1)
      WHERE updated_at = '1970-01-01T00:00:00Z')",
};

// The sign-in brakes count each password check, in flight or failed, until it expires, and
// know the addresses each account signed in from. Repeatable, like the step before.
const std::array kVersion3 = {
    R"(CREATE TABLE IF NOT EXISTS sign_in_checks (
      check_id TEXT NOT NULL,
      throttle_key TEXT NOT NULL,
      failed_at BIGINT,
      expires_at BIGINT NOT NULL,
      PRIMARY KEY (check_id, throttle_key)))",
    "CREATE INDEX IF NOT EXISTS sign_in_checks_key ON sign_in_checks(throttle_key, expires_at)",
    "CREATE INDEX IF NOT EXISTS sign_in_checks_expiry ON sign_in_checks(expires_at)",
    R"(CREATE TABLE IF NOT EXISTS sign_in_addresses (
      account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      client_address TEXT NOT NULL,
      signed_in_at BIGINT NOT NULL,
      PRIMARY KEY (account_id, client_address)))",
    "DROP TABLE IF EXISTS sign_in_throttle",
};

// The fingerprint of the signing secret the database was set up with: a node given another
// secret refuses to start rather than refuse every token the other nodes issue. Repeatable,
// like the steps before.
const std::array kVersion4 = {
    R"(CREATE TABLE IF NOT EXISTS signing_secret (
      singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
      fingerprint TEXT NOT NULL,
      recorded_at TEXT NOT NULL))",
};

const std::array<std::span<const char* const>, 4> kSteps = {
    std::span<const char* const>(kVersion1), std::span<const char* const>(kVersion2),
    std::span<const char* const>(kVersion3), std::span<const char* const>(kVersion4)};

// Named additions, applied in order after the numbered steps, each once. The program of the
// release before runs on a database that this one has migrated, so that nodes can be replaced
// one at a time: an addition only adds (a table, an index, a column that is nullable or has a
// default), never to a table that a statement of that release fills without naming its columns
// (roles, role_permissions, feature_flags, product_policies, schema_migrations), and this
// program copes with rows that the release before writes without what an addition brought.
// A removal or a rename is a numbered step, made in a release after the one that stopped using
// what it removes, and raises the version the release before refuses to run on.
const std::array<const char*, 2> kRefreshTokenUses = {
    // When a token was used (epoch seconds; NULL for one used by the release before), and the
    // token whose use issued it, so that a retry within the retry interval gets a successor.
    "ALTER TABLE refresh_tokens ADD COLUMN used_at BIGINT",
    "ALTER TABLE refresh_tokens ADD COLUMN parent_hash TEXT",
};
const std::array<const char*, 1> kRepeatedAuditRows = {
    // How many refusals of one kind one audit row stands for.
    "ALTER TABLE audit_log ADD COLUMN occurrences BIGINT NOT NULL DEFAULT 1",
};
const std::array kRetentionIndexes = {
    SchemaIndex{"sign_in_addresses_time", "sign_in_addresses(signed_in_at)"},
    SchemaIndex{"auth_sessions_revoked", "auth_sessions(revoked_at)"},
    SchemaIndex{"refresh_tokens_parent", "refresh_tokens(parent_hash)"},
};
const std::array<const char*, 1> kRefreshTokenMarks = {
    // 1 for a token that names its session under the service's mark, 2 for one that also
    // carries its number in the session (every token this release issues: nodes that number no
    // tokens remove only those marked 1, so that the highest number on record never goes down);
    // NULL for one of the release before, which has no mark.
    "ALTER TABLE refresh_tokens ADD COLUMN marked INTEGER",
};
const std::array<const char*, 1> kRefreshTokenNumbers = {
    // A token's number in its session (every token this release issues); NULL for one of the
    // release before, and for one this service issued before it numbered them.
    "ALTER TABLE refresh_tokens ADD COLUMN issue_number BIGINT",
};
const std::array kUnmarkedTokenIndexes = {
    // The tokens that nodes of the release before issue, by time: the retention job reads the
    // newest from its end (accounts/retention.h). This release's tokens, all marked, are not in it.
    SchemaIndex{"refresh_tokens_unmarked", "refresh_tokens(created_at) WHERE marked IS NULL"},
};

const std::array<const char*, 1> kGeneratedPasswords = {
    // The hash of the temporary password the service generated last (a new account's, a
    // reset's): the account's password is that one while its hash is the same.
    "ALTER TABLE accounts ADD COLUMN generated_password_hash TEXT",
};

const std::array kAdditions = {
    SchemaAddition{"refresh_token_uses", kRefreshTokenUses},
    SchemaAddition{"repeated_audit_rows", kRepeatedAuditRows},
    SchemaAddition{"retention_indexes", {}, kRetentionIndexes},
    SchemaAddition{"generated_passwords", kGeneratedPasswords},
    SchemaAddition{"refresh_token_marks", kRefreshTokenMarks},
    SchemaAddition{"refresh_token_numbers", kRefreshTokenNumbers},
    SchemaAddition{"unmarked_token_times", {}, kUnmarkedTokenIndexes},
};

// A try of an addition's statements: the server ends their wait for a lock a little before it
// (postgres_connection.h), and the serving nodes' work that queues behind them waits no longer.
// Only the server's own waits are that short: its answer is waited for within the database's
// wait limit, so that a try that a busy machine keeps the server from answering in time ends
// busy, to be tried again after the pause, and only a server silent past the limit ends the step.
constexpr std::chrono::milliseconds kAdditionTry{400};
constexpr std::chrono::seconds kAdditionPause{1};
// How often a step that waits says so.
constexpr std::chrono::seconds kWaitReport{5};

Result<int> current_version(SqlSession& session) {
  auto created = session.query(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
  if (!created) return std::unexpected(created.error());
  auto rows = session.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  if (!rows) return std::unexpected(rows.error());
  return static_cast<int>(rows->at(0).integer(0));
}

/** Runs the statements in order; the first failure ends them. */
Done run_all(SqlSession& session, std::span<const char* const> statements) {
  for (const char* statement : statements) {
    if (auto done = session.query(statement); !done) return std::unexpected(done.error());
  }
  return {};
}

/** Tries the step again after a pause while the database is busy (its locks held elsewhere, a
 *  conflict it lost), saying every few seconds what it waits for; any other failure ends it. */
Done again_while_busy(const std::function<Done()>& step, const std::string& waiting_for, const SchemaReport& report) {
  for (auto said = std::chrono::steady_clock::time_point{};;) {
    auto done = step();
    if (done || !is_database_busy(done.error())) return done;
    if (std::chrono::steady_clock::now() - said >= kWaitReport) {
      report("Waiting " + waiting_for + ", tried again every second: " + done.error().log_text());
      said = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(kAdditionPause);
  }
}

Done apply_numbered_steps(Database& database, const Clock& clock, const SchemaReport& report) {
  for (int target = 1; target <= latest_schema_version(); ++target) {
    const auto step = [&] {
      return database.transact([&](SqlSession& session) -> Done {
        if (auto locked = session.hold(TransactionLock::schema); !locked) return locked;
        auto version = current_version(session);
        if (!version) return std::unexpected(version.error());
        if (*version > latest_schema_version()) {
          return std::unexpected(internal_failure("The database schema version " + std::to_string(*version) +
                                                  " is newer than this program supports (" +
                                                  std::to_string(latest_schema_version()) + ")."));
        }
        if (*version >= target) return {};
        if (auto done = run_all(session, kSteps[target - 1]); !done) return done;
        auto recorded =
            session.query("INSERT INTO schema_migrations VALUES ($1, $2)", {std::int64_t{target}, iso_time(clock())});
        if (!recorded) return std::unexpected(recorded.error());
        return {};
      });
    };
    const std::string waiting_for = "for the schema lock to bring the database to version " + std::to_string(target) +
                                    " (another node is bringing it forward)";
    if (auto applied = again_while_busy(step, waiting_for, report); !applied) return applied;
  }
  return {};
}

/** Runs the work in short tries until one gets its locks in time. */
Done in_short_tries(Database& database, const std::function<Done(SqlSession&)>& work, const std::string& waiting_for,
                    const SchemaReport& report) {
  return again_while_busy([&] { return database.transact_briefly(kAdditionTry, work); }, waiting_for, report);
}

/** Whether the addition is recorded as applied; under the lock of additions when in a writing transaction. */
Result<bool> recorded(SqlSession& session, const SchemaAddition& addition) {
  auto rows = session.query("SELECT 1 FROM schema_additions WHERE name = $1", {std::string(addition.name)});
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

Done record(SqlSession& session, const SchemaAddition& addition, const Clock& clock) {
  auto noted =
      session.query("INSERT INTO schema_additions (name, applied_at) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING",
                    {std::string(addition.name), iso_time(clock())});
  if (!noted) return std::unexpected(noted.error());
  return {};
}

/** Builds the index unless it is built and valid; a build that lost a conflict (the server ended
 *  it, and left the index invalid) is made again. */
Done build(Database& database, const SchemaIndex& index, const SchemaReport& report) {
  return again_while_busy([&] { return database.build_index(index.name, index.definition, report); },
                          "to build the index " + std::string(index.name), report);
}

/** What a step of the addition waits for, when it waits. */
std::string waiting_to_add(const SchemaAddition& addition) {
  return "to add " + std::string(addition.name) +
         " to the database: the lock of schema additions or of its table is held elsewhere (another node's schema "
         "step, or long work on the table)";
}

Done apply_addition(Database& database, const Clock& clock, const SchemaAddition& addition,
                    const SchemaReport& report) {
  if (!addition.statements.empty()) {
    return in_short_tries(
        database,
        [&](SqlSession& session) -> Done {
          if (auto locked = session.hold(TransactionLock::schema_additions); !locked) return locked;
          auto applied = recorded(session, addition);
          if (!applied) return std::unexpected(applied.error());
          if (*applied) return {};
          if (auto done = run_all(session, addition.statements); !done) return done;
          return record(session, addition, clock);
        },
        waiting_to_add(addition), report);
  }
  for (const auto& index : addition.indexes) {
    if (auto built = build(database, index, report); !built) return built;
  }
  return in_short_tries(
      database, [&](SqlSession& session) { return record(session, addition, clock); }, waiting_to_add(addition),
      report);
}

Done apply_additions(Database& database, const Clock& clock, std::span<const SchemaAddition> additions,
                     const SchemaReport& report) {
  if (additions.empty()) return {};
  // Made once, by the first node: the others need not wait for the lock of additions to find it.
  auto listed = database.transact_value<bool>([](SqlSession& session) { return session.has_table("schema_additions"); },
                                              Access::read);
  if (!listed) return std::unexpected(listed.error());
  if (!*listed) {
    auto created = in_short_tries(
        database,
        [](SqlSession& session) -> Done {
          if (auto locked = session.hold(TransactionLock::schema_additions); !locked) return locked;
          auto made = session.query(
              "CREATE TABLE IF NOT EXISTS schema_additions (name TEXT PRIMARY KEY, applied_at TEXT NOT NULL)");
          if (!made) return std::unexpected(made.error());
          return {};
        },
        "to list the additions to the database: the lock of schema additions is held elsewhere", report);
    if (!created) return created;
  }
  for (const auto& addition : additions) {
    auto applied =
        database.transact_value<bool>([&](SqlSession& session) { return recorded(session, addition); }, Access::read);
    if (!applied) return std::unexpected(applied.error());
    if (*applied) {
      // An index recorded as built may still be invalid: a build that was cut off leaves it so,
      // and a node of the release before then takes it as built (IF NOT EXISTS) and records it.
      for (const auto& index : addition.indexes) {
        if (auto built = build(database, index, report); !built) return built;
      }
      continue;
    }
    for (const char* statement : addition.statements) {
      report("Adding to the database (" + std::string(addition.name) + "): " + statement);
    }
    for (const auto& index : addition.indexes) {
      report("Adding to the database (" + std::string(addition.name) + "): the index " + std::string(index.name) +
             " on " + std::string(index.definition) + ", built while the database serves; this may take a while");
    }
    if (auto done = apply_addition(database, clock, addition, report); !done) return done;
  }
  return {};
}

}  // namespace

int latest_schema_version() { return static_cast<int>(kSteps.size()); }

std::span<const SchemaAddition> schema_additions() { return kAdditions; }

Done migrate(Database& database, const Clock& clock, std::span<const SchemaAddition> additions,
             const SchemaReport& report) {
  auto migrated = apply_numbered_steps(database, clock, report);
  if (migrated) migrated = apply_additions(database, clock, additions, report);
  if (!migrated) {
    return std::unexpected(internal_failure("Could not migrate the database: " + migrated.error().log_text()));
  }
  return {};
}

}  // namespace snapveil::service
