/*
 * Writes each line to standard error under a function-local mutex, so lines from concurrent
 * callers do not interleave.
 */
#include "http/service_log.h"

#include <cstdio>
#include <mutex>

namespace snapveil::service {

void log_line(std::string_view line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace snapveil::service
