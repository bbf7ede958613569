#pragma once
// The command line: a subcommand followed by --name value options; some may repeat.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace snapveil::service {

struct CommandLine {
  std::string command;
  std::map<std::string, std::vector<std::string>> options;

  std::optional<std::string> value(const std::string& name) const;
  std::vector<std::string> values(const std::string& name) const;
};

/** Refuses options the command does not know, options without a value and repeats of single options. */
std::expected<CommandLine, std::string> parse_command_line(int argc, char** argv);

/** The number given with --NAME, checked against its bounds; an empty error when the option is absent. */
std::expected<unsigned long, std::string> number_option(const CommandLine& line, const std::string& name,
                                                        unsigned long max, unsigned long min);

/** The usage text printed for a wrong command line. */
const char* usage_text();

}  // namespace snapveil::service
