#pragma once
// A service that lives no longer than the process that started it (its keeper), however that
// process ends, a SIGKILL included.

#include <sys/types.h>

namespace snapveil::service {

/** Has the kernel send this process SIGTERM when its parent ends. `parent` is the parent as it
 *  knows itself: false when this process has another parent by now, because that one ended
 *  before the watch was set (no signal comes then). Set it while SIGTERM is blocked and waited
 *  for, so that the stop drains as any SIGTERM does. */
bool stop_with_parent(pid_t parent);

/** Whether the process `parent` is still this process's parent. */
bool parent_is(pid_t parent);

}  // namespace snapveil::service
