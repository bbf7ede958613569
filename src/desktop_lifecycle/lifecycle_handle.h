#pragma once
// What every desktop lifecycle operation gets: the platform services, the process-wide
// lifecycle state, and the capture it starts and ends.

#include <memory>

#include "desktop_lifecycle/lifecycle_state.h"
#include "platform/feature_calls.h"
#include "platform/services.h"

namespace snapveil::desktop_lifecycle {

// The services are a virtual base: the application handle is both features' handle over one
// set of them. Handles are copied, never moved (see app/app_handle.h).
struct LifecycleHandle : virtual platform::Services {
  LifecycleHandle() = default;
  LifecycleHandle(const LifecycleHandle&) = default;
  LifecycleHandle& operator=(const LifecycleHandle&) = default;

  std::shared_ptr<LifecycleState> lifecycle;
  std::shared_ptr<platform::CaptureControl> capture_control;
};

/** The registered desktop state; registered before anything can call this. */
inline LifecycleState& lifecycle_state(const LifecycleHandle& app) { return *app.lifecycle; }

}  // namespace snapveil::desktop_lifecycle
