#pragma once
// Turning the GLib main loop in tests of the Linux shell.

#include <glib.h>

#include <chrono>

namespace snapveil::platform::gtk {

/** Turns the GLib main loop until `done` holds; false after a minute. */
template <typename Done>
bool turn_until(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

}  // namespace snapveil::platform::gtk
