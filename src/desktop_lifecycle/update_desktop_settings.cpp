/*
 * Applies settings sent by the page. The shortcut is normalised first, and the startup entry is
 * rewritten only when its switch changed. The new shortcut is then registered. If that works, the
 * requested settings are stored, saved and announced to the main window. If it fails, the previous
 * shortcut is registered again and kept along with the new switches. A validation, startup or save
 * error becomes the reply instead of a snapshot.
 */
#include "desktop_lifecycle/update_desktop_settings.h"

#include "desktop_lifecycle/capture_shortcut.h"
#include "desktop_lifecycle/hotkey_validation.h"
#include "desktop_lifecycle/settings_file.h"
#include "desktop_lifecycle/startup_registration.h"

namespace snapveil::desktop_lifecycle {

std::expected<LifecycleSnapshot, std::string> update_desktop_settings(const LifecycleHandle& app,
                                                                      DesktopSettings settings) {
  LifecycleState& state = lifecycle_state(app);
  auto normalised = validate_hotkey(settings.capture_hotkey);
  if (!normalised) return std::unexpected(normalised.error());
  DesktopSettings requested = std::move(settings);
  requested.capture_hotkey = *normalised;
  // Read before anything changes, so it still holds the shortcut to fall back to.
  DesktopSettings current = snapshot_desktop_settings(state);

  // A failed startup write returns before any shortcut is touched.
  if (requested.launch_at_startup != current.launch_at_startup) {
    if (auto written = write_startup_registration(app, requested.launch_at_startup); !written)
      return std::unexpected(written.error());
  }

  ShortcutStatus attempt = apply_capture_shortcut(app, requested.capture_hotkey);
  if (attempt.registered) {
    store_desktop_settings(state, requested);
    auto path = settings_file_path(app);
    if (!path) return std::unexpected(path.error());
    if (auto saved = save_desktop_settings(*path, requested); !saved) return std::unexpected(saved.error());
    LifecycleSnapshot snapshot = lifecycle_snapshot(state, std::move(requested), std::move(attempt));
    (void)app.events->emit_to("main", "snapveil:lifecycle-updated", write_lifecycle_snapshot_json(snapshot));
    return snapshot;
  }

  (void)apply_capture_shortcut(app, current.capture_hotkey);
  // The old shortcut was registered again just above. The reply still carries the failed attempt,
  // and no update event is sent.
  DesktopSettings kept = requested;
  kept.capture_hotkey = current.capture_hotkey;
  store_desktop_settings(state, kept);
  auto path = settings_file_path(app);
  if (!path) return std::unexpected(path.error());
  // The attempt's failure is the answer; a failure to save the switches as well is reported instead.
  if (auto saved = save_desktop_settings(*path, kept); !saved) return std::unexpected(saved.error());
  return lifecycle_snapshot(state, std::move(kept), std::move(attempt));
}

}  // namespace snapveil::desktop_lifecycle
