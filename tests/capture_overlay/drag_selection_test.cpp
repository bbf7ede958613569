// The rubber band: drag points, the rectangle, and the three drag commands with their
// broadcasts and the hand-over of a released region.

#include <gtest/gtest.h>

#include <cmath>

#include "capture_fixture.h"
#include "capture_overlay/capture_handover.h"
#include "capture_overlay/drag_selection.h"

namespace snapveil::capture_overlay {
namespace {

using testing::captured_display;
using testing::CaptureFixture;

// Display colours for the session fixtures.
constexpr testing::Rgba kRed{255, 0, 0};
constexpr testing::Rgba kBlue{0, 0, 255};

TEST(DragPoint, RoundsHalvesAwayFromZeroAndClampsToThirtyTwoBits) {
  const std::vector<std::tuple<double, int32_t>> cases = {{-100.5, -101},    {20.5, 21},         {20.49, 20}, {-0.4, 0},
                                                          {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}};
  // Only x is checked, with y fixed at 0. For example, -100.5 goes to -101, -0.4 goes to 0, huge
  // values clamp to the int32 ends, and NaN becomes 0.
  for (const auto& [in, out] : cases) EXPECT_EQ(round_cursor_position(in, 0).x, out) << in;
}

TEST(DragPoint, ShellCursorWinsOverTheFallback) {
  CaptureFixture f;
  // With no cursor position from the shell, the fallback coordinates come back unchanged.
  EXPECT_EQ(drag_point(f.app, "capture-overlay-0", 7, -8).x, 7) << "no cursor position: fallback unchanged";
  f.cursor->position = platform::CursorPosition{1920.5, -3.5};
  const DesktopPoint p = drag_point(f.app, "capture-overlay-0", 7, -8);
  // The shell's cursor (1920.5, -3.5) is used instead of the fallback, and halves round away from
  // zero to (1921, -4).
  EXPECT_EQ(std::pair(p.x, p.y), std::pair(1921, -4));
}

TEST(DragRectangle, Table) {
  // The rectangle starts at the smaller corner and its sides are the absolute differences, so
  // dragging in either direction gives the same result.
  const std::vector<std::tuple<DesktopPoint, DesktopPoint, DesktopRect>> cases = {
      {{10, 20}, {110, 70}, {10, 20, 100, 50}},
      {{110, 70}, {10, 20}, {10, 20, 100, 50}},  // towards the upper left: same rectangle
      {{-1900, 5}, {100, 5}, {-1900, 5, 2000, 0}},
      {{INT32_MIN, 0}, {0, 1}, {INT32_MIN, 0, 0, 1}},  // 2^31 apart does not fit: 0
      {{INT32_MIN, 0}, {-1, 1}, {INT32_MIN, 0, INT32_MAX, 1}},
  };
  for (const auto& [anchor, point, rect] : cases) EXPECT_EQ(drag_rectangle(anchor, point), rect);
}

TEST(DragCommands, WithoutASessionOrAnchor) {
  CaptureFixture f;
  EXPECT_EQ(begin_overlay_drag(f.app, "capture-overlay-0", 0, 1, 1).error(), "No active capture session.");
  // With no session, begin fails, while update answers with no rectangle and finish with false.
  EXPECT_EQ(*update_overlay_drag(f.app, "capture-overlay-0", 1, 1), std::nullopt);
  EXPECT_EQ(*finish_overlay_drag(f.app, "capture-overlay-0", 1, 1), false);

  testing::store_session(f, {captured_display(0, 0, 0, 100, 100, kRed)});
  EXPECT_EQ(*update_overlay_drag(f.app, "capture-overlay-0", 1, 1), std::nullopt) << "update before any begin";
  EXPECT_EQ(*finish_overlay_drag(f.app, "capture-overlay-0", 1, 1), false) << "finish without an anchor";
  // None of the ignored calls broadcast anything or end the session.
  EXPECT_TRUE(f.events->sent.empty());
  EXPECT_TRUE(*f.state().capture_session.lock());

  // After the session lock is poisoned, every drag command fails with the same message.
  f.state().capture_session.poison_for_test();
  for (auto result : {begin_overlay_drag(f.app, "w", 0, 1, 1).error(), update_overlay_drag(f.app, "w", 1, 1).error(),
                      finish_overlay_drag(f.app, "w", 1, 1).error()}) {
    EXPECT_EQ(result, "Capture session is unavailable.");
  }
}

TEST(DragCommands, BeginUpdateAndAClickThatIsDiscarded) {
  CaptureFixture f;
  testing::store_session(f, {captured_display(0, 0, 0, 100, 100, kRed)});
  // Begin answers with a zero-size rectangle at the press point.
  EXPECT_EQ(*begin_overlay_drag(f.app, "capture-overlay-0", 5, 50, 60), (DesktopRect{50, 60, 0, 0}));
  // The anchor (50, 60) and point (40, 90) give x 40, width 10, y 60 and height 30.
  EXPECT_EQ(**update_overlay_drag(f.app, "capture-overlay-0", 40, 90), (DesktopRect{40, 60, 10, 30}));
  EXPECT_EQ(*begin_overlay_drag(f.app, "capture-overlay-0", 0, 10, 10), (DesktopRect{10, 10, 0, 0}))
      << "a second begin restarts the drag";
  // Finishing at the anchor gives a zero-size region, which finish declines with false.
  EXPECT_EQ(*finish_overlay_drag(f.app, "capture-overlay-0", 10, 10), false);
  EXPECT_EQ(*update_overlay_drag(f.app, "capture-overlay-0", 30, 30), std::nullopt) << "the finish cleared the anchor";
  // Each begin and update broadcasts the rectangle, and the declined finish broadcasts null.
  EXPECT_EQ(f.events_named("snapveil:overlay-selection"),
            (std::vector<std::string>{R"(* {"x":50,"y":60,"width":0,"height":0})",
                                      R"(* {"x":40,"y":60,"width":10,"height":30})",
                                      R"(* {"x":10,"y":10,"width":0,"height":0})", "* null"}));
  EXPECT_TRUE(*f.state().capture_session.lock()) << "the capture stays open";
}

// A busy page hears of a press late, when the pointer has already moved on.
TEST(DragCommands, TheDragBeginsWhereTheWindowGotThePress) {
  CaptureFixture f;
  testing::store_session(f, {captured_display(0, 0, 0, 100, 100, kRed)});
  // The cursor has moved on to (337, 320) by the time begin is called.
  f.cursor->position = platform::CursorPosition{337, 320};
  // The press recorded for capture-overlay-1 is rounded to (300, 300) and used as the anchor in
  // place of the cursor.
  f.windows->primary_presses["capture-overlay-1"] = platform::CursorPosition{299.5, 300.2};
  EXPECT_EQ(*begin_overlay_drag(f.app, "capture-overlay-1", 1, 337, 320), (DesktopRect{300, 300, 0, 0}));
  // Update uses the cursor (337, 320) against the anchor (300, 300), giving 37 x 20.
  EXPECT_EQ(**update_overlay_drag(f.app, "capture-overlay-1", 0, 0), (DesktopRect{300, 300, 37, 20}));
  EXPECT_EQ(*begin_overlay_drag(f.app, "capture-overlay-0", 0, 1, 1), (DesktopRect{337, 320, 0, 0}))
      << "a window that got no press: the cursor";
}

TEST(FinishOverlayDrag, MinimumSizeOfFourPixels) {
  // Each case starts at (10, 10); 4 x 4 is accepted, and a side of 3 in either direction is
  // declined.
  const std::vector<std::tuple<int32_t, int32_t, bool>> cases = {{4, 4, true}, {3, 100, false}, {100, 3, false}};
  for (const auto& [w, h, captured] : cases) {
    CaptureFixture f;
    testing::store_session(f, {captured_display(0, 0, 0, 200, 200, kRed)});
    ASSERT_TRUE(begin_overlay_drag(f.app, "w", 0, 10, 10));
    EXPECT_EQ(*finish_overlay_drag(f.app, "w", 10 + w, 10 + h), captured) << w << "x" << h;
    // capture_active ends only when a region is actually captured.
    EXPECT_EQ(f.state().capture_active.load(), !captured);
  }
}

TEST(FinishOverlayDrag, AcrossTheSeamDeliversOneImageOfBothDisplays) {
  CaptureFixture f;
  f.add_main_window(false);
  testing::store_session(
      f, {captured_display(0, 0, 0, 1920, 1080, kRed, true), captured_display(1, 1920, 0, 640, 1080, kBlue)});
  // The drag starts on one overlay and ends on another; because points are desktop coordinates,
  // the rectangle spans both.
  ASSERT_TRUE(begin_overlay_drag(f.app, "capture-overlay-0", 0, 1900, 100));
  auto finished = finish_overlay_drag(f.app, "capture-overlay-1", 1960, 150);
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_TRUE(*finished);
  auto image = testing::decode_png(take_pending_capture(f.app));
  ASSERT_TRUE(image);
  // (1900, 100) to (1960, 150) gives 60 x 50.
  ASSERT_EQ(std::pair(image->width, image->height), std::pair(60u, 50u));
  // Column 19 is desktop x 1919, the left display's last column, and column 20 is x 1920, the
  // right display's first.
  EXPECT_EQ(testing::pixel_at(*image, 19, 0), kRed);
  EXPECT_EQ(testing::pixel_at(*image, 20, 49), kBlue);
  // A delivered capture clears the session and sends a single captured-region event to main.
  EXPECT_FALSE(*f.state().capture_session.lock());
  EXPECT_EQ(f.events_named("snapveil:captured-region"), (std::vector<std::string>{"main null"}));
}

TEST(FinishOverlayDrag, RefusalsKeepTheCaptureOpenAndSendNothing) {
  struct Case {
    const char* name;
    DesktopPoint from, to;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"32769 wide", {0, 0}, {32769, 10}, "The selected capture region is too large."},
      {"32769 high", {0, 0}, {10, 32769}, "The selected capture region is too large."},
      // Both sides over the limit would need a 4 GiB canvas: refused before anything is made.
      {"32769 square", {-40000, -40000}, {-7231, -7231}, "The selected capture region is too large."},
      {"outside every display", {500, 500}, {600, 600}, "The selected region fell outside the captured displays."},
  };
  for (const auto& c : cases) {
    CaptureFixture f;
    testing::store_session(f, {captured_display(0, 0, 0, 100, 100, kRed)});
    ASSERT_TRUE(begin_overlay_drag(f.app, "w", 0, c.from.x, c.from.y));
    // Events from begin are cleared so that only what finish sends is checked.
    f.events->sent.clear();
    auto finished = finish_overlay_drag(f.app, "w", c.to.x, c.to.y);
    ASSERT_FALSE(finished) << c.name;
    EXPECT_EQ(finished.error(), c.message) << c.name;
    EXPECT_TRUE(f.events->sent.empty()) << c.name;
    EXPECT_TRUE(f.state().capture_active) << c.name;
    EXPECT_TRUE(*f.state().capture_session.lock()) << c.name;
    // A refusal clears the drag anchor but keeps the session and capture open for another try.
    EXPECT_FALSE((*f.state().capture_session.lock())->drag_anchor) << c.name;
    EXPECT_TRUE(take_pending_capture(f.app).empty()) << c.name;
  }
}

TEST(FinishOverlayDrag, ThirtyTwoThousandSevenHundredSixtyEightIsAllowed) {
  CaptureFixture f;
  testing::store_session(f, {captured_display(0, 0, 0, 100, 100, kRed)});
  ASSERT_TRUE(begin_overlay_drag(f.app, "w", 0, 0, 0));
  // 32768 is the largest side allowed, and it is accepted.
  auto finished = finish_overlay_drag(f.app, "w", 32768, 8);
  ASSERT_TRUE(finished) << finished.error();
  auto image = testing::decode_png(take_pending_capture(f.app));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32768u);
  // The last column lies far beyond the 100-pixel display, so it is black.
  EXPECT_EQ(testing::pixel_at(*image, 32767, 7), (testing::Rgba{0, 0, 0}));
}

TEST(FinishOverlayDrag, EncodingFailureIsReplied) {
  CaptureFixture f;
  testing::store_session(f, {captured_display(0, 0, 0, 100, 100, kRed)});
  // The encoder is swapped for one that always fails, after the session is stored.
  f.app.png = std::make_shared<testing::FailingPngEncoder>();
  ASSERT_TRUE(begin_overlay_drag(f.app, "w", 0, 0, 0));
  EXPECT_EQ(finish_overlay_drag(f.app, "w", 10, 10).error(), "Could not encode the captured image: encoder broke");
  // An encoding failure leaves the capture active.
  EXPECT_TRUE(f.state().capture_active);
}

}  // namespace
}  // namespace snapveil::capture_overlay
