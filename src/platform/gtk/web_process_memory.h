#pragma once
// How much memory the page's web processes keep: set once, before the web context starts
// its first web process.

#include <webkit2/webkit2.h>

namespace snapveil::platform::gtk {

/**
 * The web processes inherit a fixed allocation size above which the C library maps memory
 * of its own (128 KiB, its default) instead of letting that limit rise with every large
 * block freed: otherwise the canvases, pixel copies and graphics buffers of each scan come
 * from the heap, and the heap, fragmented, keeps about 200 MB after each scan. A value the
 * user has set is kept.
 */
void keep_large_blocks_out_of_web_process_heaps();

/**
 * The memory-pressure policy of the page's web processes (freed by the caller): checked
 * every second against a 1000 MB limit, caches are released from 400 MB and garbage is
 * collected and the heap trimmed at once from 500 MB; the process is never killed.
 */
WebKitMemoryPressureSettings* page_memory_pressure_settings();

}  // namespace snapveil::platform::gtk
