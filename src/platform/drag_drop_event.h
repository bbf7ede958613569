#pragma once
// The shell's drag-and-drop event: files dragged from another program onto the main
// window are reported to its page as one native event, `{ type, paths, position }`, with
// type "enter", "over", "drop" or "leave", the local paths of the dragged files and the
// pointer in physical pixels of the web view (null for "leave"). The page listens to it
// under the same name (DESKTOP_DRAG_DROP_EVENT in ui/workspace/desktop_drop.ts).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_scope.h"

namespace snapveil::platform {

inline constexpr std::string_view kDragDropEvent = "shell:drag-drop";

enum class DragDropType { enter, over, drop, leave };

struct DropPosition {
  int64_t x = 0;
  int64_t y = 0;
};

/** The event's payload as compact JSON text. */
std::string drag_drop_payload(DragDropType type, const std::vector<std::string>& paths,
                              std::optional<DropPosition> position);

/** Admits each dropped path into the file scope; the canonical forms of those admitted, in order. */
std::vector<std::string> admit_dropped_paths(FileScope& scope, const std::vector<std::string>& paths);

}  // namespace snapveil::platform
