// Starting a region capture, taking displays whole, and the whole-desktop command.

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "capture_overlay/capture_handover.h"
#include "capture_overlay/desktop_capture_command.h"
#include "capture_overlay/fullscreen_capture.h"
#include "capture_overlay/region_capture_start.h"

namespace snapveil::capture_overlay {
namespace {

using std::chrono::milliseconds;
using testing::CaptureFixture;

// Display colours for the fixtures.
constexpr testing::Rgba kRed{255, 0, 0};
constexpr testing::Rgba kBlue{0, 0, 255};

// Keeps the verb of each recorded request aimed at label, in order; for example, "focus
// capture-overlay-0" gives "focus".
std::vector<std::string> requests_for(const CaptureFixture& f, std::string_view label) {
  std::vector<std::string> out;
  for (const auto& r : f.windows->requests) {
    if (r.ends_with(" " + std::string(label))) out.push_back(r.substr(0, r.find(' ')));
  }
  return out;
}

TEST(OverlayWindowOptions, PlacedOverTheDisplayWithALogicalFloorOfOneHundred) {
  // Display index 2 at scale 1.5: the label and URL carry the index, and the size stays 2880 x
  // 1620 because it is above the floor of 100 × 1.5 = 150.
  const auto scaled = overlay_window_options({{2560, 0, 2880, 1620}, 2, 1.5, false, {}});
  EXPECT_EQ(scaled.label, "capture-overlay-2");
  EXPECT_EQ(scaled.url, "index.html?overlay=2");
  EXPECT_EQ(scaled.title, "Snapveil Screen Capture");
  EXPECT_EQ((std::tuple{*scaled.x, *scaled.y, scaled.width, scaled.height}), (std::tuple{2560, 0, 2880u, 1620u}));
  EXPECT_FALSE(scaled.decorations || scaled.resizable || scaled.visible || scaled.focused);
  EXPECT_TRUE(scaled.always_on_top && scaled.skip_taskbar);
  // No minimum window size is set.
  EXPECT_FALSE(scaled.min_width || scaled.min_height);

  const auto narrow = overlay_window_options({{-150, 0, 150, 40}, 0, 2.0, false, {}});
  // At scale 2 the floor is 100 × 2 = 200, so both the 150 width and the 40 height are raised to
  // 200.
  EXPECT_EQ(std::pair(narrow.width, narrow.height), std::pair(200u, 200u)) << "100 logical pixels at scale 2";
}

TEST(StartRegionCapture, HidesAVisibleMainWindowCapturesAndOpensOneOverlayPerDisplay) {
  CaptureFixture f;
  f.add_main_window(true);
  f.add_display(-1920, 0, 1920, 1080, kRed);
  f.add_display(0, 0, 640, 1080, kBlue, true);
  f.add_display(640, 0, 100, 100, kBlue);
  ASSERT_TRUE(start_region_capture(f.app));

  // Hiding the visible main window is followed by one pause of 180 ms before capturing.
  EXPECT_EQ(f.sleeper->sleeps, (std::vector<milliseconds>{milliseconds(180)}));
  EXPECT_FALSE(f.windows->find("main")->visible);
  {
    auto session = f.state().capture_session.lock();
    ASSERT_TRUE(*session);
    EXPECT_TRUE((*session)->main_was_visible);
    EXPECT_EQ((*session)->displays.size(), 3u);
    // x runs from -1920 to 740, the third display's right edge, giving a width of 2660.
    EXPECT_EQ((*session)->virtual_bounds, (DesktopRect{-1920, 0, 2660, 1080}));
  }
  EXPECT_TRUE(f.state().capture_active);
  // Each overlay is created, given its backdrop, placed, shown and set to cover, in that order.
  EXPECT_EQ(requests_for(f, "capture-overlay-0"),
            (std::vector<std::string>{"create", "backdrop", "move", "resize", "show", "cover"}));
  EXPECT_EQ(requests_for(f, "capture-overlay-1"),
            (std::vector<std::string>{"create", "backdrop", "move", "resize", "show", "cover", "focus"}))
      << "only the primary display's overlay is focused";
  EXPECT_EQ(f.windows->find("capture-overlay-1")->covers, (std::pair{0, 0})) << "covers its own display";
  const auto& overlay = f.windows->find("capture-overlay-0")->options;
  // The non-primary overlay is placed exactly over its display's desktop rectangle.
  EXPECT_EQ((std::tuple{*overlay.x, *overlay.y, overlay.width, overlay.height}), (std::tuple{-1920, 0, 1920u, 1080u}));

  // Cancelling brings the main window back.
  cancel_region_capture(f.app);
  EXPECT_TRUE(f.windows->find("main")->visible);
  // After cancelling, every overlay is closed and only main remains.
  EXPECT_TRUE(f.windows->window_labels() == std::vector<std::string>{"main"});
}

TEST(StartRegionCapture, MinimizedOrHiddenMainWindowIsLeftAlone) {
  // One pass has main visible but minimized; the other has it hidden. Neither should be touched.
  for (auto [visible, minimized] : {std::pair{true, true}, std::pair{false, false}}) {
    CaptureFixture f;
    f.add_main_window(visible, minimized);
    f.add_display(0, 0, 10, 10, kRed, true);
    ASSERT_TRUE(start_region_capture(f.app));
    EXPECT_TRUE(f.sleeper->sleeps.empty());
    EXPECT_EQ(requests_for(f, "main"), std::vector<std::string>{});
    // The session records that main was not visible, so cancel does not show it.
    EXPECT_FALSE((*f.state().capture_session.lock())->main_was_visible);
    cancel_region_capture(f.app);
    EXPECT_EQ(requests_for(f, "main"), std::vector<std::string>{});
  }
}

TEST(StartRegionCapture, SecondRequestOnlyFocusesTheOpenOverlays) {
  CaptureFixture f;
  f.add_main_window(true);
  f.add_display(0, 0, 10, 10, kRed);
  ASSERT_TRUE(start_region_capture(f.app));
  f.windows->requests.clear();
  f.sleeper->sleeps.clear();
  // A second start while overlays are open neither captures again nor pauses.
  ASSERT_TRUE(start_region_capture(f.app));
  EXPECT_EQ(f.windows->requests, (std::vector<std::string>{"focus capture-overlay-0"}));
  // The displays were captured once, by the first start.
  EXPECT_EQ(f.displays->captures, 1);
  EXPECT_TRUE(f.sleeper->sleeps.empty());
}

TEST(StartRegionCapture, FailuresUndoTheStartAndReachTheMainPageOnlyWhenReported) {
  // Capturing fails.
  {
    CaptureFixture f;
    f.add_main_window(true);
    f.displays->list_error = "no randr";
    // The capture runs on a queued thread, so run_all is needed before anything changes.
    trigger_region_capture(f.app);
    f.threads->run_all();
    EXPECT_FALSE(f.state().capture_active);
    EXPECT_TRUE(f.windows->find("main")->visible);
    // The message reaches main as a quoted JSON string.
    EXPECT_EQ(f.events_named("snapveil:capture-error"),
              (std::vector<std::string>{"main \"Could not list displays: no randr\""}));
  }
  // The overlay of display 2 of three cannot be created.
  for (bool reported : {true, false}) {
    CaptureFixture f;
    f.add_main_window(true);
    // Display 0 is primary, and the overlay for the third display is made to fail.
    for (int i = 0; i < 3; ++i) f.add_display(i * 10, 0, 10, 10, kRed, i == 0);
    f.windows->fail_label = "capture-overlay-2";
    reported ? open_overlays_or_report(f.app) : open_overlays_detached(f.app);
    // Overlays already opened are closed again, the session is cleared and main is shown again.
    EXPECT_EQ(f.windows->window_labels(), std::vector<std::string>{"main"});
    EXPECT_FALSE(*f.state().capture_session.lock());
    EXPECT_FALSE(f.state().capture_active);
    EXPECT_TRUE(f.windows->find("main")->visible);
    // Only the reporting variant sends the error to main; the detached one stays silent.
    EXPECT_EQ(f.events_named("snapveil:capture-error"),
              reported ? std::vector<std::string>{"main \"Could not open capture overlay: no more windows\""}
                       : std::vector<std::string>{});
  }
}

TEST(StartRegionCapture, PoisonedSessionLockStillOpensOverlaysWithoutASession) {
  CaptureFixture f;
  f.add_display(0, 0, 10, 10, kRed, true);
  f.state().capture_session.poison_for_test();
  // Even with the lock poisoned, the start succeeds and opens the overlay, but it cannot store a
  // session.
  ASSERT_TRUE(start_region_capture(f.app));
  EXPECT_TRUE(f.windows->has_window("capture-overlay-0"));
  EXPECT_FALSE(*f.state().capture_session.lock());
}

TEST(TriggerRegionCapture, RepliesAtOnceAndReportsAThreadThatCannotStart) {
  CaptureFixture f;
  f.add_display(0, 0, 10, 10, kRed, true);
  trigger_region_capture(f.app);
  // trigger_region_capture only queues the work, and nothing changes until the queued thread runs.
  EXPECT_FALSE(f.state().capture_active) << "nothing happens before the thread runs";
  ASSERT_EQ(f.threads->pending.size(), 1u);
  f.threads->run_all();
  EXPECT_TRUE(f.state().capture_active);

  CaptureFixture refused;
  refused.threads->fail = true;
  // When the thread cannot be started, the system's reason is reported to main.
  trigger_region_capture(refused.app);
  EXPECT_EQ(
      refused.events_named("snapveil:capture-error"),
      (std::vector<std::string>{"main \"Could not start the screen capture: Resource temporarily unavailable\""}));
}

TEST(ConfirmFullscreenCapture, OneDisplayAsStoredOrAllDisplaysComposed) {
  {
    CaptureFixture f;
    testing::store_session(f, {testing::captured_display(0, 0, 0, 10, 10, kRed)});
    // A display index not in the session is refused, and the capture stays active.
    EXPECT_EQ(confirm_fullscreen_capture(f.app, 1).error(), "Monitor not found in capture session.");
    EXPECT_TRUE(f.state().capture_active);
    ASSERT_TRUE(confirm_fullscreen_capture(f.app, 0));
    EXPECT_EQ(testing::decode_png(take_pending_capture(f.app)), testing::solid_image(10, 10, kRed))
        << "the display's picture as captured";
    // A successful confirm delivers the picture and ends the capture, so a second confirm finds no
    // session.
    EXPECT_FALSE(f.state().capture_active);
    EXPECT_EQ(confirm_fullscreen_capture(f.app, 0).error(), "No active capture session.");
  }
  {
    CaptureFixture f;
    testing::store_session(
        f, {testing::captured_display(0, -20, 0, 20, 10, kRed), testing::captured_display(1, 0, 5, 10, 10, kBlue)});
    // nullopt composes every display into one image.
    ASSERT_TRUE(confirm_fullscreen_capture(f.app, std::nullopt));
    auto image = testing::decode_png(take_pending_capture(f.app));
    ASSERT_TRUE(image);
    // x runs from -20 to 10 and y from 0 to 15, giving 30 x 15.
    EXPECT_EQ(std::pair(image->width, image->height), std::pair(30u, 15u));
    EXPECT_EQ(testing::pixel_at(*image, 0, 0), kRed);
    EXPECT_EQ(testing::pixel_at(*image, 29, 14), kBlue);
    // Pixel (29, 0) is desktop (9, 0), and the right display starts at y 5.
    EXPECT_EQ(testing::pixel_at(*image, 29, 0), (testing::Rgba{0, 0, 0})) << "no display above the right one";
  }
  const std::vector<std::pair<uint32_t, std::string>> refused = {{1, "Select a region at least 2×2 pixels."},
                                                                 {32769, "The selected capture region is too large."}};
  for (const auto& [width, message] : refused) {
    CaptureFixture f;
    testing::store_session(f, {testing::captured_display(0, 0, 0, 1, 10, kRed)});
    (*f.state().capture_session.lock())->virtual_bounds = {0, 0, width, 10};
    EXPECT_EQ(confirm_fullscreen_capture(f.app, std::nullopt).error(), message);
    // A size refusal keeps the session.
    EXPECT_TRUE(*f.state().capture_session.lock());
  }
  CaptureFixture poisoned;
  poisoned.state().capture_session.poison_for_test();
  EXPECT_EQ(confirm_fullscreen_capture(poisoned.app, 0).error(), "Capture session is unavailable.");
}

TEST(CaptureVirtualDesktop, ComposesEveryDisplayWithoutTouchingCaptureState) {
  CaptureFixture f;
  f.add_display(0, 0, 1920, 1080, kRed, true);
  f.add_display(1920, 0, 640, 1080, kBlue);
  testing::store_session(f, {testing::captured_display(0, 0, 0, 4, 4, kRed)});
  // The command captures the fixture's displays afresh rather than using the stored 4 x 4 session.
  auto png = capture_virtual_desktop(f.app);
  ASSERT_TRUE(png);
  auto image = testing::decode_png(*png);
  ASSERT_TRUE(image);
  EXPECT_EQ(std::pair(image->width, image->height), std::pair(2560u, 1080u));
  EXPECT_EQ(testing::pixel_at(*image, 1919, 0), kRed);
  EXPECT_EQ(testing::pixel_at(*image, 1920, 0), kBlue);
  // The capture flag and the stored session stay as store_session left them.
  EXPECT_TRUE(f.state().capture_active);
  EXPECT_EQ((*f.state().capture_session.lock())->displays.size(), 1u);

  CaptureFixture wide;
  wide.add_display(0, 0, 2, 2, kRed);
  wide.add_display(32767, 0, 2, 2, kRed);
  // Displays at 0 and 32767, each 2 wide, span 32769, which is over the limit.
  EXPECT_EQ(capture_virtual_desktop(wide.app).error(), "The selected capture region is too large.");
}

TEST(CaptureDesktopCommand, HidesWaitsCapturesThenShowsAndFocuses) {
  CaptureFixture f;
  f.add_main_window(true);
  f.add_display(0, 0, 8, 8, kRed, true);
  auto png = capture_desktop(f.app, "main");
  ASSERT_TRUE(png);
  EXPECT_EQ(std::vector<uint8_t>(png->begin(), png->begin() + 4), (std::vector<uint8_t>{137, 80, 78, 71}));
  // Main is hidden before the pause and capture, then shown and focused afterwards.
  EXPECT_EQ(requests_for(f, "main"), (std::vector<std::string>{"hide", "show", "focus"}));
  EXPECT_EQ(f.sleeper->sleeps, (std::vector<milliseconds>{milliseconds(180)}));

  // Already hidden, and the capture fails: still the pause, then shown and focused.
  CaptureFixture hidden;
  hidden.add_main_window(false);
  EXPECT_EQ(capture_desktop(hidden.app, "main").error(), "The desktop did not report any displays to capture.");
  // Main is not hidden because it was already hidden, but it is still shown and focused even
  // though the capture failed.
  EXPECT_EQ(requests_for(hidden, "main"), (std::vector<std::string>{"show", "focus"}));
  EXPECT_EQ(hidden.sleeper->sleeps.size(), 1u);

  // A hide that fails stops everything.
  struct NoHide : testing::SelectiveWindowHost {
    // A window host whose hide always fails.
    std::expected<void, std::string> hide(std::string_view) override {
      return std::unexpected(std::string("not allowed"));
    }
  };
  CaptureFixture stuck;
  auto host = std::make_shared<NoHide>();
  platform::WindowOptions main;
  main.label = "main";
  host->windows.emplace_back("main", testing::FakeWindow{main, true, false, false});
  stuck.app.windows = host;
  EXPECT_EQ(capture_desktop(stuck.app, "main").error(), "Could not hide Snapveil before capture: not allowed");
  // A failed hide ends the command before the pause and before any capture.
  EXPECT_TRUE(stuck.sleeper->sleeps.empty());
  EXPECT_EQ(stuck.displays->captures, 0);
}

}  // namespace
}  // namespace snapveil::capture_overlay
