/*
 * Lays out and reads the data folder: it creates it with its secret file, picks the signing secret
 * from the environment, a file or the folder, opens the database, and resolves --data-dir and
 * --database-timeout-seconds. Secrets from every source pass the same 32-character minimum. The
 * database address comes from --database, else from the folder's recorded address, else the
 * folder's SQLite file.
 */
#include "cli/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "auth/secrets.h"
#include "store/postgres/postgres_database.h"
#include "store/sqlite/sqlite_database.h"

namespace snapveil::service {
namespace {

// long_enough applies this to every secret, whichever source it came from.
constexpr std::size_t kMinSecretLength = 32;

// Trailing newlines, CRs and spaces are trimmed. A file from write_private_file, which adds "\n",
// reads back as the text written, unless that text ends in whitespace.
std::expected<std::string, std::string> read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("Could not read " + file.string() + ".");
  std::ostringstream text;
  text << in.rdbuf();
  std::string value = text.str();
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ')) value.pop_back();
  return value;
}

std::optional<std::string> environment_secret() {
  const char* env = std::getenv("SNAPVEIL_SIGNING_SECRET");
  // An environment variable that is set but empty counts as unset.
  if (!env || !*env) return std::nullopt;
  return std::string(env);
}

std::expected<std::string, std::string> long_enough(std::string secret) {
  if (secret.size() < kMinSecretLength) {
    return std::unexpected("The signing secret must be at least " + std::to_string(kMinSecretLength) + " characters.");
  }
  return secret;
}

}  // namespace

// O_EXCL makes the call fail on any existing path, so a file is never overwritten. A short write
// or failed fsync is an error, but the partly written file stays on disk.
std::expected<void, std::string> write_private_file(const std::filesystem::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("Could not create " + file.string() + ": " + std::strerror(errno) + ".");
  const std::string line = text + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) return std::unexpected("Could not write " + file.string() + ".");
  return {};
}

std::expected<DataFolder, std::string> create_data_folder(const std::filesystem::path& root,
                                                          const std::string& secret) {
  DataFolder folder{root};
  std::error_code ec;
  // Any one of the three files marks a folder as already set up.
  if (std::filesystem::exists(folder.secret_file(), ec) || std::filesystem::exists(folder.sqlite_file(), ec) ||
      std::filesystem::exists(folder.database_record(), ec)) {
    return std::unexpected("The folder " + root.string() +
                           " already holds a Snapveil account service; nothing was changed.");
  }
  // An existing folder is accepted here and is still narrowed to 0700 by the chmod below.
  std::filesystem::create_directories(root, ec);
  if (ec) return std::unexpected("Could not create the folder " + root.string() + ": " + ec.message() + ".");
  if (::chmod(root.c_str(), 0700) != 0) {
    return std::unexpected("Could not restrict the folder " + root.string() + ": " + std::strerror(errno) + ".");
  }
  if (auto written = write_private_file(folder.secret_file(), secret); !written)
    return std::unexpected(written.error());
  return folder;
}

// Priority is environment, then --signing-secret-file, then the folder's file. The source text
// names where the secret came from and never includes the secret itself.
std::expected<SigningSecret, std::string> load_signing_secret(const DataFolder& folder, const CommandLine& line) {
  const auto with_source = [](std::expected<std::string, std::string> secret,
                              std::string source) -> std::expected<SigningSecret, std::string> {
    if (!secret) return std::unexpected(secret.error());
    return SigningSecret{std::move(*secret), std::move(source)};
  };
  if (auto secret = environment_secret()) {
    return with_source(long_enough(std::move(*secret)),
                       line.value("signing-secret-file")
                           ? "SNAPVEIL_SIGNING_SECRET (which wins over --signing-secret-file)"
                           : "SNAPVEIL_SIGNING_SECRET");
  }
  const auto file = line.value("signing-secret-file");
  // An empty root means data_folder_of found no --data-dir. Reading secret_file() here would then
  // look for "signing-secret" in the working directory.
  if (!file && folder.root.empty()) {
    return std::unexpected(
        "The option --data-dir is required, or the signing secret in SNAPVEIL_SIGNING_SECRET or "
        "--signing-secret-file.");
  }
  const std::string path = file.value_or(folder.secret_file().string());
  auto read = read_text(path);
  if (!read) return std::unexpected("Could not read the signing secret: " + read.error());
  return with_source(long_enough(std::move(*read)),
                     (file ? "--signing-secret-file " : "the data folder's file ") + path);
}

std::expected<std::string, std::string> new_signing_secret() {
  // An environment secret that is too short fails here instead of being replaced by a random one.
  return long_enough(environment_secret().value_or(random_hex(32)));
}

std::expected<std::unique_ptr<Database>, std::string> open_folder_database(const DataFolder& folder,
                                                                           const CommandLine& line, bool create,
                                                                           const DatabaseLimits& limits) {
  std::optional<std::string> address = line.value("database");
  std::error_code ec;
  // The recorded address is read only when --database is absent, so --database overrides the
  // folder's record.
  if (!address && std::filesystem::exists(folder.database_record(), ec)) {
    auto read = read_text(folder.database_record());
    if (!read) return std::unexpected(read.error());
    address = std::move(*read);
  }
  auto opened =
      address ? open_postgres_database(*address, limits) : open_sqlite_database(folder.sqlite_file(), create, limits);
  if (!opened) return std::unexpected(opened.error().message);
  return std::move(*opened);
}

// Absent gives one minute. A given value must be 1 to 600, e.g. "0" or "601" is an error, never
// the default.
std::expected<DatabaseLimits, std::string> command_database_limits(const CommandLine& line) {
  auto seconds = number_option(line, "database-timeout-seconds", 600, 1);
  if (seconds) return DatabaseLimits{std::chrono::seconds(*seconds)};
  if (!seconds.error().empty()) return std::unexpected(seconds.error());
  return DatabaseLimits{std::chrono::minutes(1)};
}

std::expected<DataFolder, std::string> data_folder_of(const CommandLine& line, bool secret_only) {
  auto root = line.value("data-dir");
  // Without --data-dir, an empty root is accepted only for secret-only commands or when --database
  // is given.
  if (!root && (secret_only || line.value("database"))) return DataFolder{};
  // An explicit empty --data-dir is refused even when --database is given.
  if (!root || root->empty()) return std::unexpected("The option --data-dir is required.");
  // A relative path is made absolute against the working directory, so later messages and files
  // name the full path.
  return DataFolder{std::filesystem::absolute(*root)};
}

}  // namespace snapveil::service
