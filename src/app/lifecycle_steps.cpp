#include "app/lifecycle_steps.h"

#include <cstdlib>

#include "desktop_lifecycle/settings_folder.h"

namespace snapveil::app {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

SetupSteps desktop_lifecycle_setup_steps() {
  SetupSteps steps;
  steps.settings_file_path = [](const AppHandle&) {
    return desktop_lifecycle::settings_file_path_from(environment("XDG_CONFIG_HOME"), environment("HOME"));
  };
  steps.load_desktop_settings = [](const std::filesystem::path&) { return desktop_lifecycle::DesktopSettings{}; };
  steps.read_startup_registration = [] { return false; };
  steps.store_desktop_settings = [](desktop_lifecycle::LifecycleState& state,
                                    const desktop_lifecycle::DesktopSettings& settings) {
    auto guard = state.desktop_settings.lock();
    if (!guard.poisoned()) *guard = settings;
  };
  steps.build_tray = [](const AppHandle&) -> std::expected<void, std::string> { return {}; };
  steps.deferred_lifecycle_refresh = [](AppHandle, std::string) {};
  steps.show_main_window = [](const AppHandle& app) {
    (void)app.windows->unminimize("main");
    (void)app.windows->show("main");
    (void)app.windows->focus("main");
  };
  return steps;
}

std::function<platform::CloseDecision(const AppHandle&, const platform::WindowEvent&)>
desktop_lifecycle_window_event_hook() {
  return {};
}

std::function<void(const AppHandle&, platform::RunEvent)> desktop_lifecycle_run_event_hook() { return {}; }

}  // namespace snapveil::app
