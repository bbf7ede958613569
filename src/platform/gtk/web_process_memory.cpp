#include "platform/gtk/web_process_memory.h"

#include <glib.h>

namespace snapveil::platform::gtk {

void keep_large_blocks_out_of_web_process_heaps() { g_setenv("MALLOC_MMAP_THRESHOLD_", "131072", FALSE); }

WebKitMemoryPressureSettings* page_memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 1000);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.4);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, 1.0);
  return settings;
}

}  // namespace snapveil::platform::gtk
