#pragma once
// The service's log: one line per event on standard error. Callers pass only what may be
// kept: never a password, token, header value or request body.

#include <string_view>

namespace snapveil::service {

void log_line(std::string_view line);

}  // namespace snapveil::service
