#pragma once
// Taking one display or all displays whole: from the open session, or captured afresh.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "capture_overlay/capture_handle.h"
#include "capture_overlay/capture_number.h"

namespace snapveil::capture_overlay {

/** One display's stored PNG (with an index) or all displays composed (without), then delivered. */
std::expected<void, std::string> confirm_fullscreen_capture(const CaptureHandle& app,
                                                            std::optional<uint64_t> monitor_index,
                                                            CaptureNumber capture = std::nullopt);

/** Every display captured now and composed over their bounding box; touches no capture state. */
std::expected<std::vector<uint8_t>, std::string> capture_virtual_desktop(const CaptureHandle& app);

}  // namespace snapveil::capture_overlay
