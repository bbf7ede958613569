#pragma once
// What a window of the application is, shared by the packaged configuration and the shells
// that create windows from it.

#include <optional>
#include <string>

namespace snapveil {

/** What a new window is and how it behaves, apart from its geometry. */
struct WindowBehaviour {
  std::string label;
  std::string url;  // page address relative to the page origin, e.g. "index.html?overlay=1"
  std::string title;
  bool decorations = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool focused = true;
  // A destroy keeps the window instead: hidden, out of the window list, its page still
  // loaded, until the next create_window of the same label takes it again (with that
  // request's title and geometry). Saves loading the page for windows opened again and again.
  bool kept_when_destroyed = false;
  // Until the page reports it has drawn (`page_ready`), the window shows its backdrop
  // (`set_backdrop`) over the page, so it never appears with a half-built page; Escape
  // pressed on the window meanwhile asks to close it, as the page would take the key too late.
  bool page_seen_when_ready = false;
};

/** A window with its geometry in logical pixels; without a position it is placed by the window manager. */
struct LogicalWindowOptions : WindowBehaviour {
  std::optional<int> x;
  std::optional<int> y;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool center = false;
};

}  // namespace snapveil
