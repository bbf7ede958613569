#pragma once
// An image the page holds by handle: its encoded bytes as they came, from the clipboard or
// from the page, with the format and size their header states. Nothing here decodes them:
// the page checks an image and decodes it in its own engine, and the clipboard takes a
// PNG's bytes as they are.

#include <cstdint>
#include <vector>

#include "platform/encoded_image_size.h"

namespace snapveil::platform::gtk {

struct ImageResource {
  std::vector<uint8_t> encoded;
  EncodedImageSize header;
};

}  // namespace snapveil::platform::gtk
