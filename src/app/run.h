#pragma once
// The whole native start-up: process-wide state, services, hooks, the packaged context
// on its own thread, the single-instance check, the main loop with the first window and
// the setup routine.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/setup_app.h"
#include "config/application_context.h"
#include "platform/desktop_shell.h"

namespace snapveil::app {

inline constexpr int kFatalExitCode = 101;

/** A change to the handle once its services are built (the test build wraps the event emitter). */
using HandleAdjustment = std::function<void(AppHandle&)>;

struct StartOptions {
  std::vector<std::string> arguments;  // the program path first
  std::string working_directory;
  std::filesystem::path instance_folder;
  /** The launcher's reference on the local account service, passed on when this copy hands over. */
  std::optional<int> service_reference;
  SetupSteps steps;
  std::function<platform::CloseDecision(const AppHandle&, const platform::WindowEvent&)> handle_window_event;
  std::function<void(const AppHandle&, platform::RunEvent)> handle_run_event;
  std::function<config::ApplicationContext(config::AssetTable)> build_context = config::build_generated_context;
  HandleAdjustment adjust_handle;
};

struct StartOutcome {
  int exit_code = 0;
  std::string message;  // for standard error; empty when there is nothing to say
};

/** Runs start-up and the loop to the end; answers how the process must end. */
StartOutcome start_application(platform::DesktopShell& shell, StartOptions options);

/** `start_application` with the program's own steps; writes the message and ends the process. */
[[noreturn]] void run(platform::DesktopShell& shell, std::vector<std::string> arguments,
                      HandleAdjustment adjust_handle = {});

}  // namespace snapveil::app
