/*
 * Gathers the desktop lifecycle's functions into the `SetupSteps` record and the two event hooks
 * that start-up uses. `run` reaches the lifecycle only through these values, so changing which
 * lifecycle function a step calls happens here.
 */
#include "app/lifecycle_steps.h"

#include "desktop_lifecycle/lifecycle_snapshots.h"
#include "desktop_lifecycle/settings_file.h"
#include "desktop_lifecycle/show_main_window.h"
#include "desktop_lifecycle/startup_refresh.h"
#include "desktop_lifecycle/startup_registration.h"
#include "desktop_lifecycle/tray_menu.h"
#include "desktop_lifecycle/window_events.h"

namespace snapveil::app {

SetupSteps desktop_lifecycle_setup_steps() {
  SetupSteps steps;
  steps.settings_file_path = desktop_lifecycle::settings_file_path;
  steps.load_desktop_settings = desktop_lifecycle::load_desktop_settings;
  steps.read_startup_registration = desktop_lifecycle::read_startup_registration;
  steps.bring_startup_registration_up_to_date = desktop_lifecycle::bring_startup_registration_up_to_date;
  // A lambda fixes the exact two-argument form this field takes and discards anything
  // `store_desktop_settings` returns.
  steps.store_desktop_settings = [](desktop_lifecycle::LifecycleState& state,
                                    const desktop_lifecycle::DesktopSettings& settings) {
    desktop_lifecycle::store_desktop_settings(state, settings);
  };
  steps.build_tray = desktop_lifecycle::build_tray;
  // The deferred refresh and the main-window presentation are stored as functions only.
  // `setup_app` decides when they run.
  steps.deferred_lifecycle_refresh = desktop_lifecycle::deferred_lifecycle_refresh;
  steps.present_main_window = desktop_lifecycle::present_main_window;
  return steps;
}

std::function<platform::CloseDecision(const AppHandle&, const platform::WindowEvent&)>
desktop_lifecycle_window_event_hook() {
  // Both hooks returned by this file wrap real functions and are never empty. Start-up still tests
  // them before use.
  return desktop_lifecycle::handle_window_event;
}

std::function<void(const AppHandle&, platform::RunEvent)> desktop_lifecycle_run_event_hook() {
  return desktop_lifecycle::handle_run_event;
}

}  // namespace snapveil::app
