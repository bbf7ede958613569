// Build-time tool: packs the built page (ui/dist) into one blob of Brotli streams and a
// small index source that names each file's stream by offset and length. Files with
// identical contents share one stream. Outputs are rewritten only when their contents
// change, so the build recompiles nothing when the page did not change.
//
// The page build's account-service.json names the origin of the account service the page
// was built for; it is not packaged but becomes the origin the content-security policy
// admits for connections.
//
// usage: asset_table_generator <dist folder> <icons folder> <output folder>
// writes: <output>/page_assets.blob, <output>/window_icons.blob (the window icon PNGs as they are),
//         <output>/page_assets_index.cpp and <output>/embedded_blobs.S (links both blobs with .incbin)

#include <brotli/encode.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A missing or unreadable file throws, and main turns that into exit code 1.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// An output whose bytes already match is left untouched, so its timestamp does not change.
void write_if_changed(const fs::path& path, const std::string& contents) {
  if (fs::exists(path) && read_file(path) == contents) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Font mode is chosen for woff and woff2 files and text mode for the listed text extensions; every
// other file is compressed in generic mode.
BrotliEncoderMode mode_for(const std::string& key) {
  for (const char* ext : {".woff2", ".woff"}) {
    if (key.ends_with(ext)) return BROTLI_MODE_FONT;
  }
  for (const char* ext : {".html", ".js", ".css", ".txt", ".json", ".svg"}) {
    if (key.ends_with(ext)) return BROTLI_MODE_TEXT;
  }
  return BROTLI_MODE_GENERIC;
}

// Compresses in one call at maximum quality and window size, into a buffer sized for the worst
// case.
std::string compress(const std::string& input, BrotliEncoderMode mode) {
  size_t size = BrotliEncoderMaxCompressedSize(input.size());
  // When the library gives no bound (0), the buffer is the input size plus 1024 bytes; if that is
  // too small, the call fails and this throws.
  if (size == 0) size = input.size() + 1024;
  std::string output(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, mode, input.size(),
                             reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(output.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  // On success, `size` holds the real compressed length.
  output.resize(size);
  return output;
}

// Only '"' and '\\' are escaped; every other character is copied into the literal as it is.
std::string cpp_string_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

constexpr const char* kOriginFile = "account-service.json";

/**
 * The account service's origin from the page build: "" when none is configured, else
 * http(s)://host[:port] in lower case with nothing that could end a policy source.
 */
std::string account_service_origin(const fs::path& dist) {
  // The file is required: a missing file is a build error rather than an empty origin.
  const fs::path file = dist / kOriginFile;
  if (!fs::exists(file)) throw std::runtime_error("the page build has no " + file.string() + "; rebuild the page");
  // Parsing with exceptions off yields a discarded value for malformed JSON. That value is not an
  // object, so it ends in the "does not name an origin" error.
  const auto document = nlohmann::json::parse(read_file(file), nullptr, false);
  if (!document.is_object() || !document.contains("origin") || !document["origin"].is_string()) {
    throw std::runtime_error(file.string() + " does not name an origin");
  }
  const std::string origin = document["origin"].get<std::string>();
  // An empty origin is accepted and adds no connection source to the policy.
  if (origin.empty()) return origin;
  const std::string_view rest = origin.starts_with("https://")  ? std::string_view(origin).substr(8)
                                : origin.starts_with("http://") ? std::string_view(origin).substr(7)
                                                                : std::string_view();
  const bool well_formed = !rest.empty() && std::ranges::all_of(rest, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
  });
  if (!well_formed) throw std::runtime_error("not an origin for the content-security policy: " + origin);
  return origin;
}

// One packaged file: its key, and the distinct content whose stream it uses.
struct Entry {
  std::string key;
  size_t content;  // index into the list of distinct contents
};

}  // namespace

// Exit code 2 means wrong usage, 1 any failure while building, and 0 success.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: asset_table_generator <dist folder> <icons folder> <output folder>\n";
    return 2;
  }
  try {
    const fs::path dist = argv[1];
    const fs::path icons = argv[2];
    const fs::path out = argv[3];
    fs::create_directories(out);

    const std::string origin = account_service_origin(dist);
    std::vector<fs::path> files;
    // Every regular file below dist is packaged, except account-service.json at its top level.
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
      if (item.is_regular_file() && item.path() != dist / kOriginFile) files.push_back(item.path());
    }
    // Sorting fixes the order of the table and the layout of the blob, so unchanged input gives
    // byte-identical outputs.
    std::ranges::sort(files);
    // The page must have index.html at the top of dist.
    if (std::ranges::none_of(files, [&](const fs::path& p) { return p == dist / "index.html"; })) {
      throw std::runtime_error("the page build has no index.html in " + dist.string());
    }

    std::vector<std::string> contents;
    std::vector<BrotliEncoderMode> modes;
    std::map<std::string, size_t> by_content;
    std::vector<Entry> entries;
    for (const auto& file : files) {
      std::string key = "/" + fs::relative(file, dist).generic_string();
      std::string bytes = read_file(file);
      // The map is keyed by the whole contents. The first file, in sorted order, with given bytes
      // fixes the distinct index and the Brotli mode. If "/a.js" and "/b.txt" are identical, both
      // point at one stream compressed in text mode, chosen by "/a.js".
      auto [it, inserted] = by_content.try_emplace(bytes, contents.size());
      if (inserted) {
        contents.push_back(std::move(bytes));
        modes.push_back(mode_for(key));
      }
      entries.push_back({key, it->second});
    }

    // Each slot is written by exactly one worker, so no lock is needed for it.
    std::vector<std::string> streams(contents.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    // The worker count is hardware_concurrency clamped to 1..16, so an unknown count (0) runs one
    // worker.
    const size_t parallel = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
    for (size_t w = 0; w < parallel; ++w) {
      workers.emplace_back([&] {
        // The atomic counter hands each index to exactly one worker, and a worker stops once it
        // draws an index past the end.
        for (size_t i = next++; i < contents.size(); i = next++) {
          try {
            streams[i] = compress(contents[i], modes[i]);
          } catch (const std::exception&) {
            // A failure only sets the flag; the flag is checked after every worker has joined.
            failed = true;
          }
        }
      });
    }
    for (auto& worker : workers) worker.join();
    if (failed) throw std::runtime_error("brotli compression failed");

    std::string blob;
    // The placement index equals the distinct-content index, so entries that share contents get
    // the same offset and length.
    std::vector<std::pair<size_t, size_t>> placement;  // per distinct content: offset, length
    for (const auto& stream : streams) {
      placement.emplace_back(blob.size(), stream.size());
      blob += stream;
    }

    std::string icon_blob;
    std::vector<std::tuple<unsigned, size_t, size_t>> icon_entries;  // size in pixels, offset, length
    // Only these six sizes are looked for, and missing ones are skipped. Icon PNGs are stored as
    // they are, without compression.
    for (unsigned size : {16u, 24u, 32u, 48u, 64u, 256u}) {
      fs::path icon = icons / ("snapveil-" + std::to_string(size) + ".png");
      if (!fs::exists(icon)) continue;
      std::string bytes = read_file(icon);
      icon_entries.emplace_back(size, icon_blob.size(), bytes.size());
      icon_blob += bytes;
    }

    std::ostringstream index;
    index << "// Generated at build time from the page build by asset_table_generator.\n"
          << "#include \"config/embedded_assets.h\"\n\n"
          << "extern \"C\" const unsigned char snapveil_page_assets_blob[];\n"
          << "extern \"C\" const unsigned char snapveil_window_icons_blob[];\n\n"
          << "namespace snapveil::config {\nnamespace {\n\n"
          << "constexpr EmbeddedAsset kPageAssets[] = {\n";
    for (const auto& entry : entries) {
      auto [offset, length] = placement[entry.content];
      index << "    {" << cpp_string_literal(entry.key) << ", " << offset << "u, " << length << "u},\n";
    }
    index << "};\n\nconstexpr EmbeddedIcon kWindowIcons[] = {\n";
    for (auto [size, offset, length] : icon_entries) {
      index << "    {" << size << "u, " << offset << "u, " << length << "u},\n";
    }
    // A placeholder keeps the array non-empty, since C++ has no zero-length arrays; the span below
    // is then cut to first(0), so it never reaches the program.
    if (icon_entries.empty()) index << "    {0u, 0u, 0u},\n";
    index << "};\n\n}  // namespace\n\n"
          << "std::span<const EmbeddedAsset> embedded_page_assets() { return kPageAssets; }\n"
          << "std::span<const uint8_t> embedded_page_blob() { return {snapveil_page_assets_blob, " << blob.size()
          << "u}; }\n"
          << "std::span<const EmbeddedIcon> embedded_window_icons() { return std::span(kWindowIcons)."
          << (icon_entries.empty() ? "first(0)" : "first(" + std::to_string(icon_entries.size()) + ")") << "; }\n"
          << "std::span<const uint8_t> embedded_icon_blob() { return {snapveil_window_icons_blob, " << icon_blob.size()
          << "u}; }\n"
          << "std::string_view embedded_account_service_origin() { return " << cpp_string_literal(origin) << "; }\n\n"
          << "}  // namespace snapveil::config\n";

    // Absolute paths let .incbin find the blobs whatever the assembler's working directory is.
    auto absolute = [](const fs::path& p) { return fs::absolute(p).lexically_normal().generic_string(); };
    std::ostringstream assembly;
    // Each blob is placed in .rodata at 16-byte alignment and followed by one zero byte that its
    // span does not cover; the note marks the stack as non-executable.
    assembly << "/* Generated at build time by asset_table_generator. */\n"
             << "  .section .rodata\n"
             << "  .global snapveil_page_assets_blob\n  .type snapveil_page_assets_blob, @object\n"
             << "  .balign 16\nsnapveil_page_assets_blob:\n"
             << "  .incbin \"" << absolute(out / "page_assets.blob") << "\"\n  .byte 0\n"
             << "  .global snapveil_window_icons_blob\n  .type snapveil_window_icons_blob, @object\n"
             << "  .balign 16\nsnapveil_window_icons_blob:\n"
             << "  .incbin \"" << absolute(out / "window_icons.blob") << "\"\n  .byte 0\n"
             << "  .section .note.GNU-stack,\"\",@progbits\n";

    // Everything is built in memory first, so a failure anywhere above writes no output.
    write_if_changed(out / "page_assets.blob", blob);
    write_if_changed(out / "window_icons.blob", icon_blob);
    write_if_changed(out / "page_assets_index.cpp", index.str());
    write_if_changed(out / "embedded_blobs.S", assembly.str());
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "asset_table_generator: " << error.what() << "\n";
    return 1;
  }
}
