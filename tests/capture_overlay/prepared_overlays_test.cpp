// Overlay windows kept ready between captures, and shown only once their page has drawn.

#include "capture_overlay/prepared_overlays.h"

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "capture_overlay/capture_handover.h"
#include "capture_overlay/region_capture_start.h"

namespace snapveil::capture_overlay {
namespace {

using testing::CaptureFixture;

constexpr testing::Rgba kRed{255, 0, 0};

TEST(PrepareCaptureOverlays, OneKeptWaitingPagePerDisplayAndNoneForDisplaysThatAreGone) {
  CaptureFixture f;
  f.add_display(0, 0, 1920, 1080, kRed, true);
  f.add_display(1920, 0, 640, 1080, kRed);
  f.windows->kept = {"capture-overlay-1", "capture-overlay-2", "capture-overlay-x", "main"};
  prepare_capture_overlays(f.app);
  // Display 2 is gone; labels that name no display number are not ours to keep either.
  EXPECT_EQ(f.windows->requests, (std::vector<std::string>{"discard capture-overlay-2", "discard capture-overlay-x",
                                                           "prepare capture-overlay-0", "prepare capture-overlay-1"}));
  EXPECT_EQ(f.windows->kept, (std::vector<std::string>{"capture-overlay-1", "main", "capture-overlay-0"}));

  CaptureFixture failing;
  failing.displays->list_error = "randr is gone";
  prepare_capture_overlays(failing.app);
  EXPECT_TRUE(failing.windows->requests.empty());
}

TEST(RevealCaptureOverlay, OnlyOverlayWindowsAreShownByTheirPage) {
  CaptureFixture f;
  reveal_capture_overlay(f.app, "capture-overlay-3");
  reveal_capture_overlay(f.app, "main");
  reveal_capture_overlay(f.app, "capture-overlay");
  EXPECT_EQ(f.windows->requests, (std::vector<std::string>{"ready capture-overlay-3"}));
}

TEST(KeptOverlays, ACaptureTakesTheKeptWindowsStartsTheirPagesAndPutsThemAwayAfter) {
  CaptureFixture f;
  f.add_display(0, 0, 1920, 1080, kRed, true);
  prepare_capture_overlays(f.app);
  ASSERT_TRUE(start_region_capture(f.app));
  const auto& options = f.windows->find("capture-overlay-0")->options;
  EXPECT_TRUE(options.kept_when_destroyed && options.page_seen_when_ready);
  EXPECT_TRUE(f.windows->kept.empty());
  EXPECT_EQ(f.events_named(kOverlayCaptureEvent), (std::vector<std::string>{R"(capture-overlay-0 {"capture":1})"}));
  // The window paints the frozen picture itself until its page has rendered.
  ASSERT_EQ(f.windows->backdrops.size(), 1u);
  EXPECT_EQ(f.windows->backdrops[0],
            (std::pair{std::string("capture-overlay-0"), testing::solid_image(1920, 1080, kRed)}));

  cancel_region_capture(f.app);
  // The page lets go of its picture before the window is put away.
  EXPECT_EQ(f.events_named(kOverlayStandbyEvent), (std::vector<std::string>{"capture-overlay-0 null"}));
  EXPECT_EQ(f.windows->kept, (std::vector<std::string>{"capture-overlay-0"}));
  EXPECT_EQ(f.windows->window_labels(), std::vector<std::string>{});
}

}  // namespace
}  // namespace snapveil::capture_overlay
