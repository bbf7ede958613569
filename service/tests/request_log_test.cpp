// The log line of each answered request: its fields, a client's text that cannot break the
// line, and, from the program, one line per answer that names the client as the brakes count
// it and carries no password, token, key or secret.

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "http/request_log.h"
#include "node_answers.h"
#include "served_program.h"

namespace snapveil::service::testing {
namespace {

using namespace std::chrono_literals;

std::string host_name() {
  // Passing one byte less than the zeroed buffer keeps the name terminated even if it is cut
  // short.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

TEST(RequestLogLine, NamesEveryFieldInOrder) {
  const AnsweredRequest answered{"accounts-1:54321",
                                 "203.0.113.7",
                                 "POST",
                                 "/auth/v1/token?grant_type=password",
                                 200,
                                 312'400us,
                                 "0b5c7c1e-52d4-4a8e-9a57-1b7e0c3f4d21"};
  // The six digits after the point are the last six of the microsecond count. ms is 312400 µs cut
  // to whole milliseconds, 312, and the path loses its query.
  EXPECT_EQ(request_log_line(1'800'000'000'123'456, answered),
            "time=2027-01-15T08:00:00.123456Z node=accounts-1:54321 client=203.0.113.7 method=POST "
            "path=/auth/v1/token status=200 ms=312 id=0b5c7c1e-52d4-4a8e-9a57-1b7e0c3f4d21");
}

TEST(RequestLogLine, APathIsWrittenWithoutItsQueryAndCannotBreakTheLine) {
  // Query and fragment are dropped. Space, quote, '=', '%' and newline are percent-encoded. An
  // empty path is written as "-", and 400 a's are cut to 255 after the slash.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/rest/v1/account_profiles?select=*&id=eq.1", "path=/rest/v1/account_profiles "},
      {"/functions/v1/x#fragment", "path=/functions/v1/x "},
      {"/a b\"c=d%e\n", "path=/a%20b%22c%3Dd%25e%0A "},
      {"", "path=- "},
      {"/" + std::string(400, 'a'), "path=/" + std::string(255, 'a') + " "},
  };
  for (const auto& [target, written] : cases) {
    const AnsweredRequest answered{"n:1", "2001:db8::/64", "GET", target, 404, 0ms, "id"};
    const std::string line = request_log_line(0, answered);
    // The leading space in the search, with the trailing space in each expected field, pins the
    // field's start and end.
    EXPECT_NE(line.find(" " + written), std::string::npos) << target << " -> " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

TEST(RequestLog, EachAnswerIsOneLineNamingItsClientWithoutASecret) {
  ServedProgram served(Backend::sqlite, {});
  ASSERT_NE(served.port, 0);
  const std::string password = served.add_account("logged");
  served.kill();
  // The node's standard error comes with its standard output.
  ChildProcess node(Node::with_serve({"--data-dir", served.dir().string(), "--trusted-proxy", "127.0.0.1"}), true);
  const std::uint16_t port = listening_port(node);
  ASSERT_NE(port, 0);

  auto sign_in =
      served.api_request("/auth/v1/token?grant_type=password", {{"email", "logged"}, {"password", password}});
  sign_in.set("x-forwarded-for", "198.51.100.7");
  // Sent from the trusted proxy's address, so the log names the client from x-forwarded-for.
  const Answer signed_in = answer_of(port, sign_in, "127.0.0.1");
  ASSERT_EQ(signed_in.status, 200u);
  const std::string access_token = signed_in.body.value("access_token", "");
  const std::string refresh_token = signed_in.body.value("refresh_token", "");
  HttpRequest user(http::verb::get, "/auth/v1/user", 11);
  user.set("apikey", served.anon_key);
  user.set(http::field::authorization, "Bearer " + access_token);
  // From an untrusted loopback address, the client logged is the connection's own address.
  EXPECT_EQ(answer_of(port, user, "127.0.41.2").status, 200u);
  // A client that puts a secret in the query string.
  const auto refreshed = answer_of(port,
                                   served.api_request("/auth/v1/token?grant_type=refresh_token&password=" + password,
                                                      {{"refresh_token", refresh_token}}),
                                   "127.0.41.3");
  EXPECT_EQ(refreshed.status, 200u);
  // "not a token" as the bearer must be refused with 401 and still logged.
  EXPECT_EQ(answer_of(port, served.api_request("/functions/v1/client-config", nlohmann::json::object(), "not a token"),
                      "127.0.41.4")
                .status,
            401u);
  node.signal(SIGTERM);
  // After SIGTERM, the rest of the output holds every log line up to the drain.
  const std::string output = node.rest();
  ASSERT_EQ(node.wait(), 0) << output;

  const std::regex field_line(
      R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z node=(\S+) client=(\S+) method=(\S+) path=(\S+) )"
      R"(status=(\d{3}) ms=\d+ id=[0-9a-f-]{36})");
  std::vector<std::vector<std::string>> logged;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // Startup and shutdown lines are skipped. Any line starting with "time=" must match every
    // field.
    if (!line.starts_with("time=")) continue;
    ASSERT_TRUE(std::regex_match(line, match, field_line)) << line;
    EXPECT_EQ(match[1].str(), host_name() + ":" + std::to_string(port));
    logged.push_back({match[2], match[3], match[4], match[5]});
  }
  const std::vector<std::vector<std::string>> expected = {
      {"198.51.100.7", "POST", "/auth/v1/token", "200"},
      {"127.0.41.2", "GET", "/auth/v1/user", "200"},
      {"127.0.41.3", "POST", "/auth/v1/token", "200"},
      {"127.0.41.4", "POST", "/functions/v1/client-config", "401"},
  };
  // Exactly four lines, one per answer, in the order sent.
  EXPECT_EQ(logged, expected) << output;

  std::ifstream secret_file(served.dir() / "signing-secret");
  std::string signing_secret;
  // Only the first line is the secret, without its newline.
  std::getline(secret_file, signing_secret);
  const std::string new_refresh_token = refreshed.body.value("refresh_token", "");
  for (const std::string& secret :
       {password, access_token, refresh_token, new_refresh_token, served.anon_key, signing_secret}) {
    // A value that was never obtained, or is too short, would make the search below meaningless,
    // so each must hold at least 8 characters.
    ASSERT_GE(secret.size(), 8u);
    EXPECT_EQ(output.find(secret), std::string::npos) << "a secret in the log:\n" << output;
  }
}

}  // namespace
}  // namespace snapveil::service::testing
