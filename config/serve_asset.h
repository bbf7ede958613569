#pragma once
// Answers a request for the page's own origin from the asset table: the path's lookup
// order, the content type and, for HTML documents, the content-security policy.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/asset_table.h"

namespace snapveil::config {

struct AssetResponse {
  std::string key;           // the table key that was served
  std::string content_type;  // also present in `headers`
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;
};

inline constexpr const char* kAssetNotFound = "Asset not found.";

/**
 * `request_path` is the address's path without query or fragment. A path whose last segment
 * has a file extension is served only from its own key; other paths fall back to the page
 * document. Undecodable percent-encoding and absent files answer kAssetNotFound.
 */
std::expected<AssetResponse, std::string> serve_asset(const AssetTable& table, std::string_view request_path,
                                                      std::string_view content_security_policy);

/** Percent-decodes a path; none for a malformed escape or an encoded NUL. */
std::optional<std::string> percent_decode(std::string_view text);

/** The content type by the bytes (WebAssembly) and otherwise by the key's extension. */
std::string content_type_for(std::string_view key, const std::vector<uint8_t>& bytes);

}  // namespace snapveil::config
