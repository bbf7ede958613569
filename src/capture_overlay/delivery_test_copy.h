#pragma once
// End-to-end test hook, off in normal runs: when the environment variable
// SNAPVEIL_TEST_CAPTURE_FILE names a file, every delivered capture is also written there
// (through a temporary file and a rename, so a reader never sees half a PNG). The
// end-to-end tests set it to read what a capture produced; nothing else does.

#include <cstdint>
#include <vector>

namespace snapveil::capture_overlay {

void copy_delivery_for_tests(const std::vector<uint8_t>& png);

}  // namespace snapveil::capture_overlay
