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

/** An entry that is on is made to start what this start would write; failures are dropped. */
void bring_startup_registration_up_to_date(const LifecycleHandle& app);

}  // namespace snapveil::desktop_lifecycle
