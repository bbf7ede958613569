#pragma once
// Which way a page call goes: the program's own commands go to the dispatcher from every
// window; the shell's page operations ("<group>:<operation>") only from a window whose
// permission set grants them.

#include <optional>
#include <string>
#include <string_view>

#include "config/window_permissions.h"

namespace snapveil::app {

struct PageCallRoute {
  bool shell_operation = false;
  std::optional<std::string> refusal;  // set when the window may not call the operation
};

PageCallRoute route_page_call(const config::PermissionTables& tables, std::string_view window_label,
                              std::string_view name);

}  // namespace snapveil::app
