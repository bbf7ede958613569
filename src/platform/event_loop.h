#pragma once
// The main loop's control: ending the process with an exit code.

namespace snapveil::platform {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  /** Asks the loop to end the process with `code` once the current event is handled. */
  virtual void request_exit(int code) = 0;
};

}  // namespace snapveil::platform
