#pragma once
// Test-build hook, active only when the environment variable SNAPVEIL_TEST_PROBE names a
// folder (the e2e harness sets it). Then, for the web view
// labelled L: when its page has loaded, the script in <folder>/L.js (if any) runs in the
// page, and each message the page posts with
// `window.webkit.messageHandlers.snapveilProbe.postMessage(text)` is appended as one line
// to <folder>/L.log.

#include "platform/gtk/page_extensions.h"

namespace snapveil::test_hooks {

void install_test_probe(const platform::gtk::WebViewSetup& setup);

}  // namespace snapveil::test_hooks
