#pragma once
// Files dragged from other programs onto a window: the drag of file URIs (text/uri-list)
// is taken from the web view, so it never reaches the page as the page's own drag events
// and never navigates; the page hears it as the shell's drag-and-drop event instead
// (platform/drag_drop_event.h). On the drop each file's path is admitted into the file
// scope, when `admit_paths` is set, before the page is told. Drags that start inside the
// program, and drags without file URIs, stay the web view's. Main thread only.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/event_emitter.h"
#include "platform/file_scope.h"

namespace snapveil::platform::gtk {

/** `scope` and `events` must outlive the web view. */
void accept_file_drops(WebKitWebView* web_view, std::string label, FileScope& scope,
                       std::shared_ptr<EventEmitter> events, bool admit_paths);

}  // namespace snapveil::platform::gtk
