#include "auth/signing_secret_check.h"

#include "auth/secrets.h"

namespace snapveil::service {

Result<SecretCheck> check_signing_secret(Database& database, const std::string& secret, const std::string& now,
                                         bool setting_up) {
  const std::string fingerprint = secret_fingerprint(secret);
  return database.transact_value<SecretCheck>([&](SqlSession& session) -> Result<SecretCheck> {
    if (setting_up) {
      auto forgotten = session.query("DELETE FROM signing_secret WHERE NOT EXISTS (SELECT 1 FROM accounts)");
      if (!forgotten) return std::unexpected(forgotten.error());
    }
    // Of nodes that start at once on a database without a fingerprint, the first to commit
    // keeps its own; the others wait for that commit and then compare with it.
    auto kept = session.query(
        "INSERT INTO signing_secret (singleton, fingerprint, recorded_at) VALUES (1, $1, $2) "
        "ON CONFLICT (singleton) DO NOTHING RETURNING fingerprint",
        {fingerprint, now});
    if (!kept) return std::unexpected(kept.error());
    if (!kept->empty()) return SecretCheck::recorded;
    auto stored = session.query("SELECT fingerprint FROM signing_secret");
    if (!stored) return std::unexpected(stored.error());
    if (!stored->empty() && stored->front().text(0) == fingerprint) return SecretCheck::matches;
    return std::unexpected(
        refusal(409,
                "This database was set up with another signing secret. Give every node the secret that init set it "
                "up with: the one SNAPVEIL_SIGNING_SECRET held when init ran, else the signing-secret file that init "
                "wrote (an init before SNAPVEIL_SIGNING_SECRET was kept in the folder wrote a random one there; see "
                "the README)."));
  });
}

Done check_set_up(Database& database) {
  // Before any step of the schema, which would write to a database that is not the service's.
  auto accounts = database.transact_value<bool>(
      [](SqlSession& session) -> Result<bool> {
        auto table = session.has_table("accounts");
        if (!table || !*table) return table;
        auto one = session.query("SELECT COUNT(*) FROM (SELECT 1 FROM accounts LIMIT 1) AS one_account");
        if (!one) return std::unexpected(one.error());
        return one->front().integer(0) > 0;
      },
      Access::read);
  if (!accounts) return std::unexpected(accounts.error());
  if (*accounts) return {};
  return std::unexpected(
      refusal(409,
              "This database has not been set up: run init first (snapveil-account-service init --data-dir DIR, "
              "with --database ADDRESS for a shared database)."));
}

}  // namespace snapveil::service
