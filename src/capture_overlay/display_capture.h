#pragma once
// Freezing every display: pixels, geometry on the virtual desktop, scale factor and the
// primary mark.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "capture_overlay/capture_handle.h"
#include "common/desktop_rect.h"

namespace snapveil::capture_overlay {

/** Geometry of one display as worked out from the platform and the shell's monitors. */
struct DisplayGeometry : DesktopRect {
  double scale_factor = 1.0;
  bool primary = false;

  bool operator==(const DisplayGeometry&) const = default;
};

/**
 * Geometry of each display (bitmap sizes in `bitmap_sizes`, same order), matched to the
 * shell's monitors first by position, then by size; no monitor serves two displays.
 */
std::vector<DisplayGeometry> match_display_geometry(const std::vector<platform::CaptureSource>& sources,
                                                    const std::vector<std::pair<uint32_t, uint32_t>>& bitmap_sizes,
                                                    const std::vector<platform::Monitor>& monitors,
                                                    const std::optional<platform::Monitor>& primary);

/** The rectangle spanning all geometries; 0, 0, 1 x 1 when there is none. Never overflows. */
DesktopRect virtual_bounds_of(const std::vector<DisplayGeometry>& geometry);

/** "Could not encode the captured image: {}" on failure. */
std::expected<std::vector<uint8_t>, std::string> encode_capture(const CaptureHandle& app, const RgbaImage& image);

/** Every display in capture order; nothing partly built on failure. */
std::expected<std::vector<CapturedDisplay>, std::string> capture_displays(const CaptureHandle& app);

}  // namespace snapveil::capture_overlay
