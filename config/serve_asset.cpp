/*
 * Maps a request path to an entry of the asset table and builds the response for it. serve_asset
 * strips one trailing slash, percent-decodes the path with percent_decode, then tries a fixed list
 * of table keys in order. The first key the table holds is served, with its content type from
 * content_type_for and, for HTML keys, a Content-Security-Policy header built from the table's
 * hashes for that key. A decoding failure and a failed lookup both come back as the same
 * kAssetNotFound text.
 */
#include "config/serve_asset.h"

#include <algorithm>
#include <array>

#include "config/content_security_policy.h"

namespace snapveil::config {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Looks only at the last segment, and a leading or trailing dot is no extension: "a/.env" and
// "a/file." give false, "a/app.js" gives true.
bool has_file_extension(std::string_view path) {
  std::string_view last = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  size_t dot = last.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < last.size();
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // An escape needs two more characters: for "%4" at the end, i + 2 equals the size and decoding
    // fails.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return std::nullopt;
    decoded += byte;
    i += 2;
  }
  return decoded;
}

std::string content_type_for(std::string_view key, const std::vector<uint8_t>& bytes) {
  static constexpr std::array<uint8_t, 4> kWasmMagic{0x00, 0x61, 0x73, 0x6d};
  // The WebAssembly magic number wins over the key's extension.
  if (bytes.size() >= kWasmMagic.size() && std::equal(kWasmMagic.begin(), kWasmMagic.end(), bytes.begin())) {
    return "application/wasm";
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kByExtension{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".txt", "text/plain"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
  }};
  // Matching is by suffix and case-sensitive; no entry is a suffix of another (".mjs" does not end
  // in ".js"), so the order decides nothing.
  for (auto [extension, type] : kByExtension) {
    if (key.ends_with(extension)) return std::string(type);
  }
  return "application/octet-stream";
}

std::expected<AssetResponse, std::string> serve_asset(const AssetTable& table, std::string_view request_path,
                                                      std::string_view content_security_policy) {
  std::string_view raw = request_path;
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::optional<std::string> decoded = percent_decode(raw);
  if (!decoded) return std::unexpected(std::string(kAssetNotFound));
  std::string path = *decoded;
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // For "/docs/" the candidates are "/docs", "/docs.html", "/docs/index.html" and "/index.html";
  // for "/app.js" only "/app.js"; "/" becomes "/index.html".
  std::vector<std::string> candidates{"/" + path};
  if (!has_file_extension(path)) {
    candidates.push_back("/" + path + ".html");
    candidates.push_back("/" + path + "/index.html");
    candidates.push_back("/index.html");
  }
  for (const auto& key : candidates) {
    std::optional<std::vector<uint8_t>> bytes = table.get_asset(key);
    if (!bytes) continue;
    AssetResponse response;
    response.key = key;
    response.content_type = content_type_for(key, *bytes);
    response.headers.emplace_back("Content-Type", response.content_type);
    if (key.ends_with(".html")) {
      response.headers.emplace_back("Content-Security-Policy",
                                    policy_with_hashes(content_security_policy, table.asset_csp_hashes(key)));
    }
    response.body = std::move(*bytes);
    return response;
  }
  return std::unexpected(std::string(kAssetNotFound));
}

}  // namespace snapveil::config
