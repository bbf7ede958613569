/*
 * Freezes every display into a CapturedDisplay. capture_all lists the platform's capture sources
 * and grabs one bitmap per source. It then matches each source to the shell's monitors to get
 * position, size, scale factor and primary mark. The box spanning all of these is stored in every
 * display's monitor info, so later steps can compose the whole desktop from any entry. A failed
 * listing or capture aborts the whole list. capture_displays and encode_capture turn out-of-memory
 * exceptions into error strings.
 */
#include "capture_overlay/display_capture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace snapveil::capture_overlay {

namespace {

// Not-a-number and anything below 0.5 become 0.5; for example, 0.25 gives 0.5 while 1.5 stays 1.5.
double usable_scale(double scale) { return std::isnan(scale) || scale < 0.5 ? 0.5 : scale; }

uint32_t at_least_one(uint32_t value) { return value == 0 ? 1 : value; }

}  // namespace

std::vector<DisplayGeometry> match_display_geometry(const std::vector<platform::CaptureSource>& sources,
                                                    const std::vector<std::pair<uint32_t, uint32_t>>& bitmap_sizes,
                                                    const std::vector<platform::Monitor>& monitors,
                                                    const std::optional<platform::Monitor>& primary) {
  // Marks monitors already matched, so that no monitor serves two sources.
  std::vector<bool> taken(monitors.size(), false);
  auto first_free = [&](auto matches) -> std::optional<size_t> {
    for (size_t i = 0; i < monitors.size(); ++i) {
      if (!taken[i] && matches(monitors[i])) return i;
    }
    return std::nullopt;
  };

  std::vector<DisplayGeometry> geometry;
  geometry.reserve(sources.size());
  for (size_t d = 0; d < sources.size(); ++d) {
    const auto& source = sources[d];
    const auto [bitmap_width, bitmap_height] = bitmap_sizes[d];
    // A position match wins over a size match. Example: for monitors at (0,0) and (1920,0), both
    // 1920 × 1080, a source at (1920,0) gets the second one. A source whose position matches
    // neither takes the first free monitor in list order whose size equals its bitmap.
    auto match = first_free([&](const platform::Monitor& m) { return m.x == source.x && m.y == source.y; });
    if (!match) {
      match =
          first_free([&](const platform::Monitor& m) { return m.width == bitmap_width && m.height == bitmap_height; });
    }
    DisplayGeometry g;
    if (match) {
      taken[*match] = true;
      const auto& monitor = monitors[*match];
      // The display counts as primary when the shell's primary monitor has the same rectangle, or
      // when the source itself says it is primary.
      const bool shell_primary = primary && DesktopRect{*primary} == DesktopRect{monitor};
      g = {monitor, usable_scale(monitor.scale_factor), shell_primary || source.primary};
    } else {
      // An unmatched source keeps its own position and takes its bitmap size as its desktop size.
      g = {{source.x, source.y, bitmap_width, bitmap_height},
           usable_scale(static_cast<double>(source.scale_factor)),
           source.primary};
    }
    // Widening zero sides to 1 keeps every display non-empty for the bounds and for composing.
    g.width = at_least_one(g.width);
    g.height = at_least_one(g.height);
    geometry.push_back(g);
  }
  return geometry;
}

DesktopRect virtual_bounds_of(const std::vector<DisplayGeometry>& geometry) {
  if (geometry.empty()) return {0, 0, 1, 1};
  // The box is accumulated in 64 bits so that g.x + g.width cannot overflow.
  int64_t left = std::numeric_limits<int64_t>::max();
  int64_t top = left;
  int64_t right = std::numeric_limits<int64_t>::min();
  int64_t bottom = right;
  for (const auto& g : geometry) {
    left = std::min<int64_t>(left, g.x);
    top = std::min<int64_t>(top, g.y);
    right = std::max<int64_t>(right, int64_t{g.x} + g.width);
    bottom = std::max<int64_t>(bottom, int64_t{g.y} + g.height);
  }
  // Each side is clamped to between 1 and the largest uint32_t.
  auto side = [](int64_t length) {
    return static_cast<uint32_t>(std::clamp<int64_t>(length, 1, std::numeric_limits<uint32_t>::max()));
  };
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), side(right - left), side(bottom - top)};
}

std::expected<std::vector<uint8_t>, std::string> encode_capture(const CaptureHandle& app, const RgbaImage& image) {
  std::expected<std::vector<uint8_t>, std::string> encoded;
  try {
    // An allocation failure inside the encoder reads "Could not encode the captured image: out of
    // memory".
    encoded = app.png->encode_rgba(image);
  } catch (const std::bad_alloc&) {
    encoded = std::unexpected(std::string("out of memory"));
  }
  if (!encoded) return std::unexpected("Could not encode the captured image: " + encoded.error());
  return encoded;
}

namespace {

std::expected<std::vector<CapturedDisplay>, std::string> capture_all(const CaptureHandle& app) {
  if (!app.displays) return std::unexpected(std::string("Could not list displays: display capture is not available"));
  auto sources = app.displays->list_displays();
  if (!sources) return std::unexpected("Could not list displays: " + sources.error());
  if (sources->empty()) return std::unexpected(std::string("The desktop did not report any displays to capture."));

  std::vector<platform::Monitor> monitors;
  std::optional<platform::Monitor> primary;
  // Without the shell's monitor list, every source falls back to its own geometry in
  // match_display_geometry.
  if (app.monitors) {
    if (auto listed = app.monitors->available_monitors()) monitors = std::move(*listed);
    if (auto reported = app.monitors->primary_monitor()) primary = *reported;
  }

  std::vector<RgbaImage> bitmaps;
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  bitmaps.reserve(sources->size());
  for (const auto& source : *sources) {
    // The first failed capture discards the bitmaps already taken.
    auto bitmap = app.displays->capture(source);
    if (!bitmap) return std::unexpected("Could not capture a display: " + bitmap.error());
    sizes.emplace_back(bitmap->width, bitmap->height);
    bitmaps.push_back(std::move(*bitmap));
  }
  // sizes is parallel to sources, which match_display_geometry relies on when it indexes both by
  // d.
  const auto geometry = match_display_geometry(*sources, sizes, monitors, primary);
  const DesktopRect bounds = virtual_bounds_of(geometry);

  std::vector<CapturedDisplay> displays;
  displays.reserve(bitmaps.size());
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const auto& g = geometry[i];
    // The index i follows capture order; confirm_fullscreen_capture uses it to pick one display.
    displays.push_back({std::move(bitmaps[i]), OverlayMonitorInfo{g, i, g.scale_factor, g.primary, bounds}});
  }
  return displays;
}

}  // namespace

std::expected<std::vector<CapturedDisplay>, std::string> capture_displays(const CaptureHandle& app) {
  try {
    return capture_all(app);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("Could not capture a display: out of memory"));
  }
}

}  // namespace snapveil::capture_overlay
