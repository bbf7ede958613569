#pragma once
// Resampling of RGBA pictures with the Lanczos3 filter (three lobes), channel by channel.

#include "common/rgba_image.h"

namespace snapveil::capture_overlay {

/** The picture resized to width x height; both must be at least 1, as must the source's sides. */
RgbaImage resize_lanczos3(const RgbaImage& source, uint32_t width, uint32_t height);

}  // namespace snapveil::capture_overlay
