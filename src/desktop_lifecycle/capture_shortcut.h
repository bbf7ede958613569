#pragma once
// The global capture shortcut: applying a shortcut text, withdrawing it, and the handler
// that turns presses into captures (at most one per 400 ms).

#include <chrono>

#include "desktop_lifecycle/lifecycle_handle.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"
#include "platform/shortcut.h"

namespace snapveil::desktop_lifecycle {

inline constexpr std::chrono::milliseconds kShortcutDebounce{400};

/**
 * Validates `hotkey` and registers its normalised form in place of the previous shortcut;
 * records the outcome and sets the tray tooltip on success. Never fails as a whole.
 * Main thread or the start-up refresh thread; no lock is held while waiting for the main thread.
 */
ShortcutStatus apply_capture_shortcut(const LifecycleHandle& app, std::string_view hotkey);

/** Withdraws every shortcut of the application and forgets the registered text. */
void unregister_capture_shortcut(const LifecycleHandle& app);

/**
 * Presses only, none while exiting, none made within 400 ms of the last accepted one; the
 * capture runs on its own thread.
 */
void handle_capture_shortcut(const LifecycleHandle& app, const platform::Shortcut& shortcut,
                             const platform::ShortcutEvent& event);

/** The tray tooltip naming `hotkey`. */
std::string capture_tooltip(std::string_view hotkey);

}  // namespace snapveil::desktop_lifecycle
