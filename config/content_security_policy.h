#pragma once
// The content-security policy sent with every HTML page of the packaged assets.

#include <span>
#include <string>
#include <string_view>

#include "config/asset_table.h"

namespace snapveil::config {

/**
 * Nine directives, in order. The OCR engine is packaged with the page, so no content
 * delivery network is admitted; commands travel over the web view's message channel and
 * raw bytes over the page's own origin, so the shell needs no origin of its own either.
 * Connections go to the page's own origin and to the account service the page was built
 * for (`account_service_origin`, "http(s)://host[:port]"), and nowhere else.
 */
std::string content_security_policy(std::string_view account_service_origin);

/** The policy with each script hash appended to script-src and each style hash to style-src. */
std::string policy_with_hashes(std::string_view policy, std::span<const CspHash> hashes);

}  // namespace snapveil::config
