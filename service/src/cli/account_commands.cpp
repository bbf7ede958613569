/*
 * Implements the create-account and set-status commands. Each validates its options, returning 2
 * when they are missing. It then opens the data folder's database through open_for_change, which
 * checks that init set it up and migrates it, returning 1 on any failure with the message on
 * stderr. On success it prints the result to stdout and returns 0.
 */
#include <iostream>

#include "accounts/account_admin.h"
#include "accounts/audit_log.h"
#include "auth/secrets.h"
#include "auth/signing_secret_check.h"
#include "cli/command_line_accounts.h"
#include "cli/commands.h"
#include "cli/data_folder.h"
#include "store/migrations.h"

namespace snapveil::service {
namespace {

/** Opens the folder's database for a command-line change; the message of a failure is printed. */
std::unique_ptr<Database> open_for_change(const CommandLine& line, const DatabaseLimits& limits) {
  auto folder = data_folder_of(line);
  if (!folder) {
    std::cerr << folder.error() << "\n";
    return nullptr;
  }
  auto database = open_folder_database(*folder, line, false, limits);
  if (!database) {
    std::cerr << database.error() << "\n";
    return nullptr;
  }
  // Runs before migrate, because check_set_up writes nothing while migrating would write schema
  // into a database init never set up.
  if (auto set_up = check_set_up(**database); !set_up) {
    std::cerr << set_up.error().message << "\n";
    return nullptr;
  }
  if (auto migrated = migrate(**database, system_clock()); !migrated) {
    std::cerr << migrated.error().message << "\n";
    return nullptr;
  }
  return std::move(*database);
}

}  // namespace

int run_create_account(const CommandLine& line) {
  const auto username = line.value("username");
  const auto limits = command_database_limits(line);
  if (!username || !limits) {
    // When username is present, the failure must come from the limits, so their error is printed
    // instead.
    std::cerr << (username ? limits.error() : "The option --username is required.") << "\n";
    return 2;
  }
  auto database = open_for_change(line, *limits);
  if (!database) return 1;
  // Without --role, the account is created with role "user".
  auto created = create_account_from_command_line(*database, *username, line.value("role").value_or("user"));
  if (!created) {
    std::cerr << "Could not create the account: " << created.error().message << "\n";
    return 1;
  }
  // The temporary password appears only here on stdout and is flushed at once.
  std::cout << "One-time temporary password: " << created->temporary_password << "\n" << std::flush;
  return 0;
}

int run_set_status(const CommandLine& line) {
  const auto username = line.value("username");
  const auto status = line.value("status");
  const auto limits = command_database_limits(line);
  if (!username || !status || !limits) {
    // When both names are present, the failure must come from the limits, so their error is
    // printed.
    std::cerr << (username && status ? limits.error() : "The options --username and --status are required.") << "\n";
    return 2;
  }
  auto database = open_for_change(line, *limits);
  if (!database) return 1;
  const Clock clock = system_clock();
  // The status change and its audit row are written in one transaction.
  auto changed = database->transact([&](SqlSession& session) -> Done {
    // The name is normalized the same way as at sign-in, so it matches the stored email.
    auto account = find_account_by_email(session, normalize_sign_in_name(*username));
    if (!account) return std::unexpected(account.error());
    if (!*account) return std::unexpected(refusal(404, "No account is named " + *username + "."));
    const std::string now = iso_time(clock());
    if (auto set = set_account_status(session, command_line_actor(), (*account)->id, *status, now); !set) return set;
    // The action name includes the status, so --status suspended logs
    // "users.set-status.suspended". A fresh uuid serves as the correlation id because no request
    // exists.
    return write_audit(session, command_line_actor(), {"users.set-status." + *status, "account", (*account)->id},
                       new_uuid(), now);
  });
  if (!changed) {
    std::cerr << "Could not change the account status: " << changed.error().message << "\n";
    return 1;
  }
  // Prints the normalized name, which can differ from what was typed.
  std::cout << "Account " << normalize_sign_in_name(*username) << " is now " << *status << ".\n" << std::flush;
  return 0;
}

}  // namespace snapveil::service
