#pragma once
// Windows of the application, found by label. Callable from any thread: plain
// requests are queued to the main thread in order; queries of a window's state and
// creation wait for the main thread's answer, while the window list (`has_window`,
// `window_labels`) answers at once, so code that only queues requests never waits for
// the main thread. On the main thread everything runs at once, except a destroy, which
// always takes effect after the caller returns to the event loop.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/rgba_image.h"
#include "common/window_options.h"
#include "platform/cursor.h"

namespace snapveil::platform {

/** A colour laid over a picture: alpha 0 leaves it, 255 replaces it. */
struct BackdropTint {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;
};

struct WindowOptions : WindowBehaviour {
  // Geometry in physical pixels of the virtual desktop; without a position the window is centred.
  std::optional<int32_t> x;
  std::optional<int32_t> y;
  uint32_t width = 800;
  uint32_t height = 600;
  std::optional<uint32_t> min_width;
  std::optional<uint32_t> min_height;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual std::expected<void, std::string> create_window(const WindowOptions& options) = 0;
  /** Creates a window already kept (see `kept_when_destroyed`): hidden, not listed, its page loading. */
  virtual std::expected<void, std::string> prepare_window(const WindowOptions& options) = 0;
  /** The labels of the kept windows that no create_window has taken. */
  virtual std::vector<std::string> kept_window_labels() = 0;
  /** Destroys a kept window for good. Queued like a destroy. */
  virtual void discard_kept_window(std::string_view label) = 0;
  /** The page of the window has drawn: the backdrop over it goes, and the page takes the keys. Queued. */
  virtual void page_ready(std::string_view label) = 0;
  /**
   * A picture the window paints itself over its page until the page is ready, stretched
   * over the window, with the tint laid over it: shown from the window's first frame on.
   * For windows whose page is seen when ready; dropped when the window is kept.
   */
  virtual void set_backdrop(std::string_view label, const RgbaImage& image, const BackdropTint& tint) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  virtual std::expected<void, std::string> show(std::string_view label) = 0;
  virtual std::expected<void, std::string> hide(std::string_view label) = 0;
  virtual std::expected<void, std::string> unminimize(std::string_view label) = 0;
  virtual std::expected<void, std::string> focus(std::string_view label) = 0;
  /** Iconifies the window; a hidden window is iconified when it is next shown. */
  virtual std::expected<void, std::string> minimize(std::string_view label) = 0;
  /**
   * Raises and focuses the window on behalf of another start of the program, with that
   * start's startup-notification id (a made-up "_TIME<n>" id carries only the X time of
   * the start), so a window manager that prevents focus stealing lets it through.
   */
  virtual std::expected<void, std::string> present(std::string_view label, const std::string& startup_id) = 0;
  /** Makes the window cover the whole display holding the physical point, panels included. */
  virtual std::expected<void, std::string> cover_display(std::string_view label, int32_t x, int32_t y) = 0;
  virtual std::expected<void, std::string> set_position(std::string_view label, int32_t x, int32_t y) = 0;
  virtual std::expected<void, std::string> set_size(std::string_view label, uint32_t width, uint32_t height) = 0;
  virtual std::expected<void, std::string> destroy(std::string_view label) = 0;
  virtual std::expected<bool, std::string> is_visible(std::string_view label) = 0;
  virtual std::expected<bool, std::string> is_minimized(std::string_view label) = 0;
  /**
   * Where the primary button last went down on the window since it was created or taken
   * again, in physical desktop pixels, as the window got the press: before its page heard
   * of it, which a busy page does late. None before any press. Answers at once, on any thread.
   */
  virtual std::optional<CursorPosition> last_primary_press(std::string_view label) = 0;
  /**
   * Loads every window's page afresh, all in one new page process, and lets the old
   * process go with what it held; the windows stay as they are. For a program at rest
   * whose pages hold nothing; nothing happens while a window is shown. Queued.
   */
  virtual void renew_pages() = 0;
};

}  // namespace snapveil::platform
