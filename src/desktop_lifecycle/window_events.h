#pragma once
// The application's window-event and run-event hooks: close and minimize to the tray,
// the close of the main window that ends the application, and the close of an overlay.

#include <functional>
#include <string_view>

#include "app/app_handle.h"

namespace snapveil::desktop_lifecycle {

struct WindowEvent {
  enum class Kind { Resized, CloseRequested, Other } kind = Kind::Other;
  /** For a close request: keeps the window open. */
  std::function<void()> prevent_close;
};

enum class RunEvent { Exit, Other };

/** Main thread, for every event of every window. */
void handle_window_event(const app::AppHandle& app, std::string_view label, const WindowEvent& event);

/** On the exit event the capture shortcut is withdrawn once more; nothing else. */
void handle_run_event(const app::AppHandle& app, RunEvent event);

}  // namespace snapveil::desktop_lifecycle
