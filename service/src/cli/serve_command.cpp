/*
 * Starts the HTTP service. It reads and checks every option, loads the secret and opens the
 * database, checks and migrates the schema, and checks the secret against the database. It then
 * blocks the stop signals, starts the server and waits in sigwait until SIGINT or SIGTERM, after
 * which it drains. The leases, address cache, context, server and retention job are locals, so all
 * of them live until run_serve returns.
 */
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "accounts/retention_job.h"
#include "auth/signing_secret_check.h"
#include "cli/commands.h"
#include "cli/data_folder.h"
#include "cli/parent_watch.h"
#include "http/http_server.h"
#include "http/service_log.h"
#include "store/migrations.h"

namespace snapveil::service {
namespace {

// Options that are absent keep the ServerOptions defaults. A bad value stops at the first failing
// setting, in table order.
std::expected<ServerOptions, std::string> server_options(const CommandLine& line) {
  ServerOptions options;
  options.listen_address = line.value("listen").value_or("127.0.0.1");
  struct NumberSetting {
    std::string name;
    unsigned long max;
    unsigned long min;
    std::function<void(unsigned long)> set;
  };
  // The setters capture `options` by reference and write into it as each value is read.
  const std::vector<NumberSetting> settings = {
      {"port", 65535, 0, [&](unsigned long n) { options.port = static_cast<std::uint16_t>(n); }},
      {"threads", 256, 1, [&](unsigned long n) { options.threads = static_cast<unsigned>(n); }},
      {"head-timeout-seconds", 60, 1, [&](unsigned long n) { options.head_timeout = std::chrono::seconds(n); }},
      {"connections-per-address", options.max_connections, 1,
       [&](unsigned long n) { options.max_connections_per_address = n; }},
      // How many requests use the database at once, and how long each may wait on it.
      {"database-connections", 256, 1, [&](unsigned long n) { options.database_threads = static_cast<unsigned>(n); }},
      {"database-timeout-seconds", 60, 1, [&](unsigned long n) { options.database_wait = std::chrono::seconds(n); }},
      {"drain-seconds", 600, 1, [&](unsigned long n) { options.drain_limit = std::chrono::seconds(n); }},
  };
  for (const auto& setting : settings) {
    auto value = number_option(line, setting.name, setting.max, setting.min);
    if (value) {
      setting.set(*value);
    } else if (!value.error().empty()) {
      return std::unexpected(value.error());
    }
  }
  return options;
}

/** Lets the process hold as many connections as the server admits, within the hard limit. */
void allow_open_connections(const ServerOptions& options) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  // Leaves 256 descriptors beyond the connections. E.g. with 1000 connections the soft limit is
  // raised to 1256, or to the hard limit if that is lower.
  const rlim_t wanted = static_cast<rlim_t>(options.max_connections) + 256;
  if (files.rlim_cur >= wanted) return;
  files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
  // A failed getrlimit or setrlimit is silent and leaves the limit as it was.
  setrlimit(RLIMIT_NOFILE, &files);
}

/** The lifetime of access tokens: 15 minutes unless --access-token-seconds says otherwise. The
 *  desktop client refreshes a token once it has less than 90 seconds left, and checks the
 *  account again after each refresh: a shorter lifetime would have it refresh on every call. */
std::expected<std::int64_t, std::string> access_token_seconds(const CommandLine& line) {
  // Absent keeps the ServiceSettings default, and a given value outside 120 to 86400 is an error.
  auto seconds = number_option(line, "access-token-seconds", 86400, 120);
  if (seconds) return static_cast<std::int64_t>(*seconds);
  if (!seconds.error().empty()) return std::unexpected(seconds.error());
  return ServiceSettings{}.access_token_seconds;
}

/** The parent whose end stops the service (--stop-with-parent), as that parent knows itself. */
std::expected<std::optional<pid_t>, std::string> parent_to_stop_with(const CommandLine& line) {
  // The PID must fit pid_t and be at least 1.
  auto pid = number_option(line, "stop-with-parent", std::numeric_limits<pid_t>::max(), 1);
  if (pid) return static_cast<pid_t>(*pid);
  if (!pid.error().empty()) return std::unexpected(pid.error());
  return std::nullopt;
}

std::string url_host(const std::string& address) {
  // An address with a colon is taken as IPv6 and bracketed for the URL, e.g. "::1" becomes
  // "[::1]".
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

}  // namespace

int run_serve(const CommandLine& line) {
  auto options = server_options(line);
  auto token_seconds = access_token_seconds(line);
  auto proxies = TrustedProxies::parse(line.values("trusted-proxy"));
  auto parent = parent_to_stop_with(line);
  auto folder = data_folder_of(line);
  // Every usage check runs before any exit. The first failure, in the order listed, is printed and
  // exits 2.
  if (!options || !token_seconds || !proxies || !parent || !folder) {
    std::cerr << (!options         ? options.error()
                  : !token_seconds ? token_seconds.error()
                  : !proxies       ? proxies.error()
                  : !parent        ? parent.error()
                                   : folder.error())
              << "\n";
    return 2;
  }
  auto secret = load_signing_secret(*folder, line);
  if (!secret) {
    std::cerr << secret.error() << "\n";
    return 1;
  }
  // Requests wait on the database for at most options->database_wait, 5 s unless set.
  auto database = open_folder_database(*folder, line, false, DatabaseLimits{options->database_wait});
  if (!database) {
    std::cerr << database.error() << "\n";
    return 1;
  }
  const Clock clock = system_clock();
  // A database that fails check_set_up is left untouched. Only after this passes are the schema
  // additions migrated.
  if (auto set_up = check_set_up(**database); !set_up) {
    std::cerr << set_up.error().log_text() << "\n";
    return 1;
  }
  if (auto migrated = migrate(**database, clock, schema_additions(), log_line); !migrated) {
    std::cerr << migrated.error().message << "\n";
    return 1;
  }
  // Unlike init, no fourth argument is passed here.
  auto checked = check_signing_secret(**database, secret->text, iso_time(clock()));
  if (!checked) {
    std::cerr << checked.error().log_text() << " This node's secret came from " << secret->source << ".\n";
    return 1;
  }
  log_line("The signing secret comes from " + secret->source + ".");
  if (*checked == SecretCheck::recorded) {
    log_line(
        "The database kept no fingerprint of its signing secret yet: this node's secret is now the one every "
        "node of the database must have.");
  }

  // The pool's threads inherit a mask without the stop signals; this thread waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server starts its threads and before stop_with_parent, so a parent's death
  // signal is queued for sigwait and never lost.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writes to a closed socket then return an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  const auto parent_text = [&] { return "Its parent (process " + std::to_string(**parent) + ")"; };
  if (*parent && !stop_with_parent(**parent)) {
    log_line(parent_text() + " has ended: the service does not start.");
    // Exits 0, since the parent it was meant to outlive is already gone.
    return 0;
  }

  ServiceSettings settings;
  settings.signing_secret = secret->text;
  settings.access_token_seconds = *token_seconds;
  // Renews the leases of the node's checks in flight for as long as the server runs.
  CheckLeases check_leases(**database, clock, settings.throttle);
  SharedPasswordChecks shared_checks;
  KnownAddresses known_addresses(**database, clock, settings.throttle.known_address_seconds);
  ServiceContext context{**database, settings, clock, &check_leases, &shared_checks, &known_addresses};
  allow_open_connections(*options);
  HttpServer server(context, RouterOptions{CorsPolicy(line.values("allow-origin")), std::move(*proxies)}, *options);
  auto port = server.start();
  if (!port) {
    std::cerr << port.error().message << "\n";
    return 1;
  }
  // Prints the port start() returned, which is what --port 0 needs.
  std::cout << "Listening on http://" << url_host(options->listen_address) << ":" << *port << "\n" << std::flush;
  // Created only once the server listens. As the last local, it is destroyed first when run_serve
  // returns.
  const RetentionJob retention(**database, clock, settings.throttle.known_address_seconds);
  int received = 0;
  // The main thread blocks here until SIGINT or SIGTERM, including the SIGTERM sent when the
  // watched parent ends.
  sigwait(&stop_signals, &received);
  // Tells a parent's end apart from any other stop signal in the log.
  if (*parent && !parent_is(**parent)) log_line(parent_text() + " has ended: the service stops.");
  // The drain finishes before the locals are destroyed, and the service then exits 0.
  server.drain();
  return 0;
}

}  // namespace snapveil::service
