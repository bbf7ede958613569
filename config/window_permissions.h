#pragma once
// Which of the shell's own page operations a window may call, by window label.
// The program's own commands are outside this table: every window may call them.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace snapveil::config {

/** A permission: an identifier and the page operations it allows. */
struct Permission {
  std::string identifier;               // "allow-read-image"
  std::vector<std::string> operations;  // "clipboard:read_image"
};

/** A named set of permissions or further sets, within one group. */
struct PermissionSetEntry {
  std::string identifier;            // "default"
  std::vector<std::string> members;  // "allow-listen", or "<group>:<set>" for another group's set
};

/** The published permissions of one operation group of the shell or of one of its services. */
struct PermissionManifest {
  std::string group;  // "core:event", "clipboard", ...
  std::vector<Permission> permissions;
  std::vector<PermissionSetEntry> sets;
};

struct WindowPermissionSet {
  std::string identifier;
  std::vector<std::string> windows;      // label patterns; "*" matches any text
  std::vector<std::string> permissions;  // "<group>:<permission or set>"
};

/** One grant of a page operation: pages of the application's own origin in windows matching the pattern. */
struct CommandGrant {
  std::string window_pattern;
  bool local_origin_only = true;
};

struct PermissionTables {
  std::vector<PermissionManifest> manifests;
  std::vector<WindowPermissionSet> window_sets;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> grants;  // by page operation
};

/** The shell's manifests, the two window permission sets and their resolution. */
PermissionTables build_permission_tables();

/** Whether the window with `label`, showing a page of `local_origin` or not, may call `operation`. */
bool is_operation_granted(const PermissionTables& tables, std::string_view label, bool local_origin,
                          std::string_view operation);

/** Glob match where "*" stands for any text (also none) and every other character for itself. */
bool label_pattern_matches(std::string_view pattern, std::string_view label);

}  // namespace snapveil::config
