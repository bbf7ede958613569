#pragma once
// Launch at sign-in: the system's entry is the authority; the settings hold a copy.

#include <expected>
#include <string>

#include "desktop_lifecycle/lifecycle_handle.h"

namespace snapveil::desktop_lifecycle {

/** True when the start-at-sign-in entry is present; false on any failure. */
bool read_startup_registration(const LifecycleHandle& app);

/** Writes or removes the entry; the error is the message for the page. */
std::expected<void, std::string> write_startup_registration(const LifecycleHandle& app, bool enable);

}  // namespace snapveil::desktop_lifecycle
