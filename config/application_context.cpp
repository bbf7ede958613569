/*
 * Builds the packaged application context from compile-time constants. parse_semantic_version
 * checks the version text and splits it into three numbers. build_generated_context puts the given
 * asset table together with the main window record, the content-security policy and the window
 * icon images. It also adds the package info, whose version comes from that parser, so a version
 * constant that does not parse stops start-up with a runtime_error.
 */
#include "config/application_context.h"

#include <charconv>
#include <stdexcept>

#include "config/content_security_policy.h"
#include "config/embedded_assets.h"

namespace snapveil::config {

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  for (size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (cursor == end || *cursor != '.') return std::unexpected("Not a semantic version: " + std::string(text));
      ++cursor;
    }
    // Each part must start with a digit, and a leading zero is allowed only when the zero is the
    // whole part: "01.2.3" fails, while "0.1.0" passes because each zero is followed by '.' or
    // ends the text.
    if (cursor == end || *cursor < '0' || *cursor > '9' || (*cursor == '0' && cursor + 1 != end && cursor[1] != '.')) {
      return std::unexpected("Not a semantic version: " + std::string(text));
    }
    // from_chars reports result_out_of_range for a part above the uint64_t maximum, and that is
    // rejected here; `next` stops at the first non-digit.
    auto [next, error] = std::from_chars(cursor, end, *parts[i]);
    if (error != std::errc()) return std::unexpected("Not a semantic version: " + std::string(text));
    cursor = next;
  }
  if (cursor != end) return std::unexpected("Not a semantic version: " + std::string(text));
  return version;
}

ApplicationContext build_generated_context(AssetTable assets) {
  AppConfiguration configuration;
  configuration.product_name = kProductName;
  configuration.version = kVersion;
  configuration.identifier = kIdentifier;
  WindowRecord main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Snapveil";
  main.width = 1240;
  main.height = 900;
  main.min_width = 900;
  main.min_height = 660;
  main.center = true;
  configuration.windows.push_back(main);
  configuration.security.content_security_policy = content_security_policy(embedded_account_service_origin());
  configuration.file_access_admits_dropped_paths = true;

  std::vector<WindowIconImage> icon;
  std::span<const uint8_t> icon_blob = embedded_icon_blob();
  for (const auto& image : embedded_window_icons()) {
    // The bounds test subtracts instead of adding offset and length, so it cannot overflow.
    // Entries outside the blob or of zero length are skipped, which leaves default_window_icon
    // empty when no icon was packaged.
    if (image.offset <= icon_blob.size() && image.length <= icon_blob.size() - image.offset && image.length > 0) {
      icon.push_back({image.size, icon_blob.subspan(image.offset, image.length)});
    }
  }

  // The constant is parsed at every call, so a malformed kVersion reaches the caller as an
  // exception instead of a zero version.
  auto version = parse_semantic_version(kVersion);
  if (!version) throw std::runtime_error(version.error());
  PackageInfo package_info{kProductName, *version, "Snapveil", "Privacy-first screenshot redaction utility",
                           "snapveil"};

  return ApplicationContext{std::move(configuration), std::move(assets), std::move(icon), std::move(package_info),
                            build_permission_tables()};
}

}  // namespace snapveil::config
