#include "desktop_lifecycle/capture_shortcut.h"

namespace snapveil::desktop_lifecycle {

void handle_capture_shortcut(const LifecycleHandle& app, const platform::Shortcut& /*shortcut*/,
                             platform::ShortcutEvent event) {
  if (event != platform::ShortcutEvent::pressed) return;
  LifecycleState& state = lifecycle_state(app);
  if (state.exiting.load()) return;
  bool accepted = false;
  {
    auto guard = state.shortcut_registration.lock();
    if (guard.poisoned()) return;
    auto now = app.clock->now();
    const auto& last = guard->last_trigger;
    // A clock reading before the last accepted press counts as no time passed.
    auto elapsed = (last && now > *last) ? now - *last : std::chrono::steady_clock::duration::zero();
    accepted = !last || elapsed >= kShortcutDebounce;
    if (accepted) guard->last_trigger = now;
  }
  if (!accepted) return;
  (void)app.threads->spawn("", [control = app.capture_control] { control->open_overlays_or_report(); });
}

}  // namespace snapveil::desktop_lifecycle
