/*
 * Registers the page probe for every web view at set-up and returns an adjustment that wraps the
 * handle's event emitter first in the event log, then in the delivered-capture file.
 */
#include "test_hooks/test_hooks.h"

#include "test_hooks/delivered_capture_file.h"
#include "test_hooks/event_log.h"
#include "test_hooks/page_probe.h"

namespace snapveil::test_hooks {

app::HandleAdjustment install_test_hooks(platform::gtk::GtkDesktopShell& shell) {
  shell.page_extensions().add_web_view_setup(install_test_probe);
  return [](app::AppHandle& app) {
    app.events = with_delivered_capture_file(with_e2e_event_log(app.events), app.capture);
  };
}

}  // namespace snapveil::test_hooks
