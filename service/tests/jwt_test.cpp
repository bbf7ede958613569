/*
 * Signs claims with the test secret and verifies them against a fixed clock, checking that
 * verification refuses every malformed, expired, re-signed or re-headed token. It also checks that
 * the service context accepts user tokens only with the "authenticated" audience and accepts anon
 * keys only as API keys signed with its own secret.
 */
#include <gtest/gtest.h>

#include "auth/access_tokens.h"
#include "auth/base64url.h"
#include "auth/jwt.h"
#include "store/sqlite/sqlite_database.h"
#include "test_backends.h"

namespace snapveil::service::testing {
namespace {

// The fixed time in seconds; a token whose exp equals it already counts as expired.
constexpr std::int64_t kNow = 1'800'000'000;

// Swaps the header for the given JSON while keeping the payload: for "h.p.s", substr yields ".p",
// giving encode(header_json) + ".p." + signature. An empty signature leaves a trailing dot.
std::string with_header(const std::string& token, const std::string& header_json, const std::string& signature) {
  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  return base64url_encode(header_json) + token.substr(first, second - first) + "." + signature;
}

TEST(Jwt, SignedTokenVerifiesWithItsClaims) {
  const auto token = sign_jwt({{"sub", "a"}, {"exp", kNow + 60}}, kTestSecret);
  auto claims = verify_jwt(token, kTestSecret, kNow);
  ASSERT_TRUE(claims.has_value()) << claims.error();
  EXPECT_EQ((*claims)["sub"], "a");
}

TEST(Jwt, RefusesEveryTokenThatIsNotOursOrNoLongerValid) {
  const auto good = sign_jwt({{"sub", "a"}, {"exp", kNow + 60}}, kTestSecret);
  const auto signature = good.substr(good.rfind('.') + 1);
  auto tampered = good;
  // Flips the third payload character between 'A' and 'B', so the payload always changes yet stays
  // valid base64url.
  tampered[good.find('.') + 3] = tampered[good.find('.') + 3] == 'A' ? 'B' : 'A';
  const struct {
    const char* name;
    std::string token;
  } cases[] = {
      {"expired", sign_jwt({{"sub", "a"}, {"exp", kNow}}, kTestSecret)},
      {"no expiry", sign_jwt({{"sub", "a"}}, kTestSecret)},
      {"other secret", sign_jwt({{"sub", "a"}, {"exp", kNow + 60}}, "another-secret-another-secret-another")},
      {"alg none, no signature", with_header(good, R"({"alg":"none","typ":"JWT"})", "")},
      {"alg none, kept signature", with_header(good, R"({"alg":"none","typ":"JWT"})", signature)},
      {"alg HS512", with_header(good, R"({"alg":"HS512","typ":"JWT"})", signature)},
      {"payload changed", tampered},
      {"two parts", good.substr(0, good.rfind('.'))},
      {"four parts", good + ".x"},
      {"not base64", "!!!.???.###"},
      {"empty", ""},
      {"huge", std::string(10000, 'a') + ".b.c"},
  };
  // Each case must be refused; its name is printed if one verifies.
  for (const auto& c : cases) EXPECT_FALSE(verify_jwt(c.token, kTestSecret, kNow).has_value()) << c.name;
}

TEST(AccessTokens, UserTokensNeedTheUserAudienceAndAreNotApiKeys) {
  TempFolder folder;
  auto database = open_sqlite_database(folder.path() / "unused.sqlite3", true);
  ASSERT_TRUE(database.has_value());
  ServiceSettings settings;
  settings.signing_secret = kTestSecret;
  // The clock returns kNow times a million, so the context sees the same instant as kNow.
  ServiceContext context{**database, settings, [] { return kNow * 1'000'000; }};
  const auto user_token = sign_jwt(
      {{"sub", "u"}, {"session_id", "s"}, {"aud", "authenticated"}, {"role", "authenticated"}, {"exp", kNow + 60}},
      kTestSecret);
  ASSERT_TRUE(read_access_token(context, user_token).has_value());
  const auto wrong_audience = sign_jwt(
      {{"sub", "u"}, {"session_id", "s"}, {"aud", "somebody-else"}, {"role", "authenticated"}, {"exp", kNow + 60}},
      kTestSecret);
  EXPECT_EQ(read_access_token(context, wrong_audience).error().status, 401u);
  const auto anon = make_anon_key(kTestSecret, kNow);
  // An anon key verifies under the secret but is not a user token.
  EXPECT_EQ(read_access_token(context, anon).error().status, 401u);
  EXPECT_TRUE(check_api_key(context, anon).has_value());
  // An anon key signed with any other secret is refused as an API key.
  EXPECT_EQ(check_api_key(context, make_anon_key("not-our-secret-not-our-secret-not-ours", kNow)).error().status, 401u);
  EXPECT_EQ(check_api_key(context, "").error().status, 401u);
}

}  // namespace
}  // namespace snapveil::service::testing
