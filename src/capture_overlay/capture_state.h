#pragma once
// The process-wide capture state: at most one capture session, the finished image
// waiting for the main page, and the flag a capture start claims.

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/desktop_rect.h"
#include "common/poisonable_mutex.h"
#include "common/rgba_image.h"

namespace snapveil::capture_overlay {

using snapveil::RgbaImage;

struct OverlayMonitorInfo : DesktopRect {
  uint64_t index = 0;
  double scale_factor = 1.0;
  bool is_primary = false;
  DesktopRect virtual_bounds;
};

// A frozen display keeps its pixels only: the overlay page draws them as they are, and a
// PNG is made only of what is handed over (a region, one display or the whole desktop).
struct CapturedDisplay {
  RgbaImage rgba_image;
  OverlayMonitorInfo monitor_info;
};

struct DesktopPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct CaptureSession {
  std::vector<CapturedDisplay> displays;
  DesktopRect virtual_bounds{0, 0, 1, 1};
  std::optional<DesktopPoint> drag_anchor;
  bool main_was_visible = false;
  /** This capture's number among the captures of the process, counted from 1. */
  uint64_t number = 0;
};

struct CaptureState {
  PoisonableMutex<std::optional<CaptureSession>> capture_session;
  PoisonableMutex<std::optional<std::vector<uint8_t>>> pending_capture;
  std::atomic<bool> capture_active{false};
  /** How many captures have stored their session: the number of the last one. */
  std::atomic<uint64_t> captures_stored{0};
};

}  // namespace snapveil::capture_overlay
