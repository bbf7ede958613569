/*
 * Pins the exact Content-Security-Policy text that content_security_policy builds from an
 * account-service origin, and how policy_with_hashes adds hash sources to a policy. An empty
 * origin adds nothing to connect-src, while a non-empty one is appended there as given.
 */
#include "config/content_security_policy.h"

#include <gtest/gtest.h>

namespace snapveil::config {
namespace {

TEST(ContentSecurityPolicy, NineDirectivesInOrderWithoutAnyContentDeliveryNetwork) {
  // Directives are joined by "; " with no trailing separator, so the text must match exactly,
  // directive order included.
  const std::string policy = content_security_policy("");
  EXPECT_EQ(policy,
            "default-src 'self'; base-uri 'self'; object-src 'none'; "
            "script-src 'self' 'wasm-unsafe-eval' blob:; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: blob: data:; font-src 'self' data:; "
            "connect-src 'self' ipc:; worker-src 'self' blob:");
  // The OCR engine is packaged; evaluating text as script stays forbidden.
  EXPECT_EQ(policy.find("jsdelivr"), std::string::npos);
  EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos);
}

TEST(ContentSecurityPolicy, ConnectionsReachOnlyTheConfiguredAccountService) {
  EXPECT_EQ(content_security_policy("http://127.0.0.1:47615"),
            "default-src 'self'; base-uri 'self'; object-src 'none'; "
            "script-src 'self' 'wasm-unsafe-eval' blob:; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: blob: data:; font-src 'self' data:; "
            "connect-src 'self' ipc: http://127.0.0.1:47615; worker-src 'self' blob:");
  // An empty origin brings in no hosted account service, and a given origin brings in no wildcard
  // source.
  EXPECT_EQ(content_security_policy("").find("supabase"), std::string::npos);
  EXPECT_EQ(content_security_policy("https://accounts.example.com").find("*"), std::string::npos);
}

TEST(ContentSecurityPolicy, HashesJoinTheirDirectiveAndAMissingDirectiveIsAdded) {
  const std::vector<CspHash> hashes{
      {CspHashKind::script, "'sha256-a'"}, {CspHashKind::style, "'sha256-b'"}, {CspHashKind::script, "'sha256-c'"}};
  // Each hash goes to its own directive in the order given, after a single space. The missing
  // space after the second semicolon comes out as "; ".
  EXPECT_EQ(policy_with_hashes("default-src 'self'; script-src 'self';style-src x", hashes),
            "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-c'; style-src x 'sha256-b'");
  // With no style-src present, one is appended at the end holding only the hash.
  EXPECT_EQ(policy_with_hashes("default-src 'self'", std::vector<CspHash>{{CspHashKind::style, "'sha256-b'"}}),
            "default-src 'self'; style-src 'sha256-b'");
  // With no hashes, the policy comes back unchanged.
  EXPECT_EQ(policy_with_hashes(content_security_policy(""), {}), content_security_policy(""));
}

}  // namespace
}  // namespace snapveil::config
