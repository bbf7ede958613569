#pragma once
// The page bridge on WebKitGTK: every web view's calls arrive as JSON text on the
// script-message channel and get exactly one reply; raw reply bytes are fetched by the
// page from a one-shot address on our scheme, page bytes arrive as a POST upload.
// Calls are accepted only from our own web views showing our own origin in the top frame.

#include <functional>
#include <memory>

#include "config/application_context.h"
#include "platform/event_emitter.h"
#include "platform/gtk/page_extensions.h"
#include "platform/main_thread_queue.h"
#include "platform/page_channel.h"

namespace snapveil::platform::gtk {

/** What the bridge uses of the shell. */
struct PageBridgeShell {
  PageExtensions& extensions;
  MainThreadQueue& main_thread;
  /** The packaged application context once the shell has built it, else null. */
  std::function<const config::ApplicationContext*()> context;
};

/** Installs the bridge for every web view the shell creates; main thread, before the first window. */
void install_page_bridge(PageBridgeShell shell, std::shared_ptr<PageCallHandler> handler,
                         std::shared_ptr<EventEmitter> events);

}  // namespace snapveil::platform::gtk
