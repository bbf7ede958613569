// Taking a capture down: overlay windows by label, ending a session, delivering and
// taking the image, cancelling, and bringing the main window back.

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "capture_overlay/capture_handover.h"
#include "capture_overlay/capture_session_end.h"
#include "capture_overlay/overlay_windows.h"
#include "desktop_lifecycle/show_main_window.h"

namespace snapveil::capture_overlay {
namespace {

using testing::CaptureFixture;

// Adds a visible, unminimized window with the given label to the fake host.
void add_window(CaptureFixture& f, const std::string& label) {
  platform::WindowOptions options;
  options.label = label;
  f.windows->windows.emplace_back(label, testing::FakeWindow{options, true, false, false});
}

TEST(OverlayWindows, OnlyLabelsWithTheExactPrefixAreOverlays) {
  const std::vector<std::string> labels = {"main",
                                           "capture-overlay-0",
                                           "capture-overlay-12",
                                           "capture-overlay-",
                                           "capture-overlay",
                                           "Capture-Overlay-1",
                                           "xcapture-overlay-1"};
  // The match is case-sensitive and anchored at the start, and the bare prefix with nothing after
  // it still counts.
  EXPECT_EQ(list_capture_overlay_labels(labels),
            (std::vector<std::string>{"capture-overlay-0", "capture-overlay-12", "capture-overlay-"}));

  CaptureFixture f;
  for (const auto& label : labels) add_window(f, label);
  close_capture_overlays(f.app);
  // Only the matching windows are destroyed, in list order; every other window is left in place.
  EXPECT_EQ(f.windows->requests, (std::vector<std::string>{"destroy capture-overlay-0", "destroy capture-overlay-12",
                                                           "destroy capture-overlay-"}));
  EXPECT_EQ(f.windows->window_labels(),
            (std::vector<std::string>{"main", "capture-overlay", "Capture-Overlay-1", "xcapture-overlay-1"}));
}

// With no stored session, the first call destroys the overlay and clears the flag; the second
// finds nothing left, so one destroy request is recorded.
TEST(EndCaptureSession, WithoutSessionDestroysOverlaysAndClearsTheFlagOnly) {
  CaptureFixture f;
  f.add_main_window(false);
  add_window(f, "capture-overlay-0");
  f.state().capture_active = true;
  end_capture_session(f.app);
  end_capture_session(f.app);
  EXPECT_FALSE(f.state().capture_active);
  EXPECT_EQ(f.windows->requests, (std::vector<std::string>{"destroy capture-overlay-0"}));
}

TEST(EndCaptureSession, ShowsTheMainWindowOnlyWhenTheCaptureHidIt) {
  // The main window is shown again only if the stored session says it was visible; the pending
  // image is untouched either way.
  for (bool was_visible : {true, false}) {
    CaptureFixture f;
    f.add_main_window(false);
    testing::store_session(f, {testing::captured_display(0, 0, 0, 4, 4, {1, 2, 3})}, was_visible);
    *f.state().pending_capture.lock() = std::vector<uint8_t>{9, 9};
    end_capture_session(f.app);
    EXPECT_FALSE(*f.state().capture_session.lock());
    EXPECT_FALSE(f.state().capture_active);
    EXPECT_EQ(f.windows->find("main")->visible, was_visible);
    EXPECT_EQ(**f.state().pending_capture.lock(), (std::vector<uint8_t>{9, 9})) << "the pending image stays";
  }
}

// A poisoned session lock leaves the session stored and main hidden, though the session says it
// was visible, while the flag is still cleared and overlays are still destroyed.
TEST(EndCaptureSession, PoisonedLockKeepsTheSessionButStillFreesTheFlag) {
  CaptureFixture f;
  f.add_main_window(false);
  add_window(f, "capture-overlay-0");
  testing::store_session(f, {testing::captured_display(0, 0, 0, 4, 4, {1, 2, 3})}, true);
  f.state().capture_session.poison_for_test();
  end_capture_session(f.app);
  EXPECT_FALSE(f.state().capture_active);
  EXPECT_TRUE(*f.state().capture_session.lock());
  EXPECT_FALSE(f.windows->has_window("capture-overlay-0"));
  EXPECT_FALSE(f.windows->find("main")->visible);
}

// Without a main window nothing is requested; otherwise it is unminimized, shown and focused in
// that order, and present_main_window uses present in place of focus and records the startup id.
TEST(ShowMainWindow, UnminimizesShowsThenFocusesAndIgnoresAMissingWindow) {
  CaptureFixture none;
  desktop_lifecycle::show_main_window(none.app);
  EXPECT_TRUE(none.windows->requests.empty());

  CaptureFixture f;
  f.add_main_window(false, true);
  desktop_lifecycle::show_main_window(f.app);
  EXPECT_EQ(f.windows->requests, (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
  const auto& main = *f.windows->find("main");
  EXPECT_TRUE(main.visible && main.focused && !main.minimized);

  CaptureFixture second;
  second.add_main_window(false, true);
  desktop_lifecycle::present_main_window(second.app, "launcher_TIME9");
  EXPECT_EQ(second.windows->requests, (std::vector<std::string>{"unminimize main", "show main", "present main"}));
  EXPECT_EQ(second.windows->find("main")->startup_id, "launcher_TIME9");
}

TEST(DeliverCapturedRegion, StoresFirstThenEndsTheCaptureAndTellsTheMainWindow) {
  CaptureFixture f;
  f.add_main_window(false);  // hidden in the tray when the capture started
  add_window(f, "capture-overlay-0");
  testing::store_session(f, {testing::captured_display(0, 0, 0, 4, 4, {1, 2, 3})});
  // The event must find the image already stored and the capture already over.
  struct CheckingEmitter : testing::FakeEventEmitter {
    CaptureState* state = nullptr;
    bool stored_before_event = false;
    // Each emit overwrites the flag, so the value checked afterwards reflects the last event sent,
    // the one to main.
    std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                             std::string_view payload) override {
      stored_before_event = state->pending_capture.lock()->has_value() && !state->capture_active &&
                            !state->capture_session.lock()->has_value();
      return FakeEventEmitter::emit_to(label, event, payload);
    }
  };
  auto emitter = std::make_shared<CheckingEmitter>();
  emitter->state = &f.state();
  // Swapping the fixture's emitter routes every event of the delivery through the check.
  f.app.events = emitter;

  ASSERT_TRUE(deliver_captured_region(f.app, {1, 2, 3}));
  EXPECT_TRUE(emitter->stored_before_event);
  // The overlay's page is told to let go of its picture as its window goes, then main hears.
  ASSERT_EQ(emitter->sent.size(), 2u);
  EXPECT_EQ(emitter->sent[0].target, "capture-overlay-0");
  EXPECT_EQ(emitter->sent[0].event, "snapveil:overlay-standby");
  EXPECT_EQ(emitter->sent[1].target, "main");
  EXPECT_EQ(emitter->sent[1].event, "snapveil:captured-region");
  // The image itself is not in the event; main gets it through take_pending_capture.
  EXPECT_EQ(emitter->sent[1].payload_json, "null");
  // Main is shown after a delivery even though the session records it as not visible, unlike a
  // plain end of session.
  EXPECT_EQ(f.windows->requests,
            (std::vector<std::string>{"destroy capture-overlay-0", "unminimize main", "show main", "focus main"}));
}

// Taking empties the store, a later delivery replaces an image not yet taken, and a cancel keeps
// it.
TEST(PendingCapture, LaterDeliveryReplacesAndTakesEmptyIt) {
  CaptureFixture f;
  EXPECT_TRUE(take_pending_capture(f.app).empty()) << "nothing ever delivered";
  ASSERT_TRUE(deliver_captured_region(f.app, {1}));
  ASSERT_TRUE(deliver_captured_region(f.app, {2, 2}));
  EXPECT_EQ(take_pending_capture(f.app), (std::vector<uint8_t>{2, 2}));
  EXPECT_TRUE(take_pending_capture(f.app).empty());

  ASSERT_TRUE(deliver_captured_region(f.app, {3}));
  cancel_region_capture(f.app);
  EXPECT_EQ(take_pending_capture(f.app), (std::vector<uint8_t>{3})) << "a cancel leaves the pending image";
}

TEST(PendingCapture, AnImageThatCannotBeStoredIsReportedAsACaptureError) {
  CaptureFixture f;
  f.add_main_window(false);
  testing::store_session(f, {testing::captured_display(0, 0, 0, 4, 4, {1, 2, 3})});
  // Poisoning the pending store makes storing the image fail.
  f.state().pending_capture.poison_for_test();
  auto delivered = deliver_captured_region(f.app, {1, 2, 3});
  ASSERT_FALSE(delivered);
  EXPECT_EQ(delivered.error(), "Could not store the captured image.");
  // The failure goes to main as a JSON string on the capture-error event, the capture still ends
  // and main is shown.
  EXPECT_EQ(f.events_named("snapveil:capture-error"),
            (std::vector<std::string>{"main \"Could not store the captured image.\""}));
  EXPECT_TRUE(f.events_named("snapveil:captured-region").empty());
  EXPECT_FALSE(f.state().capture_active) << "the capture still ends";
  EXPECT_FALSE(*f.state().capture_session.lock());
  EXPECT_TRUE(f.windows->find("main")->visible);
  EXPECT_TRUE(take_pending_capture(f.app).empty());
}

}  // namespace
}  // namespace snapveil::capture_overlay
