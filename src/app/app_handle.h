#pragma once
// The application handle: what every command body, hook and worker thread gets its own
// copy of. It reaches the two process-wide state objects and the platform services.
// Subsystems add the services they need as further shared members.

#include <memory>

#include "capture_overlay/capture_state.h"
#include "common/png_encoder.h"
#include "common/scheduling.h"
#include "desktop_lifecycle/lifecycle_state.h"
#include "platform/credential_store.h"
#include "platform/cursor.h"
#include "platform/display_capture.h"
#include "platform/event_emitter.h"
#include "platform/event_loop.h"
#include "platform/global_shortcuts.h"
#include "platform/monitors.h"
#include "platform/startup_registry.h"
#include "platform/tray.h"
#include "platform/window_host.h"

namespace snapveil::app {

struct AppHandle {
  std::shared_ptr<desktop_lifecycle::LifecycleState> lifecycle;
  std::shared_ptr<capture_overlay::CaptureState> capture;

  std::shared_ptr<platform::WindowHost> windows;
  std::shared_ptr<platform::EventEmitter> events;
  std::shared_ptr<platform::EventLoop> loop;

  std::shared_ptr<Sleeper> sleeper;
  std::shared_ptr<MonotonicClock> clock;
  std::shared_ptr<ThreadSpawner> threads;

  // Screen capture: displays and their pixels, the shell's monitors, the pointer, PNG.
  std::shared_ptr<platform::DisplayCapturer> displays;
  std::shared_ptr<platform::MonitorSource> monitors;
  std::shared_ptr<platform::CursorSource> cursor;
  std::shared_ptr<PngEncoder> png = std::make_shared<LibpngEncoder>();

  // Desktop lifecycle: the global capture shortcut, the tray icon, the start-at-sign-in entry.
  std::shared_ptr<platform::GlobalShortcuts> shortcuts;
  std::shared_ptr<platform::TrayHost> tray;
  std::shared_ptr<platform::StartupRegistry> startup;

  // Sign-in session: the user's credential store.
  std::shared_ptr<platform::CredentialStore> credentials;
};

/** The registered desktop state; registered before anything can call this. */
inline desktop_lifecycle::LifecycleState& lifecycle_state(const AppHandle& app) { return *app.lifecycle; }

/** The registered capture state; registered before anything can call this. */
inline capture_overlay::CaptureState& capture_state(const AppHandle& app) { return *app.capture; }

}  // namespace snapveil::app
