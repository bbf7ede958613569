#include "config/content_security_policy.h"

#include <gtest/gtest.h>

namespace snapveil::config {
namespace {

TEST(ContentSecurityPolicy, NineDirectivesInOrderWithoutAnyContentDeliveryNetwork) {
  EXPECT_EQ(std::string(kContentSecurityPolicy),
            "default-src 'self'; base-uri 'self'; object-src 'none'; "
            "script-src 'self' 'wasm-unsafe-eval' blob:; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: blob: data:; font-src 'self' data:; "
            "connect-src 'self' ipc: https://*.supabase.co; worker-src 'self' blob:");
  // The OCR engine is packaged; evaluating text as script stays forbidden.
  EXPECT_EQ(std::string(kContentSecurityPolicy).find("jsdelivr"), std::string::npos);
  EXPECT_EQ(std::string(kContentSecurityPolicy).find("'unsafe-eval'"), std::string::npos);
}

TEST(ContentSecurityPolicy, HashesJoinTheirDirectiveAndAMissingDirectiveIsAdded) {
  const std::vector<CspHash> hashes{{CspHashKind::script, "'sha256-a'"},
                                    {CspHashKind::style, "'sha256-b'"},
                                    {CspHashKind::script, "'sha256-c'"}};
  EXPECT_EQ(policy_with_hashes("default-src 'self'; script-src 'self';style-src x", hashes),
            "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-c'; style-src x 'sha256-b'");
  EXPECT_EQ(policy_with_hashes("default-src 'self'", std::vector<CspHash>{{CspHashKind::style, "'sha256-b'"}}),
            "default-src 'self'; style-src 'sha256-b'");
  EXPECT_EQ(policy_with_hashes(kContentSecurityPolicy, {}), kContentSecurityPolicy);
}

}  // namespace
}  // namespace snapveil::config
