#pragma once
// The page bridge on WebKitGTK: every web view's calls arrive as JSON text on the
// script-message channel and get exactly one reply; raw reply bytes are fetched by the
// page from a one-shot address on our scheme, page bytes arrive as a POST upload.
// Calls are accepted only from our own web views showing our own origin in the top frame.

#include <memory>

#include "platform/gtk/gtk_desktop_shell.h"
#include "platform/page_channel.h"

namespace snapveil::platform::gtk {

/** Installs the bridge for every web view the shell creates; main thread, before the first window. */
void install_page_bridge(GtkDesktopShell& shell, std::shared_ptr<PageCallHandler> handler,
                         std::shared_ptr<EventEmitter> events);

}  // namespace snapveil::platform::gtk
