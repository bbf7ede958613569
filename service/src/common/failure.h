#pragma once
// The error value of the service: an HTTP status and a plain message. Internal failures
// (status 500) carry their detail for the log only; the client sees a fixed sentence. A
// database that is out of reach or too slow is 503: its message is for the client, its
// detail for the log.

#include <cstdint>
#include <expected>
#include <string>

namespace snapveil::service {

struct Failure {
  unsigned status = 500;
  std::string message;
  std::string code;                      // machine-readable reason where a protocol has one (e.g. invalid_credentials)
  std::string detail;                    // what the log says of a 503
  std::int64_t retry_after_seconds = 0;  // when the client may try again, where a refusal knows

  bool internal() const { return status >= 500; }
  /** What the log says: the detail of a 503, the message of anything else. */
  const std::string& log_text() const { return detail.empty() ? message : detail; }
};

inline Failure refusal(unsigned status, std::string message, std::string code = {}) {
  return Failure{status, std::move(message), std::move(code), {}, 0};
}
inline Failure internal_failure(std::string detail) { return Failure{500, std::move(detail), {}, {}, 0}; }
inline Failure unavailable(std::string message, std::string detail) {
  return Failure{503, std::move(message), "service_unavailable", std::move(detail), 0};
}

template <typename T>
using Result = std::expected<T, Failure>;
using Done = std::expected<void, Failure>;

}  // namespace snapveil::service
