/*
 * Returns a non-empty DESKTOP_STARTUP_ID from the launcher as it is; otherwise it builds an id
 * from the X server time, or returns empty when no time is available.
 */
#include "platform/gtk/own_startup_id.h"

#include <cstdlib>

#include "platform/gtk/x_server_time.h"
#include "platform/startup_id.h"

namespace snapveil::platform::gtk {

std::string own_startup_id() {
  const char* launcher = std::getenv("DESKTOP_STARTUP_ID");
  if (launcher && launcher[0] != '\0') return launcher;
  auto time = x_server_time();
  return time ? startup_id_for_time(static_cast<uint32_t>(*time)) : std::string();
}

}  // namespace snapveil::platform::gtk
