#pragma once
// The display-capture platform: the list of displays in capture order and the pixels
// of one display at its physical resolution.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/desktop_rect.h"
#include "common/rgba_image.h"

namespace snapveil::platform {

/** A display as the platform reports it: its place and size, and its own name. */
struct CaptureSource : DesktopRect {
  std::string name;
  float scale_factor = 1.0f;
  bool primary = false;
};

class DisplayCapturer {
 public:
  virtual ~DisplayCapturer() = default;
  /**
   * The displays in capture order. Window requests queued before this call (such as
   * the destroys of earlier overlays) have taken effect on the display server when it
   * returns, so pixels captured afterwards no longer show those windows.
   */
  virtual std::expected<std::vector<CaptureSource>, std::string> list_displays() = 0;
  /** The display's whole area at physical resolution; every pixel opaque. */
  virtual std::expected<RgbaImage, std::string> capture(const CaptureSource& display) = 0;
};

}  // namespace snapveil::platform
