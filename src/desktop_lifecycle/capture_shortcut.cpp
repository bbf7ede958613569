/*
 * Turns a shortcut text into a live global registration and records the outcome in the shared
 * lifecycle state. Each lock is held only briefly and is released before any platform call, and a
 * poisoned lock only skips the record. A new registration replaces whatever the application had
 * registered before.
 */
#include "desktop_lifecycle/capture_shortcut.h"

#include "desktop_lifecycle/hotkey_validation.h"

namespace snapveil::desktop_lifecycle {

std::string capture_tooltip(std::string_view hotkey) {
  return "Snapveil \u2014 Press " + std::string(hotkey) + " to capture";
}

ShortcutStatus apply_capture_shortcut(const LifecycleHandle& app, std::string_view hotkey) {
  LifecycleState& state = lifecycle_state(app);
  auto validated = read_hotkey(hotkey);
  if (!validated) {
    if (auto guard = state.shortcut_registration.lock(); !guard.poisoned()) guard->last_error = validated.error();
    return {std::string(hotkey), false, validated.error()};
  }
  const std::string& normalised = validated->text;
  const platform::Shortcut& shortcut = validated->shortcut;

  std::optional<std::string> registered;
  if (auto guard = state.shortcut_registration.lock(); !guard.poisoned()) registered = guard->registered_hotkey;
  // Applying the same normalised text again, while the service still holds it, only clears the old
  // error, so the handler is not registered a second time.
  if (registered == normalised && app.shortcuts->is_registered(shortcut)) {
    if (auto guard = state.shortcut_registration.lock(); !guard.poisoned()) guard->last_error.reset();
    return {normalised, true, std::nullopt};
  }

  // Every shortcut is withdrawn first, so at most one stays registered; if the new registration
  // then fails, none is.
  unregister_capture_shortcut(app);
  // The handler captures its own copy of the handle, so it does not depend on app outliving this
  // call.
  LifecycleHandle handler_app = app;
  auto outcome = app.shortcuts->register_shortcut(
      shortcut, [handler_app](const platform::Shortcut& pressed, const platform::ShortcutEvent& event) {
        handle_capture_shortcut(handler_app, pressed, event);
      });

  if (!outcome) {
    std::string message = "Could not register " + normalised +
                          " (it may already be in use by the desktop or another app): " + outcome.error();
    if (auto guard = state.shortcut_registration.lock(); !guard.poisoned()) {
      guard->registered_hotkey.reset();
      guard->last_error = message;
    }
    return {normalised, false, message};
  }

  if (auto guard = state.shortcut_registration.lock(); !guard.poisoned()) {
    guard->registered_hotkey = normalised;
    guard->last_error.reset();
  }
  std::shared_ptr<platform::TrayIcon> icon;
  if (auto guard = state.tray_icon.lock(); !guard.poisoned()) icon = *guard;
  // A tooltip failure is ignored; without a tray icon there is nothing to update.
  if (icon) (void)icon->set_tooltip(capture_tooltip(normalised));
  return {normalised, true, std::nullopt};
}

void unregister_capture_shortcut(const LifecycleHandle& app) {
  (void)app.shortcuts->unregister_all();
  if (auto guard = lifecycle_state(app).shortcut_registration.lock(); !guard.poisoned())
    guard->registered_hotkey.reset();
}

}  // namespace snapveil::desktop_lifecycle
