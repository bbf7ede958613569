/*
 * Tests the window permission tables. It checks how a window-label pattern with * wildcards
 * matches a label, and which shell operations build_permission_tables grants to the main window,
 * to capture-overlay windows, and to no window. is_operation_granted takes the tables, a window
 * label, a flag for whether the request comes from the local origin, and an operation named
 * plugin:command.
 */
#include "config/window_permissions.h"

#include <gtest/gtest.h>

namespace snapveil::config {
namespace {

TEST(WindowPermissions, LabelPatterns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  // The whole label must match. * takes any run of characters, the empty run included, and literal
  // text must line up around it. In a*b*c against aXXcYb, the first * can only reach the final b,
  // which leaves nothing for c, so the match fails.
  for (const Case& c : std::vector<Case>{{"main", "main", true},
                                         {"main", "main-2", false},
                                         {"main", "mai", false},
                                         {"capture-overlay-*", "capture-overlay-0", true},
                                         {"capture-overlay-*", "capture-overlay-17", true},
                                         {"capture-overlay-*", "capture-overlay-", true},
                                         {"capture-overlay-*", "capture-overlay", false},
                                         {"capture-overlay-*", "xcapture-overlay-1", false},
                                         {"*", "", true},
                                         {"a*b*c", "aXXbYc", true},
                                         {"a*b*c", "aXXcYb", false}}) {
    EXPECT_EQ(label_pattern_matches(c.pattern, c.label), c.matches) << c.pattern << " / " << c.label;
  }
}

TEST(WindowPermissions, GrantsByWindowKind) {
  const PermissionTables tables = build_permission_tables();
  // Granted to main only: file, clipboard image, dialog, shortcut and opener operations.
  const std::vector<std::string> main_only{"clipboard:read_image",
                                           "clipboard:write_image",
                                           "dialog:open",
                                           "dialog:save",
                                           "fs:read_file",
                                           "fs:write_file",
                                           "fs:open",
                                           "fs:write",
                                           "global-shortcut:is_registered",
                                           "global-shortcut:register",
                                           "global-shortcut:unregister",
                                           "opener:open_path",
                                           "opener:reveal_item_in_dir"};
  // Granted both to main and to any capture-overlay-* window.
  const std::vector<std::string> default_set{"event:listen",
                                             "event:emit_to",
                                             "app:version",
                                             "image:from_bytes",
                                             "menu:popup",
                                             "path:join",
                                             "resources:close",
                                             "tray:set_tooltip",
                                             "webview:webview_size",
                                             "window:cursor_position",
                                             "window:scale_factor",
                                             "window:internal_toggle_maximize",
                                             "webview:internal_toggle_devtools"};
  // Denied to every window: window and webview control over size, visibility and focus, the wider
  // file, clipboard, dialog and opener operations, unregister_all, and an operation no table
  // lists.
  const std::vector<std::string> never{"window:set_size",     "window:show",      "window:hide",
                                       "window:close",        "window:set_focus", "webview:set_webview_size",
                                       "clipboard:read_text", "fs:read_dir",      "fs:remove",
                                       "dialog:message",      "opener:open_url",  "global-shortcut:unregister_all",
                                       "unknown:operation"};
  for (const auto& operation : main_only) {
    SCOPED_TRACE(operation);
    EXPECT_TRUE(is_operation_granted(tables, "main", true, operation));
    EXPECT_FALSE(is_operation_granted(tables, "capture-overlay-0", true, operation));
  }
  for (const auto& operation : default_set) {
    SCOPED_TRACE(operation);
    EXPECT_TRUE(is_operation_granted(tables, "main", true, operation));
    EXPECT_TRUE(is_operation_granted(tables, "capture-overlay-3", true, operation));
  }
  for (const auto& operation : never) {
    SCOPED_TRACE(operation);
    EXPECT_FALSE(is_operation_granted(tables, "main", true, operation));
    EXPECT_FALSE(is_operation_granted(tables, "capture-overlay-3", true, operation));
  }
  // Other windows and other origins get no shell operation at all.
  for (const auto& operation : default_set) {
    EXPECT_FALSE(is_operation_granted(tables, "settings", true, operation));
    // A settings window matches neither set. Main loses even the shared set when the request does
    // not come from the local origin.
    EXPECT_FALSE(is_operation_granted(tables, "main", false, operation));
  }
}

TEST(WindowPermissions, TwoSetsEachGrantEntryCarriesOnePatternOfItsSet) {
  const PermissionTables tables = build_permission_tables();
  // Set order fixes the order of grant entries: event:listen has one entry per set, in the same
  // order, each holding that set's single pattern.
  ASSERT_EQ(tables.window_sets.size(), 2u);
  EXPECT_EQ(tables.window_sets[0].identifier, "main-window");
  EXPECT_EQ(tables.window_sets[1].identifier, "capture-overlays");
  const auto& listen = tables.grants.at("event:listen");
  ASSERT_EQ(listen.size(), 2u);
  EXPECT_EQ(listen[0].window_pattern, "main");
  EXPECT_EQ(listen[1].window_pattern, "capture-overlay-*");
  // Each grant entry carries the local-origin rule that the false cases above rely on.
  EXPECT_TRUE(listen[0].local_origin_only);
}

}  // namespace
}  // namespace snapveil::config
