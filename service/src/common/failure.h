#pragma once
// The error value of the service: an HTTP status and a plain message. Internal failures
// (status 500) carry their detail for the log only; the client sees a fixed sentence.

#include <expected>
#include <string>

namespace snapveil::service {

struct Failure {
  unsigned status = 500;
  std::string message;
  std::string code;  // machine-readable reason where a protocol has one (e.g. invalid_credentials)

  bool internal() const { return status >= 500; }
};

inline Failure refusal(unsigned status, std::string message, std::string code = {}) {
  return Failure{status, std::move(message), std::move(code)};
}
inline Failure internal_failure(std::string detail) { return Failure{500, std::move(detail), {}}; }

template <typename T>
using Result = std::expected<T, Failure>;
using Done = std::expected<void, Failure>;

}  // namespace snapveil::service
