#pragma once
// The notification-area icon, its menu and what its items and clicks do.

#include <expected>
#include <string>

#include "desktop_lifecycle/lifecycle_handle.h"
#include "platform/tray.h"

namespace snapveil::desktop_lifecycle {

/** Builds the menu and the icon (tooltip naming the stored shortcut) and keeps the icon in the state. Main thread. */
std::expected<void, std::string> build_tray(const LifecycleHandle& app);

/** Open, Capture (on its own thread, failures dropped), Settings, Exit; unknown ids do nothing. */
void handle_tray_menu(const LifecycleHandle& app, const std::string& item_id);

/**
 * A notification area started or stopped showing the icon: the page learns it, and a
 * hidden main window that no icon can bring back any more comes back minimized.
 */
void handle_tray_presence(const LifecycleHandle& app, bool shown);

/** A left-button release or a left double click brings the main window back; nothing else does. */
void handle_tray_icon_event(const LifecycleHandle& app, const platform::TrayIconEvent& event);

}  // namespace snapveil::desktop_lifecycle
