#pragma once
// The subcommands; each gives the process exit code.

#include "cli/command_line.h"

namespace snapveil::service {

int run_init(const CommandLine& line);
int run_serve(const CommandLine& line);
int run_anon_key(const CommandLine& line);
int run_create_account(const CommandLine& line);
int run_set_status(const CommandLine& line);

}  // namespace snapveil::service
