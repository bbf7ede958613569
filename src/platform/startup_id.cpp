/*
 * Reads the X time from the last "_TIME" of a startup-notification id, and makes an id that
 * carries only a given time.
 */
#include "platform/startup_id.h"

#include <charconv>

namespace snapveil::platform {

uint32_t startup_id_time(std::string_view startup_id) {
  size_t at = startup_id.rfind("_TIME");
  if (at == std::string_view::npos) return 0;
  std::string_view digits = startup_id.substr(at + 5);
  uint32_t time = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  // Anything after the digits makes the result 0, as does an empty or out-of-range number. For
  // example, "_TIME12ab" gives 0 because the parse stops before "ab".
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return 0;
  return time;
}

std::string startup_id_for_time(uint32_t x_time) { return "_TIME" + std::to_string(x_time); }

}  // namespace snapveil::platform
