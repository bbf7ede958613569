/*
 * Turns argv into a subcommand and its --name value options, and reads them back as one value, a
 * list or a bounded number. Each command's allowed options come from a fixed table, so a parsed
 * CommandLine holds only names its command knows. Each name has at least one value, and only
 * allow-origin and trusted-proxy may have more than one. parse_command_line has to succeed before
 * value, values or number_option mean anything.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <exception>
#include <set>

namespace snapveil::service {
namespace {

// This function-local static is built once, on first use. Its keys are the only commands accepted;
// any other argv[1] is refused.
const std::map<std::string, std::set<std::string>>& known_options() {
  static const std::map<std::string, std::set<std::string>> options = {
      {"init", {"data-dir", "database", "admin-username", "database-timeout-seconds"}},
      {"serve",
       {"data-dir", "database", "listen", "port", "threads", "allow-origin", "signing-secret-file", "trusted-proxy",
        "access-token-seconds", "head-timeout-seconds", "connections-per-address", "database-connections",
        "database-timeout-seconds", "drain-seconds", "stop-with-parent"}},
      {"anon-key", {"data-dir", "signing-secret-file"}},
      {"create-account", {"data-dir", "database", "username", "role", "database-timeout-seconds"}},
      {"set-status", {"data-dir", "database", "username", "status", "database-timeout-seconds"}},
  };
  return options;
}

// Only these two options collect every value given. A second occurrence of any other option is an
// error.
bool repeatable(const std::string& name) { return name == "allow-origin" || name == "trusted-proxy"; }

}  // namespace

// Returns the first value given, which matters for the repeatable options, or nullopt when the
// option is absent. The empty-list check guards maps not built by parse_command_line.
std::optional<std::string> CommandLine::value(const std::string& name) const {
  const auto found = options.find(name);
  if (found == options.end() || found->second.empty()) return std::nullopt;
  return found->second.front();
}

// Returns all values in the order given, or an empty list when the option is absent.
std::vector<std::string> CommandLine::values(const std::string& name) const {
  const auto found = options.find(name);
  return found == options.end() ? std::vector<std::string>() : found->second;
}

// argv[0] is skipped and argv[1] is the command. The rest is read in name/value pairs. The value
// is taken as is, even when it starts with "--": "--listen --port" sets listen to "--port".
std::expected<CommandLine, std::string> parse_command_line(int argc, char** argv) {
  if (argc < 2) return std::unexpected("No command given.");
  CommandLine line;
  line.command = argv[1];
  const auto command = known_options().find(line.command);
  if (command == known_options().end()) return std::unexpected("Unknown command: " + line.command + ".");
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Options must be spelled with two dashes. "-port" and "--portx" are both reported as unknown.
    if (!arg.starts_with("--") || !command->second.contains(arg.substr(2))) {
      return std::unexpected("Unknown option for " + line.command + ": " + arg + ".");
    }
    const std::string name = arg.substr(2);
    // A name in last place has no value, e.g. "serve --port" fails here.
    if (i + 1 >= argc) return std::unexpected("The option " + arg + " needs a value.");
    // operator[] creates the entry before the repeat check. The map is dropped with the whole line
    // on error, so no empty entry ever reaches a caller.
    auto& values = line.options[name];
    // "--port 80 --port 81" stops at the second --port, while "--trusted-proxy A --trusted-proxy
    // B" keeps both.
    if (!values.empty() && !repeatable(name)) return std::unexpected("The option " + arg + " is given twice.");
    values.emplace_back(argv[++i]);
  }
  return line;
}

// An absent option returns an empty error, so callers can tell "use the default" from a bad value,
// which has a message.
std::expected<unsigned long, std::string> number_option(const CommandLine& line, const std::string& name,
                                                        unsigned long max, unsigned long min) {
  const auto text = line.value(name);
  if (!text) return std::unexpected(std::string());
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    // A text that is not a number, or that overflows unsigned long, throws. It is caught and
    // marked as nothing used.
    value = std::stoul(*text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // "80x" uses 2 of its 3 characters and is refused. "70000" for a port with max 65535 is refused
  // by the bound check.
  if (used == 0 || used != text->size() || value > max || value < min) {
    return std::unexpected("The option --" + name + " needs a number from " + std::to_string(min) + " to " +
                           std::to_string(max) + ".");
  }
  return value;
}

// Lists each command's options with the bounds their callers check, plus how the data folder and
// secret may be left out.
const char* usage_text() {
  return "Usage:\n"
         "  snapveil-account-service init --data-dir DIR [--database postgresql://...] [--admin-username NAME]\n"
         "      [--database-timeout-seconds 1..600]\n"
         "  snapveil-account-service serve [--data-dir DIR] [--listen 127.0.0.1] [--port 54321] [--threads N]\n"
         "      [--allow-origin ORIGIN ...] [--signing-secret-file FILE] [--database postgresql://...]\n"
         "      [--trusted-proxy ADDRESS ...] [--access-token-seconds 120..86400]\n"
         "      [--head-timeout-seconds 1..60] [--connections-per-address 1..1024]\n"
         "      [--database-connections 1..256] [--database-timeout-seconds 1..60] [--drain-seconds 1..600]\n"
         "      [--stop-with-parent PID]\n"
         "  snapveil-account-service anon-key [--data-dir DIR] [--signing-secret-file FILE]\n"
         "  snapveil-account-service create-account [--data-dir DIR] [--database postgresql://...] --username NAME\n"
         "      [--role user|read_only_admin|support_admin|global_admin] [--database-timeout-seconds 1..600]\n"
         "  snapveil-account-service set-status [--data-dir DIR] [--database postgresql://...] --username NAME\n"
         "      --status active|suspended|closed [--database-timeout-seconds 1..600]\n"
         "--data-dir may be left out where --database is given and, for serve, the signing secret too;\n"
         "for anon-key, where the signing secret is given.\n"
         "The signing secret may also come from the environment variable SNAPVEIL_SIGNING_SECRET.\n"
         "--database-timeout-seconds: how long each wait on the database may last; for serve a request's\n"
         "(default 5), for init, create-account and set-status each of their steps (default 60, as a busy\n"
         "database server may take that long).\n";
}

}  // namespace snapveil::service
