// The capture a call of an overlay page names: each capture a start stores has a number of
// its own, its pages hear it with the capture, and a call naming an ended capture does
// nothing to the one open now, while a call naming none goes to the open capture.

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "capture_overlay/capture_handover.h"
#include "capture_overlay/drag_selection.h"
#include "capture_overlay/fullscreen_capture.h"
#include "capture_overlay/overlay_queries.h"
#include "capture_overlay/prepared_overlays.h"
#include "capture_overlay/region_capture_start.h"

namespace snapveil::capture_overlay {
namespace {

using testing::CaptureFixture;

constexpr testing::Rgba kRed{200, 10, 10, 255};

/** A fixture with one display whose kept overlay the start takes. */
void one_display(CaptureFixture& f) {
  f.add_display(0, 0, 64, 48, kRed, true);
  prepare_capture_overlays(f.app);
}

TEST(CaptureNumber, EachStartNamesItsCaptureToTheOverlayPages) {
  CaptureFixture f;
  one_display(f);
  ASSERT_TRUE(start_region_capture(f.app));
  cancel_region_capture(f.app, 1);
  ASSERT_TRUE(start_region_capture(f.app));
  EXPECT_EQ(f.events_named(kOverlayCaptureEvent),
            (std::vector<std::string>{R"(capture-overlay-0 {"capture":1})", R"(capture-overlay-0 {"capture":2})"}));
  EXPECT_EQ((*f.state().capture_session.lock())->number, 2u);
}

TEST(CaptureNumber, AnEndedCapturesCallsLeaveTheOpenOneAsItIs) {
  CaptureFixture f;
  one_display(f);
  ASSERT_TRUE(start_region_capture(f.app));
  cancel_region_capture(f.app, 1);
  ASSERT_TRUE(start_region_capture(f.app));
  f.windows->requests.clear();
  const size_t events_before = f.events->sent.size();

  cancel_region_capture(f.app, 1);
  reveal_capture_overlay(f.app, "capture-overlay-0", 1);
  EXPECT_EQ(get_overlay_image(f.app, 0, 1).error(), "No active capture session.");
  EXPECT_EQ(get_overlay_monitor_info(f.app, 0, 1).error(), "No active capture session.");
  EXPECT_EQ(begin_overlay_drag(f.app, "capture-overlay-0", 0, 10, 10, 1).error(), "No active capture session.");
  EXPECT_EQ(*update_overlay_drag(f.app, "capture-overlay-0", 30, 30, 1), std::nullopt);
  EXPECT_EQ(*finish_overlay_drag(f.app, "capture-overlay-0", 30, 30, 1), false);
  EXPECT_EQ(confirm_fullscreen_capture(f.app, 0, 1).error(), "No active capture session.");

  EXPECT_TRUE(f.windows->requests.empty()) << "no overlay was closed or revealed";
  EXPECT_EQ(f.events->sent.size(), events_before) << "nothing was broadcast or delivered";
  EXPECT_TRUE(f.state().capture_active);
  EXPECT_TRUE(f.windows->has_window("capture-overlay-0"));
  EXPECT_TRUE(*f.state().pending_capture.lock() == std::nullopt);

  // The open capture's own calls, and calls that name none, act as ever.
  reveal_capture_overlay(f.app, "capture-overlay-0", 2);
  EXPECT_EQ(f.windows->requests, (std::vector<std::string>{"ready capture-overlay-0"}));
  EXPECT_TRUE(get_overlay_monitor_info(f.app, 0, 2));
  EXPECT_TRUE(get_overlay_image(f.app, 0));
  cancel_region_capture(f.app, 2);
  EXPECT_FALSE(f.state().capture_active);
  EXPECT_FALSE(*f.state().capture_session.lock());
  EXPECT_FALSE(f.windows->has_window("capture-overlay-0"));
}

TEST(CaptureNumber, ADragOrConfirmOfTheOpenCaptureDeliversIt) {
  for (const CaptureNumber named : {CaptureNumber{1}, CaptureNumber{}}) {
    CaptureFixture f;
    one_display(f);
    ASSERT_TRUE(start_region_capture(f.app));
    ASSERT_TRUE(begin_overlay_drag(f.app, "capture-overlay-0", 0, 10, 10, named));
    EXPECT_EQ(*finish_overlay_drag(f.app, "capture-overlay-0", 30, 30, named), true);
    EXPECT_TRUE(*f.state().pending_capture.lock());

    ASSERT_TRUE(start_region_capture(f.app));
    EXPECT_TRUE(confirm_fullscreen_capture(f.app, 0, named ? CaptureNumber{2} : named));
    EXPECT_FALSE(*f.state().capture_session.lock());
  }
}

TEST(CaptureNumber, WithItsLockPoisonedANamedCancelStillEndsTheCapture) {
  CaptureFixture f;
  testing::store_session(f, {testing::captured_display(0, 0, 0, 4, 4, {1, 2, 3})});
  f.state().capture_session.poison_for_test();
  cancel_region_capture(f.app, 7);
  EXPECT_FALSE(f.state().capture_active);
}

}  // namespace
}  // namespace snapveil::capture_overlay
