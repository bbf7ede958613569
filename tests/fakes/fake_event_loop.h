#pragma once
// Records the exit codes the loop was asked to end with.

#include <vector>

#include "platform/event_loop.h"

namespace snapveil::testing {

class FakeEventLoop : public platform::EventLoop {
 public:
  std::vector<int> exit_requests;
  void request_exit(int code) override { exit_requests.push_back(code); }
};

}  // namespace snapveil::testing
