#pragma once
// Cutting one rectangle of the virtual desktop out of the captured displays onto an
// opaque black canvas.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "capture_overlay/capture_state.h"

namespace snapveil::capture_overlay {

inline constexpr uint32_t kMaxCaptureSide = 32768;
inline constexpr std::string_view kRegionTooLarge = "The selected capture region is too large.";
inline constexpr std::string_view kRegionTooSmall = "Select a region at least 2×2 pixels.";
inline constexpr std::string_view kRegionOutside = "The selected region fell outside the captured displays.";
inline constexpr std::string_view kRegionNoMemory = "Not enough memory for the selected capture region.";

/** The size rule of whole-desktop captures: at least 2 and at most 32768 pixels a side. */
std::optional<std::string> check_fullscreen_region_size(const DesktopRect& region);

/**
 * The region's pixels, displays laid over each other in list order, uncovered parts
 * opaque black. A display whose picture differs from its reported size is resampled
 * with Lanczos3. The caller has applied the size limits.
 */
std::expected<RgbaImage, std::string> compose_region(const DesktopRect& region,
                                                     const std::vector<CapturedDisplay>& displays);

}  // namespace snapveil::capture_overlay
