#include "platform/gtk/web_process_memory.h"

namespace snapveil::platform::gtk {

WebKitMemoryPressureSettings* page_memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 1000);
  // Each threshold is checked against the other's current value: the strict one is raised first.
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.85);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, 5.0);
  return settings;
}

}  // namespace snapveil::platform::gtk
