/*
 * Builds the page's content-security policy and merges hash sources into it.
 * content_security_policy fills a fixed directive list plus an optional connection origin.
 * policy_with_hashes splits a policy at semicolons and appends each hash to its matching
 * directive, adding the directive when it is absent. It then joins the directives with "; ".
 */
#include "config/content_security_policy.h"

#include <vector>

namespace snapveil::config {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string content_security_policy(std::string_view account_service_origin) {
  std::string connect = "connect-src 'self' ipc:";
  // With an empty origin, connections are admitted only to 'self' and ipc:.
  if (!account_service_origin.empty()) connect += " " + std::string(account_service_origin);
  return "default-src 'self'; "
         "base-uri 'self'; "
         "object-src 'none'; "
         "script-src 'self' 'wasm-unsafe-eval' blob:; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' asset: blob: data:; "
         "font-src 'self' data:; " +
         connect +
         "; "
         "worker-src 'self' blob:";
}

std::string policy_with_hashes(std::string_view policy, std::span<const CspHash> hashes) {
  std::vector<std::string> directives;
  // Using `<=` also visits the text after the last ';'. Empty segments are dropped, so "a;;b;"
  // yields two directives.
  for (size_t start = 0; start <= policy.size();) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = trim(policy.substr(start, end - start));
    if (!directive.empty()) directives.emplace_back(directive);
    start = end + 1;
  }
  for (const auto& hash : hashes) {
    std::string_view name = hash.kind == CspHashKind::script ? "script-src" : "style-src";
    bool added = false;
    for (auto& directive : directives) {
      // Matching the whole name, or the name followed by a space, keeps a directive such as
      // "script-src-elem" from being taken for script-src.
      if (directive == name || directive.starts_with(std::string(name) + " ")) {
        directive += " " + hash.source;
        added = true;
        break;
      }
    }
    // A missing directive is added at the end with just this hash; later hashes of the same kind
    // then join it.
    if (!added) directives.push_back(std::string(name) + " " + hash.source);
  }
  std::string out;
  for (const auto& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive;
  }
  return out;
}

}  // namespace snapveil::config
