#pragma once
// An application handle wired to fakes of every platform service that screen capture
// uses, with displays described as coloured rectangles.

#include <png.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_program.h"

namespace snapveil::testing {

struct Rgba {
  uint8_t r, g, b, a = 255;
  bool operator==(const Rgba&) const = default;
};

inline RgbaImage solid_image(uint32_t width, uint32_t height, Rgba colour) {
  RgbaImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = colour.r;
    image.pixels[i + 1] = colour.g;
    image.pixels[i + 2] = colour.b;
    image.pixels[i + 3] = colour.a;
  }
  return image;
}

inline Rgba pixel_at(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.pixels.data() + (size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

/** Decodes a PNG with libpng's simplified reader into RGBA. */
inline std::optional<RgbaImage> decode_png(const std::vector<uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
  return out;
}

class FailingPngEncoder : public PngEncoder {
 public:
  std::expected<std::vector<uint8_t>, std::string> encode_rgba(const RgbaImage&) override {
    return std::unexpected(std::string("encoder broke"));
  }
};

/** Fails the creation of one window label; everything else as FakeWindowHost. */
class SelectiveWindowHost : public FakeWindowHost {
 public:
  std::optional<std::string> fail_label;
  std::expected<void, std::string> create_window(const platform::WindowOptions& options) override {
    if (fail_label && options.label == *fail_label) {
      requests.push_back("create " + options.label);
      return std::unexpected(std::string("no more windows"));
    }
    return FakeWindowHost::create_window(options);
  }
};

struct CaptureFixture : FakeProgram<SelectiveWindowHost> {
  capture_overlay::CaptureState& state() { return *app.capture; }

  /** A display of the platform at (x, y), its bitmap one colour, named by its position in the list. */
  void add_display(int32_t x, int32_t y, uint32_t width, uint32_t height, Rgba colour, bool primary = false,
                   float scale = 1.0f) {
    FakeDisplay d;
    d.source = {{x, y, width, height}, "display-" + std::to_string(displays->displays.size()), scale, primary};
    d.bitmap = solid_image(width, height, colour);
    displays->displays.push_back(std::move(d));
  }

  void add_main_window(bool visible = true, bool minimized = false) {
    platform::WindowOptions options;
    options.label = "main";
    windows->windows.emplace_back("main", FakeWindow{options, visible, minimized, false});
  }

  std::vector<std::string> events_named(std::string_view name) const {
    std::vector<std::string> payloads;
    for (const auto& e : events->sent) {
      if (e.event == name) payloads.push_back(e.target + " " + e.payload_json);
    }
    return payloads;
  }
};

/** A captured display as stored in a session: a solid picture of the given size at (x, y). */
inline capture_overlay::CapturedDisplay captured_display(uint64_t index, int32_t x, int32_t y, uint32_t width,
                                                         uint32_t height, Rgba colour, bool primary = false) {
  capture_overlay::CapturedDisplay d;
  d.rgba_image = solid_image(width, height, colour);
  d.monitor_info = {{x, y, width, height}, index, 1.0, primary, {}};
  return d;
}

/** Stores a session with these displays (virtual bounds spanning them) and marks the capture active. */
inline void store_session(CaptureFixture& f, std::vector<capture_overlay::CapturedDisplay> displays,
                          bool main_was_visible = false) {
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (const auto& d : displays) {
    left = std::min<int64_t>(left, d.monitor_info.x);
    top = std::min<int64_t>(top, d.monitor_info.y);
    right = std::max<int64_t>(right, int64_t{d.monitor_info.x} + d.monitor_info.width);
    bottom = std::max<int64_t>(bottom, int64_t{d.monitor_info.y} + d.monitor_info.height);
  }
  DesktopRect bounds{0, 0, 1, 1};
  if (!displays.empty()) {
    bounds = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<uint32_t>(right - left),
              static_cast<uint32_t>(bottom - top)};
  }
  for (auto& d : displays) d.monitor_info.virtual_bounds = bounds;
  *f.state().capture_session.lock() =
      capture_overlay::CaptureSession{std::move(displays), bounds, std::nullopt, main_was_visible};
  f.state().capture_active = true;
}

}  // namespace snapveil::testing
