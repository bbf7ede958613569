/*
 * Indexes the embedded Brotli streams by key and decodes them on request. The constructor slices
 * each entry's stream out of the blob. get_asset decodes small streams on every call and keeps
 * large ones in a mutex-guarded map that copies of the table share through decoded_.
 * decompress_brotli drives the Brotli streaming decoder through a 4096-byte output window.
 * asset_csp_hashes joins the global hash sources with the page's own.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <memory>
#include <new>

namespace snapveil::config {

AssetTable::AssetTable(std::span<const EmbeddedAsset> entries, std::span<const uint8_t> blob,
                       std::vector<CspHash> global_csp_hashes,
                       std::map<std::string, std::vector<CspHash>> page_csp_hashes)
    : global_csp_hashes_(std::move(global_csp_hashes)),
      page_csp_hashes_(page_csp_hashes.begin(), page_csp_hashes.end()) {
  for (const auto& entry : entries) {
    std::span<const uint8_t> stream;
    // An entry whose range lies outside the blob keeps an empty stream and stays listed;
    // decompress_brotli treats that stream as truncated, so get_asset returns none for it.
    if (entry.offset <= blob.size() && entry.length <= blob.size() - entry.offset) {
      stream = blob.subspan(entry.offset, entry.length);
    }
    ordered_.emplace_back(entry.key, stream);
    // With a duplicate key, emplace keeps the first stream in by_key_, while ordered_ lists both.
    by_key_.emplace(entry.key, stream);
  }
}

AssetTable AssetTable::embedded() {
  // The page document has no inline script or style, and the shell's own page scripts are
  // user scripts outside the page's policy, so no hash source is needed.
  return AssetTable(embedded_page_assets(), embedded_page_blob(), {}, {{"/index.html", {}}});
}

std::optional<std::vector<uint8_t>> AssetTable::get_asset(std::string_view key) const {
  auto it = by_key_.find(key);
  if (it == by_key_.end()) return std::nullopt;
  // The threshold is tested against the compressed stream length, not the decoded size.
  if (it->second.size() < kKeepDecodedFrom) return decompress_brotli(it->second);
  std::scoped_lock lock(decoded_->mutex);
  // The cache key is the table's own view of the entry key, which points into constant data, so
  // the view stays valid. A hit returns a copy of the kept bytes.
  if (auto kept = decoded_->by_key.find(it->first); kept != decoded_->by_key.end()) return *kept->second;
  std::optional<std::vector<uint8_t>> bytes = decompress_brotli(it->second);
  if (!bytes) return std::nullopt;
  try {
    // The kept vector is a second copy, so the caller's result is unaffected if this allocation
    // throws.
    decoded_->by_key.emplace(it->first, std::make_shared<const std::vector<uint8_t>>(*bytes));
  } catch (const std::bad_alloc&) {
    // Kept nothing: the next request decodes again.
  }
  return bytes;
}

std::vector<std::pair<std::string_view, std::span<const uint8_t>>> AssetTable::list_assets() const { return ordered_; }

std::vector<CspHash> AssetTable::asset_csp_hashes(std::string_view page_path) const {
  std::vector<CspHash> hashes = global_csp_hashes_;
  if (auto it = page_csp_hashes_.find(page_path); it != page_csp_hashes_.end()) {
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  }
  return hashes;
}

std::optional<std::vector<uint8_t>> decompress_brotli(std::span<const uint8_t> stream) {
  constexpr size_t kWindow = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  try {
    std::vector<uint8_t> output;
    // The compressed size is only a starting capacity; the vector grows as windows are appended.
    output.reserve(stream.size());
    uint8_t window[kWindow];
    size_t consumed = 0;
    while (true) {
      // Input is fed at most 4096 bytes per outer pass; a zero-length stream offers no input at
      // all.
      size_t available_in = std::min(kWindow, stream.size() - consumed);
      const uint8_t* next_in = stream.data() + consumed;
      const uint8_t* window_start = next_in;
      BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
      // A call that fills the window returns NEEDS_MORE_OUTPUT, so the loop drains the window and
      // calls again until the decoder wants input or finishes.
      while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t available_out = kWindow;
        uint8_t* next_out = window;
        result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        output.insert(output.end(), window, next_out);
      }
      // The decoder advances next_in by what it took, which may be less than was offered; the rest
      // is offered again on the next pass.
      consumed += static_cast<size_t>(next_in - window_start);
      if (result == BROTLI_DECODER_RESULT_SUCCESS) {
        // A stream that finishes before its last input byte has trailing data and is rejected.
        if (consumed != stream.size()) return std::nullopt;
        return output;
      }
      if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
      // The decoder still wants input, but every byte has been consumed.
      if (consumed == stream.size()) return std::nullopt;  // the stream ends before its last block
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace snapveil::config
