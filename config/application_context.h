#pragma once
// The packaged application configuration: the fixed description of the application
// that the desktop shell needs before any window exists.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/window_options.h"
#include "config/asset_table.h"
#include "config/window_permissions.h"

namespace snapveil::config {

inline constexpr const char* kProductName = "Snapveil";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kIdentifier = "com.snapveil.desktop";

/** A window of the packaged configuration, sizes in logical pixels; created at start unless told not to. */
struct WindowRecord : LogicalWindowOptions {
  bool create_at_start = true;
};

struct SecuritySettings {
  std::string content_security_policy;
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowRecord> windows;
  SecuritySettings security;
  /** The file-access service admits every path dropped on a window of the application. */
  bool file_access_admits_dropped_paths = true;
};

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

/** One PNG image of the default window icon, `size` x `size` pixels. */
struct WindowIconImage {
  uint32_t size;
  std::span<const uint8_t> png;
};

struct ApplicationContext {
  AppConfiguration configuration;
  AssetTable assets;
  std::vector<WindowIconImage> default_window_icon;  // empty when the icon is missing
  PackageInfo package_info;
  PermissionTables permissions;
};

/** Fills the context from the constants; a malformed constant throws (a fatal start-up failure). */
ApplicationContext build_generated_context(AssetTable assets);

/** "<major>.<minor>.<patch>" with decimal numbers. */
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace snapveil::config
