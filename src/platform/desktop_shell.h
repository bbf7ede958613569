#pragma once
// The desktop application shell as start-up sees it: the platform services, the window
// hooks, bringing the platform up with the packaged context, and the main loop.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "config/application_context.h"
#include "platform/credential_store.h"
#include "platform/cursor.h"
#include "platform/display_capture.h"
#include "platform/event_emitter.h"
#include "platform/event_loop.h"
#include "platform/global_shortcuts.h"
#include "platform/main_thread_queue.h"
#include "platform/monitors.h"
#include "platform/page_channel.h"
#include "platform/text_recognizer.h"
#include "platform/tray.h"
#include "platform/window_events.h"
#include "platform/window_host.h"

namespace snapveil::platform {

class DesktopShell {
 public:
  virtual ~DesktopShell() = default;

  /** Services; usable from the first event of the loop on. */
  virtual std::shared_ptr<WindowHost> windows() = 0;
  virtual std::shared_ptr<EventEmitter> events() = 0;
  virtual std::shared_ptr<EventLoop> loop() = 0;
  virtual MainThreadQueue& main_thread() = 0;
  /** Screen capture: the displays with their pixels, the shell's monitors, the pointer. */
  virtual std::shared_ptr<DisplayCapturer> displays() = 0;
  virtual std::shared_ptr<MonitorSource> monitors() = 0;
  virtual std::shared_ptr<CursorSource> cursor() = 0;
  /** The global shortcut service and the notification-area host; usable from the first event of the loop on. */
  virtual std::shared_ptr<GlobalShortcuts> shortcuts() = 0;
  virtual std::shared_ptr<TrayHost> tray() = 0;
  /** The user's credential store (the sign-in session). */
  virtual std::shared_ptr<CredentialStore> credentials() = 0;
  /** Text recognition for the page's OCR passes. */
  virtual std::shared_ptr<TextRecognizer> text_recognizer() = 0;

  /** This start's startup-notification id (see platform/startup_id.h); empty when there is none. Before `build`. */
  virtual std::string startup_id() = 0;

  virtual void set_window_event_hook(WindowEventHook hook) = 0;
  /**
   * The page channel's handler: every web view's calls go to it. What the shell tells the
   * pages on its own (files dropped on a window) goes through `events`.
   */
  virtual void set_page_call_handler(std::shared_ptr<PageCallHandler> handler,
                                     std::shared_ptr<EventEmitter> events) = 0;

  /** Brings the platform up: the display, the page origin served from `context.assets`, the icons. */
  virtual std::expected<void, std::string> build(config::ApplicationContext context) = 0;

  /** Creates a window of the packaged configuration (sizes in logical pixels); the error is the shell's text. */
  virtual std::expected<void, std::string> create_configured_window(const config::WindowRecord& record) = 0;

  /**
   * Runs the main loop on this thread. `on_ready` runs once, on the first event; when it
   * fails, the loop ends after that event and its message is the result. Otherwise the
   * result is the exit code that was requested. `on_run_event` sees ready and exit; at exit
   * the loop has ended, but other threads may still hand the main thread work until the
   * hook returns (that work is then dropped on the main thread, never run).
   */
  virtual std::expected<int, std::string> run_event_loop(std::function<std::expected<void, std::string>()> on_ready,
                                                         RunEventHook on_run_event) = 0;
};

}  // namespace snapveil::platform
