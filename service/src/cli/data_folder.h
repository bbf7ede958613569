#pragma once
// The service's data folder: the signing secret (mode 0600), the SQLite database or the
// record of the PostgreSQL database address (mode 0600, it may hold a password).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "common/failure.h"
#include "store/database.h"

namespace snapveil::service {

struct DataFolder {
  std::filesystem::path root;

  std::filesystem::path secret_file() const { return root / "signing-secret"; }
  std::filesystem::path sqlite_file() const { return root / "accounts.sqlite3"; }
  std::filesystem::path database_record() const { return root / "database-address"; }
};

/** Creates the folder (0700) with the signing secret; refuses a folder that already holds a service. */
std::expected<DataFolder, std::string> create_data_folder(const std::filesystem::path& root, const std::string& secret);

/** Writes a text file readable by the owner only, never over an existing one. */
std::expected<void, std::string> write_private_file(const std::filesystem::path& file, const std::string& text);

/** A signing secret and where it came from (for the log; never the secret itself). */
struct SigningSecret {
  std::string text;
  std::string source;
};

/**
 * The signing secret: SNAPVEIL_SIGNING_SECRET when set (even beside --signing-secret-file),
 * else --signing-secret-file, else the data folder's own file. At least 32 characters.
 */
std::expected<SigningSecret, std::string> load_signing_secret(const DataFolder& folder, const CommandLine& line);

/** The signing secret of a new data folder: SNAPVEIL_SIGNING_SECRET when set, so that the folder
 *  serves with the secret its database is set up with, else a new random one. */
std::expected<std::string, std::string> new_signing_secret();

/** Opens the database of --database, else the folder's record, else its SQLite file. */
std::expected<std::unique_ptr<Database>, std::string> open_folder_database(const DataFolder& folder,
                                                                           const CommandLine& line, bool create,
                                                                           const DatabaseLimits& limits = {});

/** How long each wait on the database of a one-off command (init, create-account, set-status)
 *  may last: --database-timeout-seconds (1 to 600), else a minute. A request's 5 s would fail
 *  the schema steps of a database server that a busy machine keeps from answering for longer,
 *  where an operator would wait. */
std::expected<DatabaseLimits, std::string> command_database_limits(const CommandLine& line);

/** The data folder of --data-dir. A command may go without one (an empty root) when it is given
 *  --database, or when it needs only the signing secret (`secret_only`): a node that has the
 *  secret from elsewhere needs no folder of its own. */
std::expected<DataFolder, std::string> data_folder_of(const CommandLine& line, bool secret_only = false);

}  // namespace snapveil::service
