// The real server over loopback, driven with Beast's client: the client library's main
// requests, limits, malformed bodies and CORS.

#include "http/http_server.h"
#include "auth/access_tokens.h"
#include "auth/jwt.h"
#include "http_client.h"
#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

class HttpServerTest : public ServiceTest {
 protected:
  // Body and header limits of 4096 bytes are what the 5000-byte body and the 6000-byte header in
  // later tests exceed. The API key is signed with the test secret at the fixture clock's current
  // time.
  void SetUp() override {
    ServiceTest::SetUp();
    ServerOptions options = patient_options();
    options.threads = 2;
    options.body_limit = 4096;
    options.header_limit = 4096;
    server.emplace(*context, RouterOptions{CorsPolicy({"http://127.0.0.1:5173"}), {}}, options);
    auto bound = server->start();
    ASSERT_TRUE(bound.has_value());
    port = *bound;
    api_key = make_anon_key(kTestSecret, context->now_seconds());
  }
  // Destroys the server at the end of each test, so it stops serving before the next test builds
  // its own.
  void TearDown() override { server.reset(); }

  /** A free port, and waits as long as they may be, which a loaded machine does not reach. */
  static ServerOptions patient_options() {
    ServerOptions options;
    options.port = 0;
    options.database_wait = std::chrono::seconds(60);
    return options;
  }

  // Every request carries the API key. Without a bearer, the key itself is sent as the bearer,
  // which is how anonymous calls such as sign-in are made.
  HttpRequest request(http::verb verb, const std::string& target, const std::string& body = "",
                      const std::string& bearer = "") {
    HttpRequest r(verb, target, 11);
    r.set("apikey", api_key);
    r.set(http::field::authorization, bearer.empty() ? "Bearer " + api_key : "Bearer " + bearer);
    r.set(http::field::content_type, "application/json");
    r.body() = body;
    return r;
  }

  // Throws if the body is not JSON, which fails the calling test.
  static nlohmann::json json_of(const HttpResponse& response) { return nlohmann::json::parse(response.body()); }

  std::optional<HttpServer> server;
  std::uint16_t port = 0;
  std::string api_key;
};

// Every request runs on one `Client`, so the server must keep the connection open across all of
// them.
TEST_P(HttpServerTest, ClientLibraryRequestsOnOneKeptConnection) {
  Member member = add_account("alice", "user", false);
  Client client(port);
  auto signed_in = client.send(request(http::verb::post, "/auth/v1/token?grant_type=password",
                                       nlohmann::json{{"email", "alice"}, {"password", member.password}}.dump()));
  ASSERT_EQ(signed_in.result_int(), 200u) << signed_in.body();
  const std::string token = json_of(signed_in)["access_token"];

  auto user = client.send(request(http::verb::get, "/auth/v1/user", "", token));
  EXPECT_EQ(user.result_int(), 200u);
  EXPECT_EQ(json_of(user)["email"], "alice@snapveil.invalid");

  const std::string profile_target =
      "/rest/v1/account_profiles?select=id%2Cemail%2Cusername%2Crole%2Caccount_status%2Cmust_change_password%2C"
      "terms_accepted_version%2Ccreated_at&id=eq.";
  auto single = request(http::verb::get, profile_target + member.account.id, "", token);
  single.set(http::field::accept, "application/vnd.pgrst.object+json");
  auto profile = client.send(single);
  ASSERT_EQ(profile.result_int(), 200u) << profile.body();
  const auto row = json_of(profile);
  EXPECT_EQ(row["username"], "alice");
  EXPECT_EQ(row["account_status"], "active");
  EXPECT_EQ(row["must_change_password"], true);
  EXPECT_EQ(row["terms_accepted_version"], 0);
  EXPECT_EQ(row.size(), 8u);

  auto someone_else = request(http::verb::get, profile_target + "00000000-0000-4000-8000-000000000000", "", token);
  someone_else.set(http::field::accept, "application/vnd.pgrst.object+json");
  auto not_single = client.send(someone_else);
  EXPECT_EQ(not_single.result_int(), 406u);
  EXPECT_EQ(json_of(not_single)["code"], "PGRST116");
  // Selecting `password_hash` from the profiles view is refused with 400 rather than returned.
  EXPECT_EQ(
      client.send(request(http::verb::get, "/rest/v1/account_profiles?select=password_hash", "", token)).result_int(),
      400u);

  auto config = client.send(request(http::verb::post, "/functions/v1/client-config", "{}", token));
  EXPECT_EQ(config.result_int(), 200u);
  EXPECT_EQ(config[http::field::content_type], "application/json; charset=utf-8");
  EXPECT_EQ(json_of(config)["policy"]["maxFileSizeMb"], 20);
  auto unknown = client.send(request(http::verb::post, "/functions/v1/unknown", "{}", token));
  EXPECT_EQ(unknown.result_int(), 404u);
  EXPECT_TRUE(json_of(unknown)["error"].is_string());

  auto wrong = client.send(
      request(http::verb::post, "/auth/v1/token?grant_type=password", R"({"email":"alice","password":"wrong"})"));
  EXPECT_EQ(wrong.result_int(), 400u);
  EXPECT_EQ(json_of(wrong)["error_code"], "invalid_credentials");
  EXPECT_EQ(json_of(wrong)["msg"], "Invalid login credentials");

  // A global logout returns 204, after which the same token is refused with 401.
  EXPECT_EQ(client.send(request(http::verb::post, "/auth/v1/logout?scope=global", "", token)).result_int(), 204u);
  EXPECT_EQ(client.send(request(http::verb::get, "/auth/v1/user", "", token)).result_int(), 401u);
}

// Each malformed request gets a JSON refusal with the expected status. The last request shows a
// valid call still succeeds afterwards.
TEST_P(HttpServerTest, BadRequestsGetPlainRefusalsAndTheServerKeepsServing) {
  Member member = add_account("bob");
  const struct {
    const char* name;
    HttpRequest request;
    unsigned status;
  } cases[] = {
      {"body over the limit",
       request(http::verb::post, "/functions/v1/client-config", std::string(5000, ' '), member.access_token), 413},
      {"malformed JSON", request(http::verb::post, "/functions/v1/client-config", "{\"a\":", member.access_token), 400},
      {"deep nesting",
       request(http::verb::post, "/functions/v1/client-config", std::string(200, '[') + std::string(200, ']'),
               member.access_token),
       400},
      {"JSON that is not an object", request(http::verb::post, "/auth/v1/token?grant_type=password", "[1]"), 400},
      {"unknown grant", request(http::verb::post, "/auth/v1/token?grant_type=magic", "{}"), 400},
      {"wrong method", request(http::verb::delete_, "/auth/v1/user", "", member.access_token), 405},
      {"unknown path", request(http::verb::get, "/etc/passwd"), 404},
      {"query text that is not UTF-8",
       request(http::verb::get, "/rest/v1/account_profiles?%FF%FE=1", "", member.access_token), 400},
      {"forged token",
       request(http::verb::get, "/auth/v1/user", "",
               sign_jwt({{"sub", member.account.id}, {"exp", 4'000'000'000}}, "forged-secret-forged-secret-forged")),
       401},
  };
  for (const auto& c : cases) {
    // A fresh connection per case, so one refusal cannot affect the next case's connection.
    Client client(port);
    auto response = client.send(c.request);
    EXPECT_EQ(response.result_int(), c.status) << c.name << ": " << response.body();
    EXPECT_TRUE(nlohmann::json::accept(response.body())) << c.name;
  }
  auto oversized_header = request(http::verb::get, "/auth/v1/user", "", member.access_token);
  oversized_header.set("x-client-info", std::string(6000, 'h'));
  EXPECT_EQ(Client(port).send(oversized_header).result_int(), 413u);
  auto no_key = request(http::verb::get, "/auth/v1/user", "", member.access_token);
  no_key.erase("apikey");
  // The bearer token is valid, yet the missing `apikey` header alone gives 401.
  EXPECT_EQ(Client(port).send(no_key).result_int(), 401u);
  EXPECT_EQ(Client(port).send(request(http::verb::get, "/auth/v1/user", "", member.access_token)).result_int(), 200u);
}

// A preflight from a listed origin gets 204, the origin echoed back, the needed headers allowed
// and no credentials header. Any other origin gets 403 and no allow-origin header.
TEST_P(HttpServerTest, CorsAllowsThePageOriginsAndNoOther) {
  const auto preflight = [&](const std::string& origin) {
    HttpRequest r(http::verb::options, "/auth/v1/token?grant_type=password", 11);
    r.set(http::field::origin, origin);
    r.set(http::field::access_control_request_method, "POST");
    r.set(http::field::access_control_request_headers, "authorization,apikey,content-type,x-client-info");
    return Client(port).send(r);
  };
  for (const char* allowed : {"snapveil://localhost", "http://127.0.0.1:5173"}) {
    auto response = preflight(allowed);
    EXPECT_EQ(response.result_int(), 204u) << allowed;
    EXPECT_EQ(response[http::field::access_control_allow_origin], allowed);
    const std::string headers(response[http::field::access_control_allow_headers]);
    // The allowed list also includes a header the preflight did not ask for.
    for (const char* name : {"authorization", "apikey", "x-client-info", "content-type", "x-supabase-api-version"}) {
      EXPECT_NE(headers.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(response.count(http::field::access_control_allow_credentials), 0u);
  }
  auto refused = preflight("https://evil.example");
  EXPECT_EQ(refused.result_int(), 403u);
  EXPECT_EQ(refused.count(http::field::access_control_allow_origin), 0u);

  auto cross = request(http::verb::post, "/auth/v1/token?grant_type=password", R"({"email":"a","password":"b"})");
  cross.set(http::field::origin, "https://evil.example");
  // A real request from an unlisted origin is refused with 403 before reaching sign-in.
  EXPECT_EQ(Client(port).send(cross).result_int(), 403u);
  cross.set(http::field::origin, "snapveil://localhost");
  auto allowed = Client(port).send(cross);
  // 400 from bad credentials shows the allowed origin's request reached the sign-in handler, with
  // the origin echoed back.
  EXPECT_EQ(allowed.result_int(), 400u);
  EXPECT_EQ(allowed[http::field::access_control_allow_origin], "snapveil://localhost");
}

// No proxies are trusted here, so `x-forwarded-for` is ignored. Four wrong passwords with a
// different forwarded address each still count against one peer, and the fourth is braked with
// 429.
TEST_P(HttpServerTest, ForwardedForFromAnUntrustedPeerCannotDodgeTheBrakes) {
  Client client(port);
  unsigned last = 0;
  for (int i = 0; i < 4; ++i) {
    auto attempt = request(http::verb::post, "/auth/v1/token?grant_type=password",
                           nlohmann::json{{"email", "name"}, {"password", "wrong"}}.dump());
    attempt.set("x-forwarded-for", "203.0.113." + std::to_string(i));
    last = client.send(attempt).result_int();
  }
  EXPECT_EQ(last, 429u);
}

TEST_P(HttpServerTest, ATrustedProxysClientsInOneIPv6NetworkShareTheirBrakes) {
  server.reset();
  auto proxies = TrustedProxies::parse({"127.0.0.1"});
  ASSERT_TRUE(proxies.has_value());
  server.emplace(*context, RouterOptions{CorsPolicy(std::vector<std::string>{}), *proxies}, patient_options());
  port = *server->start();
  Client client(port);
  const auto attempt = [&](const std::string& from) {
    auto r = request(http::verb::post, "/auth/v1/token?grant_type=password",
                     nlohmann::json{{"email", "name"}, {"password", "wrong"}}.dump());
    r.set("x-forwarded-for", "198.51.100.1, " + from);
    return client.send(r).result_int();
  };
  unsigned last = 0;
  // `2001:db8:0:7::1` to `::4` all fall in `2001:db8:0:7::/64`, so the fourth attempt is braked.
  for (int i = 0; i < 4; ++i) last = attempt("2001:db8:0:7::" + std::to_string(i + 1));
  EXPECT_EQ(last, 429u) << "one client rotating through its /64";
  EXPECT_EQ(attempt("2001:db8:0:8::1"), 400u) << "another network is another client";
}

TEST_P(HttpServerTest, APasswordCheckLongerThanTheDatabaseLimitSpendsNoneOfIt) {
  // A hash that takes seconds (as on a busy machine) is work, not a wait: the sign-in's
  // database steps after it still have their time.
  const PasswordCost slow{16, std::size_t{256} << 20};
  // The account is created directly with the slow cost, so only sign-in has to verify the
  // expensive hash.
  auto created = database->transact_value<CreatedAccount>(
      [&](SqlSession& s) { return create_account(s, "slow", "user", *new_temporary_password(slow), clock.clock()()); });
  ASSERT_TRUE(created.has_value());
  server.reset();
  ServerOptions options;
  options.port = 0;
  // A one-second database wait that the hash alone exceeds. Success shows hashing time is not
  // charged against that wait.
  options.database_wait = std::chrono::seconds(1);
  server.emplace(*context, RouterOptions{CorsPolicy(std::vector<std::string>{}), {}}, options);
  port = *server->start();
  const auto signed_in =
      Client(port).send(request(http::verb::post, "/auth/v1/token?grant_type=password",
                                nlohmann::json{{"email", "slow"}, {"password", created->temporary_password}}.dump()));
  EXPECT_EQ(signed_in.result_int(), 200u) << signed_in.body();
}

// This suite runs only on the SQLite backend, with each instance named by `backend_name`.
INSTANTIATE_TEST_SUITE_P(Backends, HttpServerTest, ::testing::Values(Backend::sqlite), backend_name);

}  // namespace
}  // namespace snapveil::service::testing
