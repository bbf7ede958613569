// Capture timings on the X display named by DISPLAY, through the program's own X11
// capture and GDK monitors: `capture()` of each display, `capture_displays` (every display
// frozen with its geometry), `compose_region` of the whole desktop, and the PNG encoding
// of a region handed to the workspace. Prints medians; asserts no time.

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_handle.h"
#include "capture_overlay/compose_region.h"
#include "capture_overlay/display_capture.h"
#include "platform/gtk/gdk_monitor_source.h"
#include "platform/gtk/x11_screen_capture.h"
#include "platform/main_thread_queue.h"

namespace {

constexpr int kRuns = 9;

/** Median of `kRuns` timed calls of `body` in milliseconds; nothing when a call fails. */
std::optional<double> median_ms(const std::function<bool()>& body) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) return std::nullopt;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

/** Times the encoding of `region` of the desktop as handed to the workspace; false on failure. */
bool report_encode(const snapveil::app::AppHandle& app, const snapveil::DesktopRect& region,
                   const std::vector<snapveil::capture_overlay::CapturedDisplay>& displays, const char* what) {
  auto composed = snapveil::capture_overlay::compose_region(region, displays);
  if (!composed) {
    std::fprintf(stderr, "compose_region failed: %s\n", composed.error().c_str());
    return false;
  }
  size_t size = 0;
  const auto encode = median_ms([&] {
    auto png = app.png->encode_rgba(*composed);
    if (png) size = png->size();
    return png.has_value();
  });
  if (!encode) return false;
  std::printf("PNG encode of the handed-over region (%s, %ux%u): median %.1f ms of %d, %zu bytes\n", what, region.width,
              region.height, *encode, kRuns, size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "capture bench: no X display (DISPLAY is not set or cannot be opened)\n");
    return 1;
  }
  // Everything runs on this, the main thread, so main-thread calls run inline.
  snapveil::platform::MainThreadQueue main_thread([] {});
  snapveil::app::AppHandle app;
  auto screen = std::make_shared<snapveil::platform::gtk::X11ScreenCapture>(main_thread);
  app.displays = screen;
  app.cursor = screen;
  app.monitors = std::make_shared<snapveil::platform::gtk::GdkMonitorSource>(main_thread);

  auto sources = screen->list_displays();
  if (!sources || sources->empty()) return 1;
  for (size_t i = 0; i < sources->size(); ++i) {
    const auto& source = (*sources)[i];
    const auto grab = median_ms([&] { return screen->capture(source).has_value(); });
    if (!grab) return 1;
    std::printf("capture() of display %zu (%ux%u): median %.2f ms of %d\n", i, source.width, source.height, *grab,
                kRuns);
  }

  std::vector<snapveil::capture_overlay::CapturedDisplay> displays;
  const auto capture = median_ms([&] {
    auto captured = snapveil::capture_overlay::capture_displays(app);
    if (!captured) {
      std::fprintf(stderr, "capture_displays failed: %s\n", captured.error().c_str());
      return false;
    }
    displays = std::move(*captured);
    return true;
  });
  if (!capture || displays.empty()) return 1;
  std::printf("capture_displays, every display frozen (%zu displays): median %.1f ms of %d\n", displays.size(),
              *capture, kRuns);

  const auto bounds = displays.front().monitor_info.virtual_bounds;
  const auto compose = median_ms([&] {
    auto composed = snapveil::capture_overlay::compose_region(bounds, displays);
    if (!composed) std::fprintf(stderr, "compose_region failed: %s\n", composed.error().c_str());
    return composed.has_value();
  });
  if (!compose) return 1;
  std::printf("compose_region of the whole desktop (%ux%u): median %.1f ms of %d\n", bounds.width, bounds.height,
              *compose, kRuns);

  // A dragged region across the busy part of the desktop, and one display taken whole.
  const auto& first = displays.front().monitor_info;
  const snapveil::DesktopRect region{first.x + static_cast<int32_t>(first.width) - 640, first.y + 100, 1280, 720};
  const snapveil::DesktopRect whole{first.x, first.y, first.width, first.height};
  if (!report_encode(app, region, displays, "dragged region") || !report_encode(app, whole, displays, "one display")) {
    return 1;
  }
  return 0;
}
