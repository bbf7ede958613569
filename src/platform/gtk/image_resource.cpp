/*
 * Decodes encoded image bytes into a GdkPixbuf through a GdkPixbufLoader, and backs ImageResource,
 * which holds either a pixbuf reference it owns or encoded bytes with a stated width and height.
 * pixels() decodes the bytes on its first call and checks the result against the stated size. On a
 * match it keeps the pixbuf and empties the bytes, so later calls return the same pixbuf without
 * decoding again.
 */
#include "platform/gtk/image_resource.h"

#include <utility>

namespace snapveil::platform::gtk {

std::expected<GdkPixbuf*, std::string> decode_image_bytes(std::span<const uint8_t> bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool decoded = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // Close runs even after a failed write so the loader is finished; it gets null then, so a GError
  // already set is not set a second time, and decoded stays false if either call fails.
  decoded = gdk_pixbuf_loader_close(loader, decoded ? &error : nullptr) && decoded;
  GdkPixbuf* pixbuf = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns its pixbuf, so this extra reference keeps it alive past the loader's unref and
  // passes it to the caller.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  std::string message = error && error->message ? error->message : "unknown image format";
  g_clear_error(&error);
  if (!pixbuf) return std::unexpected("Could not read the image: " + message);
  return pixbuf;
}

ImageResource::ImageResource(GdkPixbuf* pixbuf)
    : pixbuf_(pixbuf),
      size_{static_cast<uint64_t>(gdk_pixbuf_get_width(pixbuf)), static_cast<uint64_t>(gdk_pixbuf_get_height(pixbuf))} {
}

ImageResource::ImageResource(std::vector<uint8_t> encoded, EncodedImageSize size)
    : encoded_(std::move(encoded)), size_(size) {}

ImageResource::ImageResource(ImageResource&& other) noexcept
    : pixbuf_(std::exchange(other.pixbuf_, nullptr)), encoded_(std::move(other.encoded_)), size_(other.size_) {}

ImageResource::~ImageResource() {
  if (pixbuf_) g_object_unref(pixbuf_);
}

std::expected<GdkPixbuf*, std::string> ImageResource::pixels() {
  if (pixbuf_) return pixbuf_;
  auto decoded = decode_image_bytes(encoded_);
  if (!decoded) return decoded;
  // The size the page was told is the size it gets.
  if (static_cast<uint64_t>(gdk_pixbuf_get_width(*decoded)) != size_.width ||
      static_cast<uint64_t>(gdk_pixbuf_get_height(*decoded)) != size_.height) {
    g_object_unref(*decoded);
    return std::unexpected(std::string("Could not read the image: its size differs from its header"));
  }
  pixbuf_ = *decoded;
  encoded_ = {};
  return pixbuf_;
}

}  // namespace snapveil::platform::gtk
