/*
 * `setup_app` runs the setup steps in a fixed order and stops at the first step that fails,
 * returning its message. `handle_second_instance` decides whether a later start should bring the
 * window forward.
 */
#include "app/setup_app.h"

#include <algorithm>

namespace snapveil::app {

bool has_tray_argument(const std::vector<std::string>& arguments) {
  return std::ranges::find(arguments, std::string("--tray")) != arguments.end();
}

std::expected<void, std::string> setup_app(const AppHandle& app, const std::vector<std::string>& arguments,
                                           const SetupSteps& steps) {
  auto path = steps.settings_file_path(app);
  if (!path) return std::unexpected(path.error());
  desktop_lifecycle::DesktopSettings settings = steps.load_desktop_settings(*path);
  // The live registration replaces whatever the settings file stored.
  settings.launch_at_startup = steps.read_startup_registration(app);
  if (settings.launch_at_startup) steps.bring_startup_registration_up_to_date(app);
  steps.store_desktop_settings(lifecycle_state(app), settings);
  if (auto tray = steps.build_tray(app); !tray) return std::unexpected(tray.error());
  // A failure to hide is ignored; setup goes on.
  if (has_tray_argument(arguments)) (void)app.windows->hide("main");
  // The thread gets copies of the handle, the hotkey and the body, so it does not depend on
  // `steps` or `settings` outliving this call.
  auto refresh = app.threads->spawn(
      "snapveil-lifecycle-refresh",
      [app, hotkey = settings.capture_hotkey, body = steps.deferred_lifecycle_refresh] { body(app, hotkey); });
  if (!refresh) return std::unexpected(refresh.error());
  return {};
}

void handle_second_instance(const AppHandle& app, const SecondStartMessage& start, const SetupSteps& steps) {
  // A later start with "--tray" leaves the window as it is.
  if (has_tray_argument(start.arguments)) return;
  steps.present_main_window(app, start.startup_id);
}

}  // namespace snapveil::app
