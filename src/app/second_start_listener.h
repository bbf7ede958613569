#pragma once
// The running copy's side of the second-start socket: accepts connections of this user
// only and collects one length-prefixed frame from each, with the one descriptor a client
// may pass along with it. Connections are served side by
// side, each within an overall deadline, so a client that stalls or trickles bytes holds
// neither the listener nor a real second start behind it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/unique_fd.h"

namespace snapveil::app {

struct ConnectionLimits {
  /** Largest frame body accepted; a larger announced size ends the connection. */
  size_t max_frame_bytes;
  /** Longest time one connection may take to deliver its whole frame. */
  std::chrono::milliseconds deadline{2000};
  /** Connections served at once; more wait in the socket's backlog until one ends. */
  size_t max_connections = 16;
};

/**
 * Serves `listener` until it fails or is shut down: every complete frame goes to
 * `on_frame`, length prefix included, with the descriptor passed along with it (SCM_RIGHTS;
 * none when the client passed none, the first when it passed several). Blocks the calling
 * thread.
 */
void serve_second_start_connections(int listener, const ConnectionLimits& limits,
                                    const std::function<void(std::vector<uint8_t>, UniqueFd)>& on_frame);

}  // namespace snapveil::app
