#pragma once
// The notification-area icon and its menu. The shell owns both; the program keeps one
// shared handle to the icon, and releasing the last handle removes the icon.
// Building and the handlers run on the main thread; the tooltip request may come from
// any thread and waits for the main thread. An icon exists whether or not a notification
// area shows it: `shown` tells, and `on_shown_changed` follows it (a desktop may have no
// notification area at all, or get one later).

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace snapveil::platform {

struct TrayMenuEntry {
  std::string id;  // empty for a separator
  std::string text;
};

enum class TrayButton { left, right, middle };
enum class TrayButtonState { down, up };

struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave } kind = Kind::click;
  TrayButton button = TrayButton::left;
  TrayButtonState state = TrayButtonState::up;
};

class TrayMenu {
 public:
  virtual ~TrayMenu() = default;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual std::expected<void, std::string> set_tooltip(const std::string& tooltip) = 0;
  /** Whether a notification area shows the icon now. Any thread; never waits. */
  virtual bool shown() const = 0;
};

struct TrayIconOptions {
  std::string id;
  std::string tooltip;
  std::shared_ptr<TrayMenu> menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon_event;
  /** Main thread, never during creation: the icon started or stopped being shown, or, first, that no notification area
   * can show it. */
  std::function<void(bool shown)> on_shown_changed;
};

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  /** A menu of the entries in order; the error is the shell's text. */
  virtual std::expected<std::shared_ptr<TrayMenu>, std::string> create_menu(
      const std::vector<TrayMenuEntry>& entries) = 0;
  /** Shows the icon with the application's window icon as its image; the error is the shell's text. */
  virtual std::expected<std::shared_ptr<TrayIcon>, std::string> create_icon(TrayIconOptions options) = 0;
};

}  // namespace snapveil::platform
