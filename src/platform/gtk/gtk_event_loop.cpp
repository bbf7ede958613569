/*
 * Stores the exit code at once from any thread, then quits the GTK loop from the main thread.
 */
#include "platform/gtk/gtk_event_loop.h"

#include <gtk/gtk.h>

namespace snapveil::platform::gtk {

void GtkEventLoop::request_exit(int code) {
  exit_code_ = code;
  main_thread_.post([this] { quit(); });
}

void GtkEventLoop::quit() {
  quit_requested_ = true;
  if (running_) gtk_main_quit();
}

int GtkEventLoop::run() {
  // A quit that arrives before run skips the loop and returns the stored code.
  if (!quit_requested_) {
    running_ = true;
    gtk_main();
    running_ = false;
  }
  return exit_code_;
}

}  // namespace snapveil::platform::gtk
