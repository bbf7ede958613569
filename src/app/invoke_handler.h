#pragma once
// The command dispatcher: the program's own commands by exact name.

#include <string>
#include <vector>

#include "app/command_protocol.h"

namespace snapveil::app {

/** Runs a command of the table and answers it once: true. Any other name: false, no answer. */
bool invoke_handler(CommandInvocation call);

/** The names of the command table. */
std::vector<std::string> command_names();

/** What the shell answers for a name the dispatcher did not handle. */
std::string command_not_found_message(std::string_view command);

}  // namespace snapveil::app
