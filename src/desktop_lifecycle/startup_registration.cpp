/*
 * Forwards launch-at-sign-in reads, writes and refreshes to the platform startup service held by
 * the handle, adding nothing of its own.
 */
#include "desktop_lifecycle/startup_registration.h"

namespace snapveil::desktop_lifecycle {

bool read_startup_registration(const LifecycleHandle& app) { return app.startup->is_enabled(); }

std::expected<void, std::string> write_startup_registration(const LifecycleHandle& app, bool enable) {
  return app.startup->set_enabled(enable);
}

void bring_startup_registration_up_to_date(const LifecycleHandle& app) { app.startup->bring_up_to_date(); }

}  // namespace snapveil::desktop_lifecycle
