/*
 * Debounces capture shortcut presses and starts a capture for each accepted one.
 */
#include "desktop_lifecycle/capture_shortcut.h"

namespace snapveil::desktop_lifecycle {

void handle_capture_shortcut(const LifecycleHandle& app, const platform::Shortcut& /*shortcut*/,
                             const platform::ShortcutEvent& event) {
  if (event.kind != platform::ShortcutEvent::Kind::pressed) return;
  LifecycleState& state = lifecycle_state(app);
  if (state.exiting.load()) return;
  bool accepted = false;
  {
    auto guard = state.shortcut_registration.lock();
    if (guard.poisoned()) return;
    const ShortcutPressTime press{app.clock->now(), event.server_time};
    const auto& last = guard->last_trigger;
    // The interval is measured from the last accepted press, so rejected presses never push the
    // window further out.
    accepted = !last || time_between_presses(*last, press) >= kShortcutDebounce;
    if (accepted) guard->last_trigger = press;
  }
  // The capture runs on its own thread, outside the registration lock.
  if (!accepted) return;
  (void)app.threads->spawn("", [control = app.capture_control] { control->open_overlays_or_report(); });
}

}  // namespace snapveil::desktop_lifecycle
