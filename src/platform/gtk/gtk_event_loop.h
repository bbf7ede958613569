#pragma once
// The GTK main loop's exit request: from any thread, ends the loop with an exit code
// once the event in hand is handled.

#include <atomic>

#include "platform/event_loop.h"
#include "platform/main_thread_queue.h"

namespace snapveil::platform::gtk {

class GtkEventLoop final : public EventLoop {
 public:
  explicit GtkEventLoop(MainThreadQueue& main_thread) : main_thread_(main_thread) {}

  void request_exit(int code) override;

  /** Main thread: runs the loop until an exit is requested; answers the requested code. */
  int run();
  /** Main thread: ends the loop at once (fatal start-up failure). */
  void quit();

 private:
  MainThreadQueue& main_thread_;
  std::atomic<int> exit_code_{0};
  bool running_ = false;
  bool quit_requested_ = false;
};

}  // namespace snapveil::platform::gtk
