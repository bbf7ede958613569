#pragma once
// Native events to the pages: the payload travels as JSON text in a call argument, never
// spliced into script text, and is parsed in the page before it reaches the bridge.

#include "platform/event_emitter.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/main_thread_queue.h"

namespace snapveil::platform::gtk {

class GtkEventEmitter final : public EventEmitter {
 public:
  GtkEventEmitter(MainThreadQueue& main_thread, GtkWindowHost& windows)
      : main_thread_(main_thread), windows_(windows) {}

  /** Queued; a window that does not exist (any more) gets nothing. */
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           std::string_view payload_json) override;
  std::expected<void, std::string> emit_all(std::string_view event, std::string_view payload_json) override;

 private:
  MainThreadQueue& main_thread_;
  GtkWindowHost& windows_;
};

/** Main thread: hands one event to the page of `web_view`, when it shows our page. */
void deliver_event(WebKitWebView* web_view, const std::string& event, const std::string& payload_json);

}  // namespace snapveil::platform::gtk
