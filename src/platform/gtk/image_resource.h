#pragma once
// An image the page holds by handle: decoded pixels, or an encoded image (a clipboard's)
// whose size was read from its header and whose pixels are decoded only when they are first
// asked for. A page that refuses an image by its size never has it decoded.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/encoded_image_size.h"

namespace snapveil::platform::gtk {

/** Decodes an image file with the pixbuf loaders; the loader's message when it cannot. */
std::expected<GdkPixbuf*, std::string> decode_image_bytes(std::span<const uint8_t> bytes);

class ImageResource {
 public:
  /** Takes over the reference of `pixbuf`. */
  explicit ImageResource(GdkPixbuf* pixbuf);
  ImageResource(std::vector<uint8_t> encoded, EncodedImageSize size);
  ImageResource(ImageResource&& other) noexcept;
  ImageResource& operator=(ImageResource&&) = delete;
  ~ImageResource();

  uint64_t width() const { return size_.width; }
  uint64_t height() const { return size_.height; }
  /** The pixels, decoded now when they were not yet; owned by the resource. */
  std::expected<GdkPixbuf*, std::string> pixels();

 private:
  GdkPixbuf* pixbuf_ = nullptr;
  std::vector<uint8_t> encoded_;
  EncodedImageSize size_;
};

}  // namespace snapveil::platform::gtk
