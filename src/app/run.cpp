/*
 * Wires the shell's services into a fresh `AppHandle`, builds the application context on the
 * large-stack thread and claims the single instance. It then builds the shell and runs its event
 * loop. The ready callback creates the start windows, runs setup and prepares the capture
 * overlays. Each failure becomes a `StartOutcome` with `kFatalExitCode` and a message. `run`
 * prints that message and ends the process with `_exit`.
 */
#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/context_thread.h"
#include "app/lifecycle_steps.h"
#include "app/page_calls.h"
#include "app/second_start.h"
#include "app/service_reference.h"
#include "capture_overlay/prepared_overlays.h"
#include "platform/xdg_autostart.h"

namespace snapveil::app {

StartOutcome start_application(platform::DesktopShell& shell, StartOptions options) {
  AppHandle app = handle_with_new_states();
  app.windows = shell.windows();
  app.events = shell.events();
  app.loop = shell.loop();
  app.displays = shell.displays();
  app.monitors = shell.monitors();
  app.cursor = shell.cursor();
  app.sleeper = std::make_shared<SystemSleeper>();
  app.clock = std::make_shared<SystemClock>();
  app.threads = std::make_shared<SystemThreadSpawner>();
  app.shortcuts = shell.shortcuts();
  app.tray = shell.tray();
  app.startup = std::make_shared<platform::XdgAutostart>();
  app.credentials = shell.credentials();
  app.text_recognizer = shell.text_recognizer();
  // The adjustment runs before `link_features`, so services it replaces are the ones
  // `FeatureCalls` copies.
  if (options.adjust_handle) options.adjust_handle(app);
  link_features(app);

  if (options.handle_window_event) {
    // The hook holds its own copy of the handle, so it stays usable after this function's locals
    // are gone.
    shell.set_window_event_hook(
        [app, hook = options.handle_window_event](const platform::WindowEvent& event) { return hook(app, event); });
  }
  shell.set_page_call_handler(std::make_shared<PageCalls>(app), app.events);

  config::AssetTable assets = config::AssetTable::embedded();
  // The builder runs on another thread, but this thread waits in the join, so the captured
  // references to `assets` and `options` point at live locals.
  auto context = build_context_on_large_stack([&assets, &options] { return options.build_context(std::move(assets)); });
  if (!context) return {kFatalExitCode, context.error()};

  const std::string identifier = context->configuration.identifier;
  // The window list is copied now because `context` is moved into `shell.build` below and is not
  // read after that.
  const std::vector<config::WindowRecord> windows = context->configuration.windows;
  platform::MainThreadQueue& main_thread = shell.main_thread();
  auto role = SingleInstance::claim(
      options.instance_folder, {options.working_directory, options.arguments, shell.startup_id()},
      options.service_reference,
      [app, &main_thread, steps = options.steps](SecondStartMessage message) {
        // A second start's message is posted to the main thread queue instead of being handled
        // where it arrives. `main_thread` is captured by reference to the shell's queue.
        main_thread.post([app, steps, message = std::move(message)] { handle_second_instance(app, message, steps); });
      },
      *app.sleeper);
  if (!role) return {kFatalExitCode, "Snapveil failed to build: " + role.error()};
  if (*role == SingleInstance::Role::handed_over) {
    // A launcher's start brings an entry naming the bare program up to date also when the
    // copy it started hands over, as when two starts meet at sign-in.
    app.startup->bring_up_to_date();
    // The copy that hands over exits with code 0 without building the shell.
    return {0, ""};
  }
  if (auto built = shell.build(std::move(*context)); !built) {
    return {kFatalExitCode, "Snapveil failed to build: " + built.error()};
  }

  // Runs inside `run_event_loop` while `shell`, `windows` and `options` are still alive. The first
  // failing window or setup stops it.
  auto on_ready = [&]() -> std::expected<void, std::string> {
    for (const auto& record : windows) {
      if (!record.create_at_start) continue;
      if (auto created = shell.create_configured_window(record); !created) {
        return std::unexpected("Failed to setup app: " + created.error());
      }
    }
    if (auto setup = setup_app(app, options.arguments, options.steps); !setup) {
      return std::unexpected("Failed to setup app: error encountered during setup hook: " + setup.error());
    }
    capture_overlay::prepare_capture_overlays(app);
    return {};
  };
  platform::RunEventHook on_run_event = [app, hook = options.handle_run_event](platform::RunEvent event) {
    if (hook) hook(app, event);
    // No read may answer or use the engine once the program has ended.
    if (event == platform::RunEvent::exit) app.text_recognition->shut_down();
  };
  auto ended = shell.run_event_loop(on_ready, on_run_event);
  // An event-loop failure is fatal. Otherwise the loop's own exit code is passed on with no
  // message.
  if (!ended) return {kFatalExitCode, ended.error()};
  return {*ended, ""};
}

void run(platform::DesktopShell& shell, std::vector<std::string> arguments, HandleAdjustment adjust_handle) {
  StartOptions options;
  options.arguments = std::move(arguments);
  options.adjust_handle = std::move(adjust_handle);
  std::error_code error;
  // The `error_code` form does not throw. On failure it yields an empty path, so
  // `working_directory` is empty.
  options.working_directory = std::filesystem::current_path(error).string();
  options.instance_folder = second_start_folder(config::kIdentifier);
  options.service_reference = inherited_service_reference();
  options.steps = desktop_lifecycle_setup_steps();
  options.handle_window_event = desktop_lifecycle_window_event_hook();
  options.handle_run_event = desktop_lifecycle_run_event_hook();

  StartOutcome outcome = start_application(shell, std::move(options));
  if (!outcome.message.empty()) std::cerr << outcome.message << std::endl;
  // Flushes all C streams because `_exit` skips normal exit cleanup. `std::endl` has already
  // flushed `cerr`.
  std::fflush(nullptr);
  // `_exit` runs no static destructors or `atexit` handlers.
  _exit(outcome.exit_code);
}

}  // namespace snapveil::app
