#include "http/request_log.h"

#include <cstdio>

#include "common/clock.h"

namespace snapveil::service {
namespace {

/** A client's text as one value: at most 256 of its bytes, each byte that is no letter, digit
 *  or one of -._~/:@!$&'()*+,; written as %XX, so that a value holds no blank, quote or '='. */
std::string value_of(std::string_view text) {
  constexpr std::size_t kLongest = 256;
  constexpr std::string_view kKept = "-._~/:@!$&'()*+,;";
  std::string value;
  for (const char c : text.substr(0, kLongest)) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      kKept.find(c) != std::string_view::npos;
    if (kept) {
      value += c;
      continue;
    }
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
    value += escaped;
  }
  return value.empty() ? "-" : value;
}

}  // namespace

std::string request_log_line(std::int64_t answered_at, const AnsweredRequest& request) {
  const std::string_view path = request.target.substr(0, request.target.find_first_of("?#"));
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(request.took).count();
  return "time=" + iso_time(answered_at) + " node=" + value_of(request.node) + " client=" + value_of(request.client) +
         " method=" + value_of(request.method) + " path=" + value_of(path) +
         " status=" + std::to_string(request.status) + " ms=" + std::to_string(millis) +
         " id=" + value_of(request.correlation_id);
}

}  // namespace snapveil::service
