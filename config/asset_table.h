#pragma once
// The packaged page: a constant-time map from a file's path to its Brotli stream, and the
// policy hash sources of HTML pages. Small files are decompressed on every request; large
// ones (engine code, language data, face models) once, on their first request, and then
// kept decoded.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/embedded_assets.h"

namespace snapveil::config {

enum class CspHashKind { script, style };

/** A hash source as it stands in a policy: 'sha256-<44 Base64 characters>'. */
struct CspHash {
  CspHashKind kind;
  std::string source;
  bool operator==(const CspHash&) const = default;
};

class AssetTable {
 public:
  /** `entries` name streams inside `blob`; both outlive the table (constant data of the executable). */
  AssetTable(std::span<const EmbeddedAsset> entries, std::span<const uint8_t> blob,
             std::vector<CspHash> global_csp_hashes, std::map<std::string, std::vector<CspHash>> page_csp_hashes);

  /** The table built from the files linked into the executable. */
  static AssetTable embedded();

  /** Start-up hook of the asset provider; there is nothing to prepare. */
  void prepare_assets() const {}
  /** The file's bytes, or none when the key is absent or its stream does not decode. */
  std::optional<std::vector<uint8_t>> get_asset(std::string_view key) const;
  /** Files whose stream is at least this long are kept decoded after their first request. */
  static constexpr size_t kKeepDecodedFrom = 256 * 1024;
  /** Every (key, stored stream) pair in table order. */
  std::vector<std::pair<std::string_view, std::span<const uint8_t>>> list_assets() const;
  /** The global hash sources, then the page's own. */
  std::vector<CspHash> asset_csp_hashes(std::string_view page_path) const;

 private:
  std::vector<std::pair<std::string_view, std::span<const uint8_t>>> ordered_;
  std::unordered_map<std::string_view, std::span<const uint8_t>> by_key_;
  std::vector<CspHash> global_csp_hashes_;
  std::map<std::string, std::vector<CspHash>, std::less<>> page_csp_hashes_;
  struct DecodedFiles {
    std::mutex mutex;
    std::unordered_map<std::string_view, std::shared_ptr<const std::vector<uint8_t>>> by_key;
  };
  std::shared_ptr<DecodedFiles> decoded_ = std::make_shared<DecodedFiles>();
};

/** One whole Brotli stream decoded; none when it is corrupt, truncated or followed by extra bytes. */
std::optional<std::vector<uint8_t>> decompress_brotli(std::span<const uint8_t> stream);

}  // namespace snapveil::config
