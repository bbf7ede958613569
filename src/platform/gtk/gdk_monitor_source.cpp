/*
 * Answers monitor queries by running the GDK calls on the main thread through main_thread_.call
 * and turning logical geometry into physical pixels. Both queries report an error when there is no
 * default display.
 */
#include "platform/gtk/gdk_monitor_source.h"

#include <gdk/gdk.h>

namespace snapveil::platform::gtk {

namespace {

Monitor physical_monitor(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  // The scale is at least 1 and multiplies position and size: a 1920x1080 area at (1920, 0) with
  // scale 2 becomes 3840x2160 at (3840, 0). Negative sizes clamp to 0 before the unsigned cast,
  // and the scale is returned as the monitor's factor.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return {{area.x * scale, area.y * scale, static_cast<uint32_t>(std::max(0, area.width * scale)),
           static_cast<uint32_t>(std::max(0, area.height * scale))},
          static_cast<double>(scale)};
}

GdkDisplay* default_display() { return gdk_display_get_default(); }

}  // namespace

std::expected<std::vector<Monitor>, std::string> GdkMonitorSource::available_monitors() {
  return main_thread_.call<std::vector<Monitor>>([]() -> std::expected<std::vector<Monitor>, std::string> {
    GdkDisplay* display = default_display();
    if (!display) return std::unexpected(std::string("no display is open"));
    std::vector<Monitor> monitors;
    const int count = gdk_display_get_n_monitors(display);
    // A null monitor at an index is skipped, so the list can be shorter than the count.
    for (int i = 0; i < count; ++i) {
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(physical_monitor(monitor));
    }
    return monitors;
  });
}

std::expected<std::optional<Monitor>, std::string> GdkMonitorSource::primary_monitor() {
  return main_thread_.call<std::optional<Monitor>>([]() -> std::expected<std::optional<Monitor>, std::string> {
    GdkDisplay* display = default_display();
    if (!display) return std::unexpected(std::string("no display is open"));
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // Having no primary monitor is a success with an empty optional, not an error.
    if (!primary) return std::optional<Monitor>{};
    return std::optional<Monitor>{physical_monitor(primary)};
  });
}

}  // namespace snapveil::platform::gtk
