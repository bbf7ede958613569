/*
 * Builds the tables that decide which of the shell's page operations each window may call, and
 * answers single checks against them. shell_manifests describes each operation group as
 * permissions of one operation each plus a "default" set, and adds a "core" group whose default
 * set gathers the core groups' defaults. window_permission_sets ties permission references to
 * window label patterns. build_permission_tables expands those references through the manifests
 * into concrete operations and files one grant per operation and pattern. is_operation_granted
 * then looks up the operation and matches the window's label against each grant's pattern.
 */
#include "config/window_permissions.h"

#include <functional>
#include <set>

namespace snapveil::config {
namespace {

// Underscores become dashes: "read_image" gives "allow-read-image".
std::string allow_identifier(const std::string& operation) {
  std::string identifier = "allow-" + operation;
  for (auto& c : identifier) {
    if (c == '_') c = '-';
  }
  return identifier;
}

/** A group whose every operation has an "allow-<operation>" permission. */
PermissionManifest group(std::string name, std::string prefix, std::vector<std::string> operations,
                         std::vector<std::string> default_operations) {
  // Each operation gets a permission for "<prefix>:<operation>", and every group gets a "default"
  // set, empty when no operation is on by default.
  PermissionManifest manifest{std::move(name), {}, {}};
  for (const auto& operation : operations) {
    manifest.permissions.push_back({allow_identifier(operation), {prefix + ":" + operation}});
  }
  PermissionSetEntry defaults{"default", {}};
  for (const auto& operation : default_operations) defaults.members.push_back(allow_identifier(operation));
  manifest.sets.push_back(std::move(defaults));
  return manifest;
}

std::vector<PermissionManifest> shell_manifests() {
  const std::vector<std::string> app{"name",        "version",           "identifier",
                                     "bundle_type", "register_listener", "remove_listener"};
  const std::vector<std::string> event{"listen", "unlisten", "emit", "emit_to"};
  const std::vector<std::string> image{"new", "from_bytes", "from_path", "size", "bytes"};
  const std::vector<std::string> menu{"new",
                                      "items",
                                      "get",
                                      "append",
                                      "prepend",
                                      "insert",
                                      "remove",
                                      "remove_at",
                                      "text",
                                      "set_text",
                                      "is_enabled",
                                      "set_enabled",
                                      "is_checked",
                                      "set_checked",
                                      "set_accelerator",
                                      "popup",
                                      "set_as_window_menu"};
  const std::vector<std::string> path{"resolve_directory", "resolve",  "normalize", "join",
                                      "dirname",           "basename", "extname",   "is_absolute"};
  const std::vector<std::string> resources{"close"};
  const std::vector<std::string> tray{"new",      "get_by_id",   "remove_by_id", "set_icon",
                                      "set_menu", "set_tooltip", "set_title",    "set_visible"};
  const std::vector<std::string> webview_defaults{"get_all_webviews", "webview_position", "webview_size",
                                                  "internal_toggle_devtools"};
  // The webview and window groups publish their setters too, but their default sets hold only the
  // operations in webview_defaults and window_defaults.
  std::vector<std::string> webview = webview_defaults;
  webview.insert(webview.end(), {"set_webview_size", "set_webview_position", "set_webview_focus", "webview_close"});
  const std::vector<std::string> window_defaults{"get_all_windows",
                                                 "is_fullscreen",
                                                 "is_minimized",
                                                 "is_maximized",
                                                 "is_focused",
                                                 "is_decorated",
                                                 "is_resizable",
                                                 "is_visible",
                                                 "title",
                                                 "inner_position",
                                                 "outer_position",
                                                 "inner_size",
                                                 "outer_size",
                                                 "current_monitor",
                                                 "primary_monitor",
                                                 "available_monitors",
                                                 "monitor_from_point",
                                                 "cursor_position",
                                                 "scale_factor",
                                                 "theme",
                                                 "internal_toggle_maximize"};
  std::vector<std::string> window = window_defaults;
  window.insert(window.end(), {"set_size", "set_position", "show", "hide", "set_focus", "set_title", "close"});

  std::vector<PermissionManifest> manifests{
      group("core:app", "app", app, app),
      group("core:event", "event", event, event),
      group("core:image", "image", image, image),
      group("core:menu", "menu", menu, menu),
      group("core:path", "path", path, path),
      group("core:resources", "resources", resources, resources),
      group("core:tray", "tray", tray, tray),
      group("core:webview", "webview", webview, webview_defaults),
      group("core:window", "window", window, window_defaults),
      group("clipboard", "clipboard", {"read_text", "write_text", "read_image", "write_image"}, {}),
      group("dialog", "dialog", {"open", "save", "message", "ask", "confirm"}, {}),
      group("fs", "fs", {"read_file", "read_dir", "exists", "remove", "rename", "mkdir"}, {}),
      group("global-shortcut", "global-shortcut",
            {"is_registered", "register", "register_all", "unregister", "unregister_all"}, {}),
      group("opener", "opener", {"open_url", "open_path", "reveal_item_in_dir"}, {}),
  };
  // The file service's write permission covers its lower-level open and write operations too.
  for (auto& manifest : manifests) {
    // Appended after construction, so fs also has an "allow-write-file" permission of three
    // operations beside the one-operation permissions from group().
    if (manifest.group == "fs")
      manifest.permissions.push_back({"allow-write-file", {"fs:write_file", "fs:open", "fs:write"}});
  }
  // Members with a colon name another group, so expanding core's default set pulls in the defaults
  // of the nine core groups.
  PermissionManifest core{"core", {}, {{"default", {}}}};
  for (const char* name : {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}) {
    core.sets.front().members.push_back(std::string("core:") + name + ":default");
  }
  manifests.push_back(std::move(core));
  return manifests;
}

// Only the label "main" and labels matching "capture-overlay-*" get grants; the overlays get only
// the core defaults.
std::vector<WindowPermissionSet> window_permission_sets() {
  return {
      {"main-window",
       {"main"},
       {"core:default", "clipboard:allow-read-image", "clipboard:allow-write-image", "dialog:allow-open",
        "dialog:allow-save", "fs:allow-read-file", "fs:allow-write-file", "global-shortcut:allow-is-registered",
        "global-shortcut:allow-register", "global-shortcut:allow-unregister", "opener:allow-open-path",
        "opener:allow-reveal-item-in-dir"}},
      {"capture-overlays", {"capture-overlay-*"}, {"core:default"}},
  };
}

/** The operations of "<group>:<permission or set>", sets expanded recursively. */
void expand(const std::vector<PermissionManifest>& manifests, const std::string& reference, std::set<std::string>& seen,
            std::set<std::string>& operations) {
  // Each reference is expanded at most once per window set, which ends cycles between sets and
  // skips repeats.
  if (!seen.insert(reference).second) return;
  // The split is at the last colon because group names hold colons: "core:window:default" gives
  // group "core:window" and name "default", and "core:default" gives group "core".
  size_t split = reference.rfind(':');
  std::string group = reference.substr(0, split);
  std::string name = reference.substr(split + 1);
  for (const auto& manifest : manifests) {
    if (manifest.group != group) continue;
    for (const auto& permission : manifest.permissions) {
      // A name matching both a permission and a set contributes both; a reference that names
      // nothing adds no operation.
      if (permission.identifier == name) operations.insert(permission.operations.begin(), permission.operations.end());
    }
    for (const auto& set : manifest.sets) {
      if (set.identifier != name) continue;
      for (const auto& member : set.members) {
        // A bare member is taken in the current group: "allow-listen" in "core:event" becomes
        // "core:event:allow-listen", which yields "event:listen".
        expand(manifests, member.find(':') == std::string::npos ? group + ":" + member : member, seen, operations);
      }
    }
  }
}

}  // namespace

bool label_pattern_matches(std::string_view pattern, std::string_view label) {
  // Greedy glob match with backtracking: star keeps the last "*" seen and resume the label
  // position it began at; on a mismatch the star absorbs one more label character and matching
  // restarts after it.
  size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // For pattern "capture-overlay-*" and label "capture-overlay-2", the "*" is met at position
      // 16 and this step moves l to 17, the label's end, so the match holds.
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match nothing, so "main*" matches "main"; an empty pattern matches only an
  // empty label.
  return p == pattern.size();
}

PermissionTables build_permission_tables() {
  // Grants start empty and are filled per window set; an operation reached from both sets gets
  // grants for "main" and for "capture-overlay-*".
  PermissionTables tables{shell_manifests(), window_permission_sets(), {}};
  for (const auto& window_set : tables.window_sets) {
    std::set<std::string> operations;
    // Fresh per window set, so one set's expansion does not hide references from the next.
    std::set<std::string> seen;
    for (const auto& permission : window_set.permissions) expand(tables.manifests, permission, seen, operations);
    for (const auto& operation : operations) {
      // Every grant made here is limited to the local origin.
      for (const auto& pattern : window_set.windows) tables.grants[operation].push_back({pattern, true});
    }
  }
  return tables;
}

bool is_operation_granted(const PermissionTables& tables, std::string_view label, bool local_origin,
                          std::string_view operation) {
  // The transparent comparator lets the string_view be looked up without building a string; an
  // operation absent from the map is refused.
  auto it = tables.grants.find(operation);
  if (it == tables.grants.end()) return false;
  for (const auto& grant : it->second) {
    // A page not of the application's own origin passes only grants not limited to it, and the
    // tables built above hold none.
    if (grant.local_origin_only && !local_origin) continue;
    if (label_pattern_matches(grant.window_pattern, label)) return true;
  }
  return false;
}

}  // namespace snapveil::config
