/*
 * Sets up a new data folder and its database. It makes the signing secret and creates the folder
 * holding it, records a --database address, runs the migrations, checks the secret against the
 * database, and creates the first global_admin, whose one-time password is printed. A failure
 * after the folder exists removes the folder's files, so a later init finds no service there.
 * Usage errors exit 2 and setup failures exit 1.
 */
#include <iostream>

#include "auth/signing_secret_check.h"
#include "cli/command_line_accounts.h"
#include "cli/commands.h"
#include "cli/data_folder.h"
#include "store/migrations.h"

namespace snapveil::service {
namespace {

// Also removes SQLite's -wal and -shm companions. Errors are ignored, since any of these files may
// never have been made.
void remove_created(const DataFolder& folder) {
  std::error_code ignored;
  for (const auto& file : {folder.secret_file(), folder.database_record(), folder.sqlite_file()}) {
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(file.string() + "-wal", ignored);
    std::filesystem::remove(file.string() + "-shm", ignored);
  }
}

std::expected<CreatedAccount, std::string> initialise(const DataFolder& folder, const CommandLine& line,
                                                      const DatabaseLimits& limits, const std::string& secret,
                                                      const std::string& admin_name) {
  const Clock clock = system_clock();
  // The address is recorded so that later commands and serve find the same database without
  // --database.
  if (auto address = line.value("database")) {
    if (auto recorded = write_private_file(folder.database_record(), *address); !recorded) {
      return std::unexpected(recorded.error());
    }
  }
  // true asks for the SQLite file to be created when no address is given.
  auto database = open_folder_database(folder, line, true, limits);
  if (!database) return std::unexpected(database.error());
  if (auto migrated = migrate(**database, clock); !migrated) return std::unexpected(migrated.error().message);
  // The database is checked against the same secret just written to the folder, so the folder
  // serves with the secret its database was set up with.
  if (auto checked = check_signing_secret(**database, secret, iso_time(clock()), true); !checked) {
    return std::unexpected(checked.error().message);
  }
  auto created = create_account_from_command_line(**database, admin_name, "global_admin");
  if (!created) return std::unexpected("Could not create the first administrator: " + created.error().message);
  return std::move(*created);
}

}  // namespace

int run_init(const CommandLine& line) {
  auto root = data_folder_of(line);
  // Unlike serve, init needs a real folder. --database alone gives an empty root, which is refused
  // here.
  if (!root || root->root.empty()) {
    std::cerr << (root ? "The option --data-dir is required." : root.error()) << "\n";
    return 2;
  }
  const auto limits = command_database_limits(line);
  if (!limits) {
    std::cerr << limits.error() << "\n";
    return 2;
  }
  // The folder keeps the secret the database is set up with, so that it serves as it is.
  auto secret = new_signing_secret();
  if (!secret) {
    std::cerr << secret.error() << "\n";
    return 1;
  }
  auto folder = create_data_folder(root->root, *secret);
  if (!folder) {
    std::cerr << folder.error() << "\n";
    return 1;
  }
  // Without --admin-username, the first administrator is named "admin".
  const std::string admin_name = line.value("admin-username").value_or("admin");
  auto created = initialise(*folder, line, *limits, *secret, admin_name);
  if (!created) {
    // Only the folder's files are removed. The folder itself and anything already written to a
    // PostgreSQL database stay.
    remove_created(*folder);
    std::cerr << created.error() << "\n";
    return 1;
  }
  std::cout << "Snapveil account service initialised in " << folder->root.string() << ".\n"
            << "First administrator: " << admin_name << "\n"
            << "One-time temporary password: " << created->temporary_password << "\n"
            << "Sign in to Snapveil with this name and password; you will be asked to choose a new password.\n"
            << std::flush;
  return 0;
}

}  // namespace snapveil::service
