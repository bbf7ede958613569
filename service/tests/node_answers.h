#pragma once
// Requests to a node process, each on a connection of its own, sent at once or in the
// background, and their answers: the status (0 when the connection failed or was closed
// unanswered), the JSON body and when to come back (Retry-After).

#include <chrono>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "http_client.h"

namespace snapveil::service::testing {

/** A guard against a hang, not a measure: every answer waited for comes long before it. */
inline constexpr std::chrono::seconds kAnswerGuard{60};

struct Answer {
  unsigned status = 0;  // 0: the connection failed
  nlohmann::json body;
  std::string retry_after;  // empty when the answer has none
};

/** The answer to the request, sent from the loopback address when one is given. */
inline Answer answer_of(std::uint16_t port, HttpRequest request, const std::string& from = "") {
  try {
    auto response = Client(port, from).send(std::move(request));
    return {response.result_int(), nlohmann::json::parse(response.body(), nullptr, false),
            std::string(response[http::field::retry_after])};
  } catch (const std::exception&) {
    return {};
  }
}

/** Sends the request on a connection of its own, in the background, from the loopback address when one is given. */
inline std::future<Answer> send_later(std::uint16_t port, HttpRequest request, const std::string& from = "") {
  return std::async(std::launch::async, [port, request = std::move(request), from]() mutable {
    return answer_of(port, std::move(request), from);
  });
}

/** The answer, once it came; status 0 when the guard ran out first. */
inline Answer when_ready(std::future<Answer>& answer) {
  if (answer.wait_for(kAnswerGuard) != std::future_status::ready) return {};
  return answer.get();
}

inline bool pending(std::future<Answer>& answer) {
  return answer.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

}  // namespace snapveil::service::testing
