#include "cli/parent_watch.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace snapveil::service {

bool stop_with_parent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that ended before the call left this process to another one, and the signal
  // would never come: asked after the call, this is the one answer that cannot be missed.
  return parent_is(parent);
}

bool parent_is(pid_t parent) { return getppid() == parent; }

}  // namespace snapveil::service
