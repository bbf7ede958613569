#include "capture_overlay/region_capture_start.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "capture_overlay/capture_handover.h"
#include "capture_overlay/capture_session_end.h"
#include "capture_overlay/display_capture.h"
#include "capture_overlay/overlay_windows.h"
#include "capture_overlay/prepared_overlays.h"

namespace snapveil::capture_overlay {

namespace {

constexpr std::string_view kMain = "main";
constexpr auto kHideSettleTime = std::chrono::milliseconds(180);

/** A physical length whose logical length is raised to at least 100 pixels. */
uint32_t requested_side(uint32_t physical, double scale) {
  const double logical = std::max(physical / scale, 100.0);
  return static_cast<uint32_t>(std::min(std::llround(logical * scale), static_cast<long long>(UINT32_MAX)));
}

/** Hides the main window when it is visible and not minimized; true when it did. */
bool hide_main_window_in_view(const CaptureHandle& app) {
  if (!app.windows->has_window(kMain)) return false;
  auto visible = app.windows->is_visible(kMain);
  if (!visible || !*visible) return false;
  auto minimized = app.windows->is_minimized(kMain);
  if (minimized && *minimized) return false;
  (void)app.windows->hide(kMain);
  return true;
}

void report_failure(const CaptureHandle& app, const std::string& message) {
  (void)app.events->emit_to(kMain, kCaptureErrorEvent, nlohmann::json(message).dump());
}

}  // namespace

platform::WindowOptions overlay_window_options(const OverlayMonitorInfo& info) {
  const std::string n = std::to_string(info.index);
  platform::WindowOptions options;
  options.label = std::string(kOverlayLabelPrefix) + n;
  options.url = "index.html?overlay=" + n;
  options.title = std::string(kOverlayTitle);
  options.x = info.x;
  options.y = info.y;
  options.width = requested_side(info.width, info.scale_factor);
  options.height = requested_side(info.height, info.scale_factor);
  options.decorations = false;
  options.resizable = false;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.visible = false;
  options.focused = false;
  options.kept_when_destroyed = true;
  options.page_seen_when_ready = true;
  return options;
}

std::expected<void, std::string> start_region_capture(const CaptureHandle& app) {
  auto& state = capture_state(app);
  bool expected_idle = false;
  if (!state.capture_active.compare_exchange_strong(expected_idle, true)) {
    for (const auto& label : list_capture_overlay_labels(app.windows->window_labels())) {
      (void)app.windows->focus(label);
    }
    return {};
  }

  const bool main_was_visible = hide_main_window_in_view(app);
  if (main_was_visible) app.sleeper->sleep_for(kHideSettleTime);

  auto displays = capture_displays(app);
  if (!displays) {
    end_capture_session(app);
    if (main_was_visible) show_main_window(app);
    return std::unexpected(displays.error());
  }

  std::vector<OverlayMonitorInfo> monitors;
  for (const auto& display : *displays) monitors.push_back(display.monitor_info);
  const DesktopRect bounds = monitors.empty() ? DesktopRect{0, 0, 1, 1} : monitors.front().virtual_bounds;

  const uint64_t number = state.captures_stored.fetch_add(1) + 1;
  {
    std::optional<CaptureSession> replaced;
    auto session = state.capture_session.lock();
    if (!session.poisoned()) {
      replaced =
          std::exchange(*session, CaptureSession{std::move(*displays), bounds, std::nullopt, main_was_visible, number});
    }
  }
  const std::string capture_event = nlohmann::ordered_json{{"capture", number}}.dump();

  close_capture_overlays(app);
  discard_surplus_overlays(app, monitors.size());

  for (const auto& info : monitors) {
    const auto options = overlay_window_options(info);
    if (auto created = app.windows->create_window(options); !created) {
      end_capture_session(app);
      return std::unexpected("Could not open capture overlay: " + created.error());
    }
    // The window paints its display's frozen picture itself until its page has rendered;
    // read in place from the session, without a copy of the pixels.
    {
      auto session = state.capture_session.lock();
      if (!session.poisoned() && *session && info.index < (*session)->displays.size()) {
        app.windows->set_backdrop(options.label, (*session)->displays[info.index].rgba_image, kOverlayVeil);
      }
    }
    // A kept page starts over with this capture; a new one starts as it loads.
    (void)app.events->emit_to(options.label, kOverlayCaptureEvent, capture_event);
    (void)app.windows->set_position(options.label, info.x, info.y);
    (void)app.windows->set_size(options.label, info.width, info.height);
    (void)app.windows->show(options.label);
    // Keep-above alone leaves panels and docks on top under some window managers. Asked
    // once the window is shown in its place, so the window manager keeps it on its display.
    (void)app.windows->cover_display(options.label, info.x, info.y);
    if (info.is_primary) (void)app.windows->focus(options.label);
  }
  return {};
}

void trigger_region_capture(const CaptureHandle& app) {
  auto started = app.threads->spawn("", [app] { open_overlays_or_report(app); });
  if (!started) report_failure(app, "Could not start the screen capture: " + started.error());
}

void open_overlays_or_report(CaptureHandle app) {
  if (auto started = start_region_capture(app); !started) report_failure(app, started.error());
}

void open_overlays_detached(CaptureHandle app) { (void)start_region_capture(app); }

}  // namespace snapveil::capture_overlay
