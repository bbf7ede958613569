#pragma once
// How much memory the page's web processes keep between scans.

#include <webkit2/webkit2.h>

namespace snapveil::platform::gtk {

/**
 * The memory-pressure policy of the page's web processes (freed by the caller), given to the
 * web context before its first web process starts. A scan leaves canvases, pixel copies and
 * graphics buffers behind as garbage and free heap; WebKit's default policy (a limit near the
 * machine's memory, looked at every 30 seconds) lets the page grow by a few hundred MB over
 * the first scans. Here it is looked at every 5 seconds against a 1000 MB limit: from 500 MB
 * caches and free heap are released, from 850 MB garbage is collected at once; the process is
 * never killed. The thresholds stay above an ordinary scan's working set, so a release
 * rarely falls inside a scan.
 */
WebKitMemoryPressureSettings* page_memory_pressure_settings();

}  // namespace snapveil::platform::gtk
