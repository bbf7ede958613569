#pragma once
// Builds the packaged application context on a thread of its own with an 8 MiB stack;
// the calling thread waits for it.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "config/application_context.h"

namespace snapveil::app {

inline constexpr size_t kContextThreadStackBytes = 8 * 1024 * 1024;

/**
 * Runs `build` on the context thread. Errors: "unable to create thread with 8MiB stack: "
 * and the system's text, or "Creating the generated application context failed: " and the
 * builder's failure.
 */
std::expected<config::ApplicationContext, std::string> build_context_on_large_stack(
    std::function<config::ApplicationContext()> build);

}  // namespace snapveil::app
