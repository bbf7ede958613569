/*
 * Builds tray menus and icons in memory unless menu_failure or icon_failure is set, in which case
 * that call answers the message. Each FakeTrayIcon raises the host's icons_alive on construction
 * and lowers it on destruction, so a test sees how many icons the code still holds. The host keeps
 * only a weak reference to the newest icon. The host must outlive its icons, which write to its
 * counter through a pointer.
 */
#pragma once
// A tray host that keeps what it was asked to build; either step can be told to fail.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace snapveil::testing {

class FakeTrayIcon : public platform::TrayIcon {
 public:
  // alive points at the host's icons_alive and must stay valid until this icon is destroyed.
  explicit FakeTrayIcon(platform::TrayIconOptions options, int* alive) : options(std::move(options)), alive_(alive) {
    ++*alive_;
  }
  ~FakeTrayIcon() override { --*alive_; }
  // Never fails; the new tooltip replaces the one in options so a test can read it back.
  std::expected<void, std::string> set_tooltip(const std::string& tooltip) override {
    options.tooltip = tooltip;
    return {};
  }
  bool shown() const override { return is_shown; }
  platform::TrayIconOptions options;
  // Starts true; a test sets it false to act as a tray that does not show the icon.
  bool is_shown = true;

 private:
  int* alive_;
};

class FakeTrayMenu : public platform::TrayMenu {
 public:
  explicit FakeTrayMenu(std::vector<platform::TrayMenuEntry> entries) : entries(std::move(entries)) {}
  std::vector<platform::TrayMenuEntry> entries;
};

class FakeTrayHost : public platform::TrayHost {
 public:
  std::optional<std::string> menu_failure;
  std::optional<std::string> icon_failure;
  int icons_alive = 0;
  // Weak, so the host does not keep the icon alive; it expires when the code drops its last
  // reference, at the same moment icons_alive goes down.
  std::weak_ptr<FakeTrayIcon> last_icon;

  std::expected<std::shared_ptr<platform::TrayMenu>, std::string> create_menu(
      const std::vector<platform::TrayMenuEntry>& entries) override {
    if (menu_failure) return std::unexpected(*menu_failure);
    return std::make_shared<FakeTrayMenu>(entries);
  }
  std::expected<std::shared_ptr<platform::TrayIcon>, std::string> create_icon(
      platform::TrayIconOptions options) override {
    if (icon_failure) return std::unexpected(*icon_failure);
    auto icon = std::make_shared<FakeTrayIcon>(std::move(options), &icons_alive);
    last_icon = icon;
    return icon;
  }
};

}  // namespace snapveil::testing
