/*
 * Builds one RGBA image of a desktop rectangle from the frozen displays of a capture. compose
 * first makes sure the region meets at least one display. It then fills an opaque black canvas and
 * blends each display's overlap onto it with source-over, in list order. A display is copied
 * straight from its picture when the picture's pixel size equals its reported size; otherwise the
 * matching source rectangle is cut out and resampled with Lanczos3 to the overlap size.
 * compose_region wraps compose so that allocation failures return an error string instead of
 * throwing.
 */
#include "capture_overlay/compose_region.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "capture_overlay/lanczos_resize.h"

namespace snapveil::capture_overlay {

namespace {

/** Source-over with straight alpha, one pixel. */
void blend_pixel(uint8_t* dst, const uint8_t* src) {
  // A fully opaque source replaces the pixel and a fully transparent one leaves it alone, so only
  // partial alpha pays for the float blend.
  const uint8_t sa = src[3];
  if (sa == 255) {
    std::memcpy(dst, src, 4);
    return;
  }
  if (sa == 0) return;
  const float a = sa / 255.0f;
  const float da = dst[3] / 255.0f;
  // Colours stay straight rather than premultiplied, hence the division by out_a, which is above
  // zero because a is. Example: source alpha 128 (0.502) over destination alpha 255 gives out_a =
  // 0.502 + 1 × 0.498 = 1.0.
  const float out_a = a + da * (1.0f - a);
  for (int c = 0; c < 3; ++c) {
    const float value = (src[c] * a + dst[c] * da * (1.0f - a)) / out_a;
    dst[c] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
  }
  dst[3] = static_cast<uint8_t>(std::clamp(std::lround(out_a * 255.0f), 0L, 255L));
}

/** Lays `width` x `height` pixels of `src` (row stride in pixels) over the canvas at (cx, cy). */
void lay_over(RgbaImage& canvas, uint64_t cx, uint64_t cy, const uint8_t* src, uint64_t src_stride, uint64_t width,
              uint64_t height) {
  for (uint64_t j = 0; j < height; ++j) {
    // The caller keeps cx + width within the canvas width and cy + height within its height, so
    // the row never runs past the canvas.
    uint8_t* dst = canvas.pixels.data() + ((cy + j) * canvas.width + cx) * 4;
    const uint8_t* row = src + j * src_stride * 4;
    for (uint64_t i = 0; i < width; ++i) blend_pixel(dst + i * 4, row + i * 4);
  }
}

/** A copy of the picture's rectangle, first clipped to the picture. */
RgbaImage copy_rect(const RgbaImage& picture, uint64_t left, uint64_t top, uint64_t width, uint64_t height) {
  // Left and top are clamped first so that picture.width - left and picture.height - top cannot
  // wrap; a rectangle wholly outside the picture yields a 0 × 0 part.
  left = std::min<uint64_t>(left, picture.width);
  top = std::min<uint64_t>(top, picture.height);
  width = std::min<uint64_t>(width, picture.width - left);
  height = std::min<uint64_t>(height, picture.height - top);
  RgbaImage part{static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::vector<uint8_t>(width * height * 4)};
  for (uint64_t j = 0; j < height; ++j) {
    const uint8_t* from = picture.pixels.data() + ((top + j) * picture.width + left) * 4;
    std::memcpy(part.pixels.data() + j * width * 4, from, width * 4);
  }
  return part;
}

// Keeps the value within 0 to 2^32 - 1, so it still fits the uint32_t image sizes it is later cast
// to.
uint64_t to_u32_range(double value) { return static_cast<uint64_t>(std::clamp(value, 0.0, 4294967295.0)); }

std::expected<RgbaImage, std::string> compose(const DesktopRect& region, const std::vector<CapturedDisplay>& displays) {
  const int64_t x0 = region.x;
  const int64_t y0 = region.y;
  // Ends are computed in 64 bits because x + width can pass the int32_t range.
  const int64_t x1 = x0 + region.width;
  const int64_t y1 = y0 + region.height;

  // Whether the region meets any display is known before the canvas is made, so a
  // region that meets none costs no allocation.
  const bool meets_any = std::ranges::any_of(displays, [&](const CapturedDisplay& display) {
    const auto& info = display.monitor_info;
    return std::min(x1, int64_t{info.x} + info.width) > std::max(x0, int64_t{info.x}) &&
           std::min(y1, int64_t{info.y} + info.height) > std::max(y0, int64_t{info.y});
  });
  if (!meets_any) return std::unexpected(std::string(kRegionOutside));

  // Every pixel starts black with alpha 255, so any part no display covers stays opaque black.
  RgbaImage canvas{region.width, region.height, {}};
  canvas.pixels.resize(uint64_t{region.width} * region.height * 4);
  for (size_t i = 3; i < canvas.pixels.size(); i += 4) canvas.pixels[i] = 255;

  for (const auto& display : displays) {
    const auto& info = display.monitor_info;
    const int64_t dx = info.x;
    const int64_t dy = info.y;
    const int64_t dw = info.width;
    const int64_t dh = info.height;
    // The intersection of the region with the display; an empty one is skipped.
    const int64_t left = std::max(x0, dx);
    const int64_t right = std::min(x1, dx + dw);
    const int64_t top = std::max(y0, dy);
    const int64_t bottom = std::min(y1, dy + dh);
    if (right <= left || bottom <= top) continue;

    const RgbaImage& picture = display.rgba_image;
    const uint64_t bw = picture.width;
    const uint64_t bh = picture.height;
    // Skipping zero sizes keeps the scale ratios below free of division by zero.
    if (dw == 0 || dh == 0 || bw == 0 || bh == 0) continue;
    const uint64_t iw = right - left;
    const uint64_t ih = bottom - top;
    // These offsets cannot be negative: left is at least both x0 and dx, and top is at least both
    // y0 and dy.
    const uint64_t ox = left - dx;
    const uint64_t oy = top - dy;
    const uint64_t cx = left - x0;
    const uint64_t cy = top - y0;

    if (bw == static_cast<uint64_t>(dw) && bh == static_cast<uint64_t>(dh)) {
      lay_over(canvas, cx, cy, picture.pixels.data() + (oy * bw + ox) * 4, bw, iw, ih);
      continue;
    }
    // Example: a display reports 1920 wide but its picture is 3840. An overlap 100 px in and 200
    // wide maps to sx = floor(100 × 3840 / 1920) = 200 and sw = round(200 × 2) = 400, which is
    // later resampled down to 200.
    const uint64_t sx = to_u32_range(std::floor(static_cast<double>(ox) * bw / dw));
    const uint64_t sy = to_u32_range(std::floor(static_cast<double>(oy) * bh / dh));
    uint64_t sw = to_u32_range(std::round(static_cast<double>(iw) * bw / dw));
    uint64_t sh = to_u32_range(std::round(static_cast<double>(ih) * bh / dh));
    // Rounding can ask for zero columns or for more than remain after sx. The clamp keeps the
    // request between 1 and the columns left, and copy_rect still clips when sx lies past the
    // picture.
    sw = std::clamp<uint64_t>(sw, 1, std::max<uint64_t>(sx < bw ? bw - sx : 0, 1));
    sh = std::clamp<uint64_t>(sh, 1, std::max<uint64_t>(sy < bh ? bh - sy : 0, 1));
    RgbaImage part = copy_rect(picture, sx, sy, sw, sh);
    // sx or sy past the picture edge leaves an empty part, which covers nothing.
    if (part.width == 0 || part.height == 0) continue;
    if (part.width != iw || part.height != ih) {
      part = resize_lanczos3(part, static_cast<uint32_t>(iw), static_cast<uint32_t>(ih));
    }
    // After resampling, part.width equals iw, so it serves as the source stride.
    lay_over(canvas, cx, cy, part.pixels.data(), part.width, iw, ih);
  }
  return canvas;
}

}  // namespace

std::optional<std::string> check_fullscreen_region_size(const DesktopRect& region) {
  // Both sides are checked for the 2-pixel minimum before either is checked for the 32768 maximum.
  if (region.width < 2 || region.height < 2) return std::string(kRegionTooSmall);
  if (region.width > kMaxCaptureSide || region.height > kMaxCaptureSide) return std::string(kRegionTooLarge);
  return std::nullopt;
}

std::expected<RgbaImage, std::string> compose_region(const DesktopRect& region,
                                                     const std::vector<CapturedDisplay>& displays) {
  // Sizing the canvas or the parts can throw bad_alloc or length_error for huge regions; both come
  // back as kRegionNoMemory.
  try {
    return compose(region, displays);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kRegionNoMemory));
  } catch (const std::length_error&) {
    return std::unexpected(std::string(kRegionNoMemory));
  }
}

}  // namespace snapveil::capture_overlay
