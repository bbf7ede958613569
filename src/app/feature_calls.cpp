/*
 * Gives the platform layer its main-window and capture controls as one shared object. Each control
 * call is forwarded to the lifecycle or capture feature with a fully built `AppHandle`.
 * `link_features` installs this object after the states exist. The object copies the handle's
 * services and state pointers at that moment, and `handle()` assembles a fresh handle for every
 * call.
 */
#include <memory>

#include "app/app_handle.h"
#include "capture_overlay/capture_session_end.h"
#include "capture_overlay/overlay_windows.h"
#include "capture_overlay/region_capture_start.h"
#include "desktop_lifecycle/show_main_window.h"

namespace snapveil::app {
namespace {

/**
 * The calls between the features. It keeps the services and both states, never a handle
 * that points back at itself, and builds the handle for each call.
 */
class FeatureCalls final : public platform::MainWindowControl,
                           public platform::CaptureControl,
                           public std::enable_shared_from_this<FeatureCalls> {
 public:
  explicit FeatureCalls(const AppHandle& app) : services_(app), capture_(app.capture), lifecycle_(app.lifecycle) {}

  void show_main_window() override { desktop_lifecycle::show_main_window(handle()); }
  void open_overlays_or_report() override { capture_overlay::open_overlays_or_report(handle()); }
  void open_overlays_detached() override { capture_overlay::open_overlays_detached(handle()); }
  void close_overlays() override { capture_overlay::close_capture_overlays(handle()); }
  void end_session() override { capture_overlay::end_capture_session(handle()); }

 private:
  // `shared_from_this` needs an existing `shared_ptr` owner, which `link_features` provides
  // through `make_shared`. Calling this from the constructor would throw `std::bad_weak_ptr`.
  AppHandle handle() {
    AppHandle app;
    // Assigns through the `Services` base, so only the service fields are copied. The states and
    // controls are set one by one below.
    static_cast<platform::Services&>(app) = services_;
    app.capture = capture_;
    app.lifecycle = lifecycle_;
    app.main_window = shared_from_this();
    app.capture_control = shared_from_this();
    return app;
  }

  platform::Services services_;
  std::shared_ptr<capture_overlay::CaptureState> capture_;
  std::shared_ptr<desktop_lifecycle::LifecycleState> lifecycle_;
};

}  // namespace

// The returned handle has states but no services. The caller fills in the services before calling
// `link_features`.
AppHandle handle_with_new_states() {
  AppHandle app;
  app.capture = std::make_shared<capture_overlay::CaptureState>();
  app.lifecycle = std::make_shared<desktop_lifecycle::LifecycleState>();
  app.text_recognition = std::make_shared<text_recognition::TextRecognitionState>();
  return app;
}

void link_features(AppHandle& app) {
  // Copies what `app` holds now, so services changed on `app` later do not reach the handles this
  // object builds.
  auto calls = std::make_shared<FeatureCalls>(app);
  app.main_window = calls;
  app.capture_control = calls;
}

}  // namespace snapveil::app
