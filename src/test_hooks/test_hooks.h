#pragma once
// The hooks of the test build of the program, each active only when the end-to-end harness
// sets its environment variable: the page probe, the event log and the delivered-capture
// file. The program that users run is built without this folder.

#include "app/run.h"
#include "platform/gtk/gtk_desktop_shell.h"

namespace snapveil::test_hooks {

/** Installs the page probe on `shell`; answers the change start-up makes to the handle. */
app::HandleAdjustment install_test_hooks(platform::gtk::GtkDesktopShell& shell);

}  // namespace snapveil::test_hooks
