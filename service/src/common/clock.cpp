#include "common/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace snapveil::service {

Clock system_clock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

std::string iso_time(std::int64_t epoch_micros) {
  // Rounded down, so that a time before 1970 keeps its fraction of a second in 0..999999.
  std::int64_t seconds = epoch_micros / 1'000'000;
  std::int64_t micros = epoch_micros % 1'000'000;
  if (micros < 0) {
    micros += 1'000'000;
    seconds -= 1;
  }
  const std::time_t whole = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&whole, &parts);
  // Room for every value of the fields, years of many digits included.
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(micros));
  return text;
}

}  // namespace snapveil::service
