// Freezing the displays: matching them to the shell's monitors, the virtual bounds,
// failures that leave nothing behind, and the PNG encoding.

#include <gtest/gtest.h>

#include <cmath>

#include "capture_fixture.h"
#include "capture_overlay/display_capture.h"

namespace snapveil::capture_overlay {
namespace {

using platform::CaptureSource;
using platform::Monitor;

// The table lists what the platform reports for each source, the size of each captured bitmap in
// the same order, the shell's monitors and primary, and the geometry expected for each source.
struct MatchCase {
  const char* name;
  std::vector<CaptureSource> sources;
  std::vector<std::pair<uint32_t, uint32_t>> bitmaps;
  std::vector<Monitor> monitors;
  std::optional<Monitor> primary;
  std::vector<DisplayGeometry> expected;
};

TEST(MatchDisplayGeometry, Table) {
  // This monitor has the non-1 scale 1.25, so the tests can see whose scale ends up in the result.
  const Monitor left{{-1920, 0, 1920, 1080}, 1.0};
  const Monitor right{{0, 0, 2560, 1440}, 1.25};
  // In the second case the bitmap size 2560 x 1440 equals the right monitor's size, so that
  // monitor is chosen; in the fourth, the 0 x 300 bitmap gives the size and its zero width becomes
  // 1.
  const std::vector<MatchCase> cases = {
      {"matched by position takes the monitor's geometry and the shell's primary",
       {{{-1920, 0, 1920, 1080}, "a", 1.0f, false}, {{0, 0, 2048, 1152}, "b", 1.0f, true}},
       {{1920, 1080}, {2048, 1152}},
       {right, left},
       left,
       {{{-1920, 0, 1920, 1080}, 1.0, true}, {{0, 0, 2560, 1440}, 1.25, true}}},
      {"no position match falls back to the bitmap size",
       {{{5000, 5000, 10, 10}, "a", 1.0f, false}},
       {{2560, 1440}},
       {left, right},
       std::nullopt,
       {{{0, 0, 2560, 1440}, 1.25, false}}},
      {"two monitors of one size serve two displays in order",
       {{{7, 7, 0, 0}, "a", 1.0f, false}, {{9, 9, 0, 0}, "b", 1.0f, false}},
       {{800, 600}, {800, 600}},
       {{{100, 0, 800, 600}, 1.0}, {{900, 0, 800, 600}, 2.0}},
       std::nullopt,
       {{{100, 0, 800, 600}, 1.0, false}, {{900, 0, 800, 600}, 2.0, false}}},
      {"unmatched keeps the platform's place and scale, raised to 0.5; a zero side becomes 1",
       {{{-10, -20, 0, 0}, "a", 0.25f, true}},
       {{0, 300}},
       {},
       std::nullopt,
       {{{-10, -20, 1, 300}, 0.5, true}}},
      {"a shell scale of 0.3 or not a number becomes 0.5",
       {{{0, 0, 0, 0}, "a", 1.0f, false}, {{10, 0, 0, 0}, "b", 1.0f, false}},
       {{10, 10}, {10, 10}},
       {{{0, 0, 10, 10}, 0.3}, {{10, 0, 10, 10}, std::nan("")}},
       std::nullopt,
       {{{0, 0, 10, 10}, 0.5, false}, {{10, 0, 10, 10}, 0.5, false}}},
  };
  for (const auto& c : cases) {
    // Each case's name is streamed into the failure message.
    EXPECT_EQ(match_display_geometry(c.sources, c.bitmaps, c.monitors, c.primary), c.expected) << c.name;
  }
}

TEST(VirtualBounds, SpanAllDisplaysWithNegativeOriginsAndNeverOverflow) {
  // With no displays the bounds are a 1 x 1 rectangle at the origin, never zero-sized.
  EXPECT_EQ(virtual_bounds_of({}), (DesktopRect{0, 0, 1, 1}));
  // x runs from -1920 to 2560, giving a width of 4480; the height is the taller display's 1440.
  EXPECT_EQ(virtual_bounds_of({{{-1920, 0, 1920, 1080}, 1.0, false}, {{0, 0, 2560, 1440}, 1.0, true}}),
            (DesktopRect{-1920, 0, 4480, 1440}));
  // y runs from -1080 to 1080, giving a height of 2160; x runs from 0 to 2560.
  EXPECT_EQ(virtual_bounds_of({{{0, -1080, 1920, 1080}, 1.0, false}, {{1920, 0, 640, 1080}, 1.0, false}}),
            (DesktopRect{0, -1080, 2560, 2160}));
  // Sums past the 32-bit range are made in 64 bits and the side is capped, not wrapped.
  EXPECT_EQ(virtual_bounds_of({{{INT32_MIN, 0, 100, 1}, 1.0, false}, {{INT32_MAX - 10, 0, UINT32_MAX, 1}, 1.0, false}}),
            (DesktopRect{INT32_MIN, 0, UINT32_MAX, 1}));
}

TEST(CaptureDisplays, BuildsOneRecordPerDisplayWithItsPicture) {
  testing::CaptureFixture f;
  f.add_display(0, 0, 4, 3, {255, 0, 0}, true);
  f.add_display(4, 0, 2, 3, {0, 0, 255});
  // Only the first display has a matching shell monitor; the second takes its geometry from the
  // platform.
  f.monitors->monitors = {{{0, 0, 4, 3}, 1.0}};
  auto displays = capture_displays(f.app);
  ASSERT_TRUE(displays) << displays.error();
  ASSERT_EQ(displays->size(), 2u);
  for (uint64_t i = 0; i < 2; ++i) {
    const auto& d = (*displays)[i];
    EXPECT_EQ(d.monitor_info.index, i);
    // Every record carries the same virtual bounds: x 0 to 6 across both displays, 3 high.
    EXPECT_EQ(d.monitor_info.virtual_bounds, (DesktopRect{0, 0, 6, 3}));
  }
  EXPECT_TRUE((*displays)[0].monitor_info.is_primary);
  EXPECT_EQ((*displays)[1].monitor_info.x, 4);
}

TEST(CaptureDisplays, FailuresAreMessagesAndAShellFailureIsNone) {
  {
    testing::CaptureFixture f;
    // The platform's list error is kept as the text after the fixed prefix.
    f.displays->list_error = "randr is gone";
    EXPECT_EQ(capture_displays(f.app).error(), "Could not list displays: randr is gone");
  }
  {
    testing::CaptureFixture f;
    // A fixture with no displays added lists none.
    EXPECT_EQ(capture_displays(f.app).error(), "The desktop did not report any displays to capture.");
  }
  {
    testing::CaptureFixture f;
    for (int i = 0; i < 3; ++i) f.add_display(i * 10, 0, 10, 10, {1, 1, 1});
    // Only the third of three captures fails, and the whole call still fails with that display's
    // message.
    f.displays->displays[2].capture_error = "BadMatch";
    EXPECT_EQ(capture_displays(f.app).error(), "Could not capture a display: BadMatch");
  }
  {
    testing::CaptureFixture f;
    f.add_display(-10, 5, 10, 10, {1, 1, 1}, true, 2.0f);
    // When the shell's monitor query fails, the call still succeeds, and the record keeps the
    // platform's position, size, scale 2.0 and primary flag.
    f.monitors->fail = true;
    auto displays = capture_displays(f.app);
    ASSERT_TRUE(displays);
    const auto& info = (*displays)[0].monitor_info;
    EXPECT_EQ((std::tuple{info.x, info.y, info.width, info.height, info.scale_factor, info.is_primary}),
              (std::tuple{-10, 5, 10u, 10u, 2.0, true}));
  }
}

TEST(EncodeCapture, OnePixelRoundTripsWithItsAlpha) {
  testing::CaptureFixture f;
  const RgbaImage pixel{1, 1, {10, 20, 30, 40}};
  auto png = encode_capture(f.app, pixel);
  ASSERT_TRUE(png);
  // 137, 80, 78, 71 are the first four bytes of the PNG file signature.
  EXPECT_EQ(std::vector<uint8_t>(png->begin(), png->begin() + 4), (std::vector<uint8_t>{137, 80, 78, 71}));
  // A decode that gives back the same 1 x 1 image shows the alpha of 40 survives encoding.
  EXPECT_EQ(testing::decode_png(*png), pixel);
  // A zero-sized image is rejected by the encoder, and its reason is appended to the fixed prefix.
  EXPECT_EQ(encode_capture(f.app, RgbaImage{0, 0, {}}).error(),
            "Could not encode the captured image: Invalid IHDR data");
}

}  // namespace
}  // namespace snapveil::capture_overlay
