#pragma once
// The main page tells the program whether it holds anything: an image, an open dialog or
// the console. A page that held an image keeps, in its web process, memory that no
// collection gives back. Once the page holds nothing again and no window is in sight for
// a while, the pages are loaded afresh in a new process and the old one goes with what it
// kept, so the program rests in the tray at the size it started with.

#include <chrono>

#include "desktop_lifecycle/lifecycle_handle.h"

namespace snapveil::desktop_lifecycle {

/** How long the page rests before its pages are renewed, and how often that is looked at. */
inline constexpr std::chrono::seconds kRestBeforeRenewal{20};
inline constexpr std::chrono::seconds kRestCheckInterval{5};

enum class RestStep { stop, wait, renew };

/**
 * What a waiting check does now: stop when the page holds something or has held nothing
 * since it was loaded, wait while the rest is short or a window is in sight, else renew.
 * The rest runs from the later of the page's letting go and the last window leaving sight.
 */
RestStep next_rest_step(const PageRest& rest, std::chrono::steady_clock::time_point now, bool window_in_sight);

/**
 * A window left sight (hidden or gone): the rest, which counts only while no window is in
 * sight, starts again from now. Any thread.
 */
void note_window_out_of_sight(const LifecycleHandle& app);

/**
 * The page's report: whether it holds anything (an image, an open dialog, the console),
 * and whether that includes an image. Any thread.
 */
void report_page_holding(const LifecycleHandle& app, bool holding, bool image);

}  // namespace snapveil::desktop_lifecycle
