/*
 * Copies each delivered PNG to the file named by SNAPVEIL_TEST_CAPTURE_FILE, and does nothing when
 * that variable is unset or empty.
 */
#include "capture_overlay/delivery_test_copy.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace snapveil::capture_overlay {

void copy_delivery_for_tests(const std::vector<uint8_t>& png) {
  const char* target = std::getenv("SNAPVEIL_TEST_CAPTURE_FILE");
  if (!target || !*target) return;
  const std::string partial = std::string(target) + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // When the write fails, the function returns before renaming, so the target file is not
    // replaced.
    if (!out) return;
  }
  std::rename(partial.c_str(), target);
}

}  // namespace snapveil::capture_overlay
