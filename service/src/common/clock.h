#pragma once
// Time as the service sees it: injectable so tests never wait on the wall clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace snapveil::service {

/** Microseconds since the Unix epoch. */
using Clock = std::function<std::int64_t()>;

Clock system_clock();

/** ISO 8601 UTC text with microseconds, e.g. 2026-01-02T03:04:05.000006Z; sorts by time. */
std::string iso_time(std::int64_t epoch_micros);

inline std::int64_t seconds_of(std::int64_t epoch_micros) { return epoch_micros / 1'000'000; }

}  // namespace snapveil::service
