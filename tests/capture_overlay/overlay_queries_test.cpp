// The overlay pages' questions and the exact wire form of the records they receive.

#include <gtest/gtest.h>

#include <cmath>

#include "capture_fixture.h"
#include "capture_overlay/overlay_json.h"
#include "capture_overlay/overlay_queries.h"

namespace snapveil::capture_overlay {
namespace {

TEST(OverlayJson, ExactCompactFormInKeyOrder) {
  // Fields appear in x, y, width, height order, with no spaces.
  EXPECT_EQ(write_selection_rect_json({-1920, -5, 4480, 0}), R"({"x":-1920,"y":-5,"width":4480,"height":0})");
  const DesktopRect bounds{-1920, 0, 4480, 1440};
  EXPECT_EQ(write_overlay_monitor_info_json({{-1920, 0, 1920, 1080}, 1, 1.0, false, bounds}),
            R"({"index":1,"x":-1920,"y":0,"width":1920,"height":1080,"scaleFactor":1.0,"isPrimary":false,)"
            R"("virtualBounds":{"x":-1920,"y":0,"width":4480,"height":1440}})");
  // Whole scales keep a ".0", other scales print in the shortest form that reads back exactly, and
  // NaN is written as null.
  const std::vector<std::pair<double, std::string>> scales = {
      {1.0, "1.0"}, {2.0, "2.0"}, {1.5, "1.5"}, {1.25, "1.25"}, {0.1 + 0.2, "0.30000000000000004"}, {NAN, "null"}};
  for (const auto& [scale, text] : scales) {
    const auto json = write_overlay_monitor_info_json({{0, 0, 1, 1}, 0, scale, true, {0, 0, 1, 1}});
    // scaleFactor sits just before isPrimary, so this search pins the text written between them.
    EXPECT_NE(json.find(R"("scaleFactor":)" + text + R"(,"isPrimary":true)"), std::string::npos) << json;
  }
}

TEST(OverlayQueries, AnswerFromTheSessionAndRefuseWithTheirMessages) {
  testing::CaptureFixture f;
  // Both queries refuse before any session is stored.
  EXPECT_EQ(get_overlay_image(f.app, 0).error(), "No active capture session.");
  EXPECT_EQ(get_overlay_monitor_info(f.app, 0).error(), "No active capture session.");

  testing::store_session(f, {testing::captured_display(0, -1920, 0, 1920, 1080, {1, 1, 1}),
                             testing::captured_display(1, 0, 0, 2560, 1440, {2, 2, 2}, true)});
  // The picture's own size (little-endian), then its RGBA rows as captured.
  (*f.state().capture_session.lock())->displays[1].rgba_image = testing::solid_image(2, 1, {2, 3, 4});
  // The first eight bytes are width 2 and height 1 as little-endian 32-bit values, followed by the
  // two RGBA pixels.
  EXPECT_EQ(*get_overlay_image(f.app, 1), (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 2, 3, 4, 255, 2, 3, 4, 255}));
  (*f.state().capture_session.lock())->displays[0].rgba_image = RgbaImage{0x10203, 0x40506, {}};
  EXPECT_EQ(*get_overlay_image(f.app, 0), (std::vector<uint8_t>{3, 2, 1, 0, 6, 5, 4, 0}));
  auto info = get_overlay_monitor_info(f.app, 0);
  ASSERT_TRUE(info);
  // The virtual bounds come from the session: x -1920 to 2560 across both displays.
  EXPECT_EQ(info->virtual_bounds, (DesktopRect{-1920, 0, 4480, 1440}));
  // With two displays, index 2 is out of range, as is UINT64_MAX.
  EXPECT_EQ(get_overlay_image(f.app, 2).error(), "Requested monitor is not in the capture session.");
  EXPECT_EQ(get_overlay_monitor_info(f.app, UINT64_MAX).error(), "Requested monitor is not in the capture session.");

  testing::CaptureFixture poisoned;
  poisoned.state().capture_session.poison_for_test();
  // After the lock is poisoned, both queries give the unavailable message.
  EXPECT_EQ(get_overlay_image(poisoned.app, 0).error(), "Capture session is unavailable.");
  EXPECT_EQ(get_overlay_monitor_info(poisoned.app, 0).error(), "Capture session is unavailable.");
}

}  // namespace
}  // namespace snapveil::capture_overlay
