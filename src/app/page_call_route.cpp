/*
 * Splits page call names into program commands and shell operations, and checks a window's grant
 * for the latter.
 */
#include "app/page_call_route.h"

namespace snapveil::app {

PageCallRoute route_page_call(const config::PermissionTables& tables, std::string_view window_label,
                              std::string_view name) {
  // A name without ':' is a program command: not a shell operation, and no refusal.
  if (name.find(':') == std::string_view::npos) return {};
  if (config::is_operation_granted(tables, window_label, true, name)) return {true, std::nullopt};
  return {true, "The window " + std::string(window_label) + " may not use " + std::string(name) + "."};
}

}  // namespace snapveil::app
