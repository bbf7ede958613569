#pragma once
// The `capture_desktop` command: the whole desktop captured while the calling window is
// out of the way.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "capture_overlay/capture_handle.h"

namespace snapveil::capture_overlay {

/** Hides the calling window when visible, waits 180 ms, captures, then shows and focuses it. */
std::expected<std::vector<uint8_t>, std::string> capture_desktop(const CaptureHandle& app,
                                                                 std::string_view window_label);

}  // namespace snapveil::capture_overlay
