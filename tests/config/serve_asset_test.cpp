/*
 * Tests AssetTable, which holds brotli-compressed files in one blob indexed by key, and
 * serve_asset, which maps a request path to one of those files with its content type and headers.
 * Fixtures compress text with the real encoder and lay the streams out in a single blob. The tests
 * cover lookup order, percent decoding, not-found cases, rejection of bad streams, reuse of large
 * decoded files and per-page CSP hashes. The last two tests load the embedded table and compare it
 * with the built page folder named by SNAPVEIL_PAGE_DIST.
 */
#include "config/serve_asset.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/application_context.h"
#include "config/content_security_policy.h"

namespace snapveil::config {
namespace {

std::vector<uint8_t> brotli(std::string_view text) {
  // Starts from the encoder's worst-case bound plus headroom. BrotliEncoderCompress then lowers
  // size to the bytes it wrote, and the vector is cut to that.
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

/** A small table built the way the generator lays it out: one blob, entries by offset. */
class FixtureTable {
 public:
  // Each stream is appended to the blob and recorded as (offset, length), where offset is the
  // blob's size before the append. Streams of 10 and 6 bytes land at (0, 10) and (10, 6).
  explicit FixtureTable(std::vector<std::pair<std::string, std::vector<uint8_t>>> files) {
    for (auto& [key, stream] : files) {
      keys_.push_back(key);
      offsets_.emplace_back(blob_.size(), stream.size());
      blob_.insert(blob_.end(), stream.begin(), stream.end());
    }
    for (size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], offsets_[i].first, offsets_[i].second});
  }
  // Only /index.html gets its own, empty, hash list; the global hashes are passed through
  // unchanged.
  AssetTable table(std::vector<CspHash> global = {}) const {
    return AssetTable(entries_, blob_, std::move(global), {{"/index.html", {}}});
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::pair<size_t, size_t>> offsets_;
  std::vector<uint8_t> blob_;
  std::vector<EmbeddedAsset> entries_;
};

// The length 8 is given because the bytes contain NUL characters that would otherwise end the
// string early. The case for /runtime/engine.bin expects application/wasm even though its name
// ends in .bin.
const std::string kWasm("\0asm\x01\0\0\0", 8);

FixtureTable page_fixture() {
  return FixtureTable({
      {"/index.html", brotli("<!doctype html><title>page</title>")},
      {"/assets/app.js", brotli("export const app = 1;")},
      {"/assets/style.css", brotli("body{}")},
      {"/docs/index.html", brotli("<p>docs</p>")},
      {"/about.html", brotli("<p>about</p>")},
      {"/licenses/A.txt", brotli("licence")},
      {"/models/face.tflite", brotli("model")},
      {"/runtime/engine.bin", brotli(kWasm)},
      {"/fonts/a.woff2", brotli("font")},
  });
}

TEST(ServeAsset, LookupOrderAndContentTypes) {
  FixtureTable fixture = page_fixture();
  AssetTable table = fixture.table();
  struct Case {
    std::string path;
    std::string key;
    std::string type;
  };
  // Empty and "/" give the page document, and an unknown path without an extension also falls back
  // to it. /about finds /about.html, /docs and /docs/ find /docs/index.html, and percent escapes,
  // %2F included, are decoded before lookup.
  const std::vector<Case> cases{
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/settings", "/index.html", "text/html"},
      {"/settings/", "/index.html", "text/html"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/assets%2Fapp.js", "/assets/app.js", "text/javascript"},
      {"/assets/%61pp.js", "/assets/app.js", "text/javascript"},
      {"/assets/style.css", "/assets/style.css", "text/css"},
      {"/licenses/A.txt", "/licenses/A.txt", "text/plain"},
      {"/models/face.tflite", "/models/face.tflite", "application/octet-stream"},
      {"/runtime/engine.bin", "/runtime/engine.bin", "application/wasm"},
      {"/fonts/a.woff2", "/fonts/a.woff2", "font/woff2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto served = serve_asset(table, c.path, content_security_policy(""));
    ASSERT_TRUE(served.has_value()) << served.error();
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->content_type, c.type);
    // Content-Type comes first among the headers.
    EXPECT_EQ(served->headers.front(), std::make_pair(std::string("Content-Type"), c.type));
  }
}

TEST(ServeAsset, PathsThatAreNotFound) {
  FixtureTable fixture = page_fixture();
  AssetTable table = fixture.table();
  // A file with an extension never falls back to the page document; broken escapes are no path at all.
  for (const char* path : {"/assets/missing.js", "/models/missing.tflite", "/assets/app.js.map", "/%zz", "/a%2", "/a%",
                           "/index%00.html"}) {
    SCOPED_TRACE(path);
    auto served = serve_asset(table, path, content_security_policy(""));
    ASSERT_FALSE(served.has_value());
    EXPECT_EQ(served.error(), kAssetNotFound);
  }
}

TEST(ServeAsset, HtmlCarriesThePolicyWithHashesOthersDoNot) {
  FixtureTable fixture = page_fixture();
  AssetTable table = fixture.table({{CspHashKind::script, "'sha256-abc'"}, {CspHashKind::style, "'sha256-def'"}});
  auto page = serve_asset(table, "/", content_security_policy(""));
  ASSERT_TRUE(page.has_value());
  // An HTML page gets exactly two headers; the second is its policy, with the table's global
  // hashes joined to script-src and style-src.
  ASSERT_EQ(page->headers.size(), 2u);
  EXPECT_EQ(page->headers[1].first, "Content-Security-Policy");
  EXPECT_NE(page->headers[1].second.find("script-src 'self' 'wasm-unsafe-eval' blob: 'sha256-abc';"),
            std::string::npos);
  EXPECT_NE(page->headers[1].second.find("style-src 'self' 'unsafe-inline' 'sha256-def';"), std::string::npos);
  auto script = serve_asset(table, "/assets/app.js", content_security_policy(""));
  ASSERT_TRUE(script.has_value());
  // A script gets only Content-Type.
  EXPECT_EQ(script->headers.size(), 1u);
}

TEST(AssetTable, CorruptTruncatedAndPaddedStreamsAreAbsent) {
  // 20000 x's plus "tail" decode to 20004 bytes. The broken variants below are cut in half, given
  // one trailing zero byte, or have every other byte XORed with 0x5a.
  std::vector<uint8_t> good = brotli(std::string(20000, 'x') + "tail");
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> padded = good;
  padded.push_back(0);
  std::vector<uint8_t> corrupt = good;
  for (size_t i = 0; i < corrupt.size(); i += 2) corrupt[i] ^= 0x5a;
  FixtureTable fixture({{"/index.html", brotli("<p>page</p>")},
                        {"/good.txt", good},
                        {"/truncated.txt", truncated},
                        {"/padded.txt", padded},
                        {"/corrupt.txt", corrupt},
                        {"/empty.txt", {}}});
  AssetTable table = fixture.table();
  EXPECT_EQ(table.get_asset("/good.txt")->size(), 20004u);
  // A stream that fails to decode cleanly counts as absent, the same as a key with no entry, and
  // serve_asset then fails too.
  for (const char* key : {"/truncated.txt", "/padded.txt", "/corrupt.txt", "/empty.txt", "/absent.txt"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(table.get_asset(key).has_value());
    EXPECT_FALSE(serve_asset(table, key, content_security_policy("")).has_value());
  }
}

TEST(AssetTable, CorruptPageDocumentIsNotFoundForEveryFallback) {
  // These bytes do not decode, so the page document cannot be served and every fallback path that
  // resolves to it fails as well.
  FixtureTable fixture({{"/index.html", {0xff, 0xff, 0xff}}});
  AssetTable table = fixture.table();
  EXPECT_FALSE(serve_asset(table, "/", content_security_policy("")).has_value());
  EXPECT_FALSE(serve_asset(table, "/settings", content_security_policy("")).has_value());
}

TEST(AssetTable, LargeFilesKeptDecodedServeTheSameBytesEveryTime) {
  // The file is twice kKeepDecodedFrom bytes long, generated by a linear congruential generator
  // that takes the top byte of each 32-bit state.
  std::string model(AssetTable::kKeepDecodedFrom * 2, '\0');
  uint32_t state = 16;
  for (char& byte : model) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  FixtureTable fixture({{"/models/large.tflite", brotli(model)},
                        {"/models/broken.tflite", std::vector<uint8_t>(AssetTable::kKeepDecodedFrom, 7)}});
  AssetTable table = fixture.table();
  // Two rounds: the second request must give the same bytes as the first, whatever the table kept
  // from the first.
  for (int request = 0; request < 2; ++request) {
    auto served = serve_asset(table, "/models/large.tflite", "");
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(text_of(served->body), model);
    EXPECT_FALSE(serve_asset(table, "/models/broken.tflite", "").has_value());
  }
}

TEST(AssetTable, CspHashesAreTheGlobalOnesThenThePagesOwn) {
  FixtureTable fixture = page_fixture();
  std::vector<CspHash> global{{CspHashKind::script, "'sha256-one'"}, {CspHashKind::script, "'sha256-two'"}};
  // The table is built with no entries at all, so the hashes depend only on the page list, not on
  // stored files.
  AssetTable table(std::vector<EmbeddedAsset>{}, {}, global,
                   {{"/index.html", {}}, {"/other.html", {{CspHashKind::style, "'sha256-own'"}}}});
  // A page listed with no hashes of its own and a page not listed at all both get just the global
  // list.
  EXPECT_EQ(table.asset_csp_hashes("/index.html"), global);
  EXPECT_EQ(table.asset_csp_hashes("/unknown.html"), global);
  auto other = table.asset_csp_hashes("/other.html");
  ASSERT_EQ(other.size(), 3u);
  // The page's own hash comes after the two global ones.
  EXPECT_EQ(other.back().source, "'sha256-own'");
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(EmbeddedAssets, EveryPageFileRoundTripsAndIdenticalFilesShareAStream) {
  // Walks every regular file in the built page folder except account-service.json, which is not
  // embedded. Each file's key is "/" plus its forward-slash relative path.
  const std::filesystem::path dist = SNAPVEIL_PAGE_DIST;
  AssetTable table = AssetTable::embedded();
  size_t files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file() || item.path() == dist / "account-service.json") continue;
    ++files;
    std::string key = "/" + std::filesystem::relative(item.path(), dist).generic_string();
    SCOPED_TRACE(key);
    auto bytes = table.get_asset(key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(text_of(*bytes), read_file(item.path()));
  }
  auto listed = table.list_assets();
  // The table lists exactly as many files as the folder holds.
  EXPECT_EQ(listed.size(), files);
  for (size_t i = 0; i < listed.size(); ++i) {
    for (size_t j = i + 1; j < listed.size(); ++j) {
      // Files with equal decoded content must share the same listed bytes, so identical files are
      // stored once.
      if (table.get_asset(listed[i].first) == table.get_asset(listed[j].first)) {
        EXPECT_EQ(listed[i].second.data(), listed[j].second.data()) << listed[i].first << " " << listed[j].first;
      }
    }
  }
  // The embedded page document carries no CSP hashes.
  EXPECT_TRUE(table.asset_csp_hashes("/index.html").empty());
}

TEST(EmbeddedAssets, ThePolicyAdmitsTheAccountServiceThePageWasBuiltFor) {
  const std::filesystem::path dist = SNAPVEIL_PAGE_DIST;
  const std::string built = read_file(dist / "account-service.json");
  const std::string origin(embedded_account_service_origin());
  // The origin compiled into the program must match the one in the built folder's
  // account-service.json.
  EXPECT_NE(built.find("\"origin\":\"" + origin + "\""), std::string::npos) << built;
  EXPECT_FALSE(AssetTable::embedded().get_asset("/account-service.json").has_value());
  const std::string policy =
      build_generated_context(AssetTable::embedded()).configuration.security.content_security_policy;
  // With an empty origin, connect-src ends right after "ipc:". Otherwise the origin follows after
  // one space.
  EXPECT_NE(policy.find("connect-src 'self' ipc:" + (origin.empty() ? ";" : " " + origin + ";")), std::string::npos)
      << policy;
}

}  // namespace
}  // namespace snapveil::config
