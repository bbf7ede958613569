/*
 * Prints an anon key made with this node's signing secret and the current clock reading in
 * seconds. A bad --data-dir exits 2, and a missing or short secret exits 1.
 */
#include <iostream>

#include "auth/access_tokens.h"
#include "cli/commands.h"
#include "cli/data_folder.h"

namespace snapveil::service {

int run_anon_key(const CommandLine& line) {
  // Passing true lets a node with no folder of its own run this, as long as the secret comes from
  // the environment or --signing-secret-file.
  auto folder = data_folder_of(line, true);
  if (!folder) {
    std::cerr << folder.error() << "\n";
    return 2;
  }
  auto secret = load_signing_secret(*folder, line);
  if (!secret) {
    std::cerr << secret.error() << "\n";
    return 1;
  }
  std::cout << make_anon_key(secret->text, seconds_of(system_clock()())) << "\n" << std::flush;
  return 0;
}

}  // namespace snapveil::service
