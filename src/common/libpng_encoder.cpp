#include <png.h>

#include <cstring>
#include <new>

#include "common/png_encoder.h"

namespace snapveil {
namespace {

struct WriteTarget {
  std::vector<uint8_t>* bytes;
  std::string error;
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
  bool out_of_memory = false;
  try {
    target->bytes->insert(target->bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  // An exception must not cross libpng's C frames; its own error path unwinds instead.
  if (out_of_memory) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

[[noreturn]] void raise_error(png_structp png, png_const_charp message) {
  auto* target = static_cast<WriteTarget*>(png_get_error_ptr(png));
  target->error = message ? message : "unknown libpng error";
  png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> LibpngEncoder::encode_rgba(const RgbaImage& image) {
  const uint64_t row_bytes = uint64_t{image.width} * 4;
  if (image.pixels.size() != row_bytes * image.height) {
    return std::unexpected(std::string("pixel buffer does not match the image size"));
  }
  std::vector<uint8_t> bytes;
  WriteTarget target{&bytes, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, raise_error, ignore_warning);
  if (!png) return std::unexpected(std::string("could not create the PNG writer"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("could not create the PNG header"));
  }
  // No C++ object with a destructor is created between setjmp and a possible longjmp.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(target.error);
  }
  png_set_write_fn(png, &target, append_bytes, flush_nothing);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  // One fixed filter instead of trying all five on every row: on screenshots (text, photos,
  // flat areas) "sub" comes within about 1 % of the adaptive choice's size at a fraction
  // of its time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (uint32_t row = 0; row < image.height; ++row) {
    png_write_row(png, image.pixels.data() + row * row_bytes);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace snapveil
