// snapveil-account-service: the account service the Snapveil page signs in with.

#include <sodium.h>
#include <sys/stat.h>

#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"

int main(int argc, char** argv) {
  using namespace snapveil::service;
  // Everything the service writes (database, secrets, write-ahead log) is its owner's alone.
  umask(077);
  if (sodium_init() < 0) {
    std::cerr << "Could not initialise libsodium.\n";
    return 1;
  }
  auto line = parse_command_line(argc, argv);
  if (!line) {
    std::cerr << line.error() << "\n" << usage_text();
    return 2;
  }
  if (line->command == "init") return run_init(*line);
  if (line->command == "serve") return run_serve(*line);
  if (line->command == "anon-key") return run_anon_key(*line);
  if (line->command == "create-account") return run_create_account(*line);
  return run_set_status(*line);
}
