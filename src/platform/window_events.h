#pragma once
// Events of the application's windows, handed to the window-event hook on the main thread.

#include <functional>
#include <string>

namespace snapveil::platform {

enum class WindowEventKind {
  close_requested,  // the user or the system asks to close the window; the hook may prevent it
  resized,          // the size or the minimized state changed
  hidden,           // the window was hidden (it may be shown again)
  destroyed,        // the window is gone
};

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
};

enum class CloseDecision { proceed, prevent };

/** The answer matters only for close_requested. */
using WindowEventHook = std::function<CloseDecision(const WindowEvent&)>;

enum class RunEvent { ready, exit };

using RunEventHook = std::function<void(RunEvent)>;

}  // namespace snapveil::platform
