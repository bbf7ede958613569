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
  const std::time_t seconds = static_cast<std::time_t>(epoch_micros / 1'000'000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<long long>(epoch_micros % 1'000'000));
  return text;
}

}  // namespace snapveil::service
