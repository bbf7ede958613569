#pragma once
// The page bridge on WebKitGTK: every web view's calls arrive as JSON text on the
// script-message channel and get exactly one reply; raw reply bytes are fetched by the
// page from a one-shot address on our scheme, page bytes arrive as a POST upload.
// Calls are accepted only from our own web views showing our own origin in the top frame.

#include "app/app_handle.h"
#include "platform/gtk/gtk_desktop_shell.h"

namespace snapveil::platform::gtk {

/** Installs the bridge for every web view the shell creates; main thread, before the first window. */
void install_page_bridge(GtkDesktopShell& shell, const app::AppHandle& app);

}  // namespace snapveil::platform::gtk
