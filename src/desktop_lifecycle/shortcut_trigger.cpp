#include "capture_overlay/region_capture_start.h"
#include "desktop_lifecycle/capture_shortcut.h"

namespace snapveil::desktop_lifecycle {

void handle_capture_shortcut(const app::AppHandle& app, const platform::Shortcut& /*shortcut*/,
                             platform::ShortcutEvent event) {
  if (event != platform::ShortcutEvent::pressed) return;
  LifecycleState& state = app::lifecycle_state(app);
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
  app::AppHandle capture_app = app;
  (void)app.threads->spawn("", [capture_app] { capture_overlay::open_overlays_or_report(capture_app); });
}

}  // namespace snapveil::desktop_lifecycle
