// Grants by window label: shell operations only where the window's permission set grants
// them, the program's own commands from every window.

#include "app/page_call_route.h"

#include <gtest/gtest.h>

namespace snapveil::app {
namespace {

struct GrantCase {
  const char* label;
  const char* name;
  bool shell_operation;
  bool refused;
};

const GrantCase kGrantCases[] = {
    {"main", "fs:read_file", true, false},
    {"main", "dialog:open", true, false},
    {"main", "clipboard:write_image", true, false},
    {"main", "opener:reveal_item_in_dir", true, false},
    {"main", "event:listen", true, false},
    {"main", "take_pending_capture", false, false},
    {"capture-overlay-3", "fs:read_file", true, true},
    {"capture-overlay-3", "dialog:open", true, true},
    {"capture-overlay-3", "clipboard:read_image", true, true},
    {"capture-overlay-3", "opener:open_path", true, true},
    {"capture-overlay-3", "event:listen", true, false},
    {"capture-overlay-3", "image:from_bytes", true, false},
    {"capture-overlay-3", "get_overlay_image", false, false},
    {"evil", "fs:read_file", true, true},
    {"evil", "dialog:open", true, true},
    {"evil", "event:listen", true, true},
    {"evil", "central_session_read", false, false},
    // Look-alike labels get nothing of the shell; operations no set grants are refused to all.
    {"mainx", "fs:read_file", true, true},
    {"xcapture-overlay-3", "event:listen", true, true},
    {"main", "fs:remove", true, true},
    {"main", "opener:open_url", true, true},
};

TEST(PageCallRoute, GrantsShellOperationsByWindowLabelAndOwnCommandsToEveryWindow) {
  const auto tables = config::build_permission_tables();
  for (const GrantCase& c : kGrantCases) {
    auto route = route_page_call(tables, c.label, c.name);
    EXPECT_EQ(route.shell_operation, c.shell_operation) << c.label << " " << c.name;
    EXPECT_EQ(route.refusal.has_value(), c.refused) << c.label << " " << c.name;
  }
  EXPECT_EQ(route_page_call(tables, "capture-overlay-3", "fs:read_file").refusal,
            "The window capture-overlay-3 may not use fs:read_file.");
}

}  // namespace
}  // namespace snapveil::app
