#pragma once
// The log line of one answered request, one line each, for following an incident across nodes:
// fields as name=value separated by blanks, in this order: time (when it was answered, ISO 8601
// UTC), node, client (the address its turns and sign-in brakes count: the one a trusted proxy
// names, an IPv6 client by its /64 network), method, path (never the query, which may carry a
// password or token), status, ms (from the arrival of its head to its answer) and id (its
// correlation id, which the other log lines of the request carry too). No value holds a blank.

#include <chrono>
#include <string>
#include <string_view>

namespace snapveil::service {

struct AnsweredRequest {
  std::string_view node;
  std::string_view client;
  std::string_view method;
  /** The request target as it came; only its path is written. */
  std::string_view target;
  unsigned status = 0;
  std::chrono::steady_clock::duration took{};
  std::string_view correlation_id;
};

/** The line, with the time of the answer in microseconds since the Unix epoch. */
std::string request_log_line(std::int64_t answered_at, const AnsweredRequest& request);

}  // namespace snapveil::service
