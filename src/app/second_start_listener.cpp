/*
 * Serves the second-start socket on one thread with a poll loop. Each round polls the listener
 * (only while there is room) and every open connection. It then reads what is ready without
 * blocking, closes connections that finished, failed or passed their deadline, hands the complete
 * frames to `on_frame`, and accepts at most one new connection. Each `Connection` keeps its
 * partial frame: `wanted` is first the 4-byte prefix, then the prefix plus the announced size.
 */
#include "app/second_start_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace snapveil::app {
namespace {

using Clock = std::chrono::steady_clock;

// The 32-bit length prefix that `encode_second_start` writes.
constexpr size_t kPrefixBytes = 4;

/** One accepted connection and the part of its frame read so far. */
struct Connection {
  int fd;
  Clock::time_point deadline;
  std::vector<uint8_t> frame;
  size_t wanted = kPrefixBytes;  // the prefix first, then the whole frame
  UniqueFd passed{};
};

/** Keeps the first descriptor the client passed; closes any other. */
void take_passed_descriptors(msghdr& message, Connection& connection) {
  for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
    // The descriptor count comes from the message length. Two descriptors give CMSG_LEN(8) minus
    // CMSG_LEN(0), which is 8 bytes, so 2.
    const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
      UniqueFd descriptor(fd);
      if (!connection.passed) connection.passed = std::move(descriptor);
    }
  }
}

bool is_own_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof(peer);
  // SO_PEERCRED reports the peer's credentials from when it connected, compared here with this
  // process's effective user id.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

enum class Progress { reading, complete, failed };

/** Reads what the connection has ready, without blocking. */
Progress read_ready(Connection& connection, size_t max_frame_bytes) {
  // Never asks for more than `wanted`. The prefix is read alone before any size is known, and
  // bytes after the frame stay unread.
  while (connection.frame.size() < connection.wanted) {
    uint8_t chunk[4096];
    iovec part{chunk, std::min(sizeof chunk, connection.wanted - connection.frame.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC sets close-on-exec on received descriptors as they arrive.
    ssize_t got = recvmsg(connection.fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got >= 0) take_passed_descriptors(message, connection);
    // The peer closed before the whole frame arrived.
    if (got == 0) return Progress::failed;
    if (got < 0) {
      if (errno == EINTR) continue;
      // EAGAIN only means nothing more is ready yet; the next poll round resumes the read.
      return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::reading : Progress::failed;
    }
    connection.frame.insert(connection.frame.end(), chunk, chunk + got);
    // Happens once, when the prefix completes. For example, 0F 00 00 00 gives wanted = 19. An
    // oversized announced size fails before any more is read. A size of 0 completes at once, and
    // `decode_second_start` later rejects it.
    if (connection.wanted == kPrefixBytes && connection.frame.size() == kPrefixBytes) {
      uint32_t size = 0;
      for (size_t i = 0; i < kPrefixBytes; ++i) size |= static_cast<uint32_t>(connection.frame[i]) << (8 * i);
      if (size > max_frame_bytes) return Progress::failed;
      connection.wanted = kPrefixBytes + size;
    }
  }
  return Progress::complete;
}

/** Milliseconds until the earliest deadline (at least 0), or -1 when nothing waits. */
int poll_timeout(const std::vector<Connection>& connections, Clock::time_point now) {
  // -1 makes poll wait with no time limit while only the listener is watched.
  if (connections.empty()) return -1;
  auto earliest = std::min_element(connections.begin(), connections.end(),
                                   [](const Connection& a, const Connection& b) { return a.deadline < b.deadline; });
  // Rounding up keeps poll from waking just before a deadline and spinning; a deadline already
  // past becomes 0.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest->deadline - now);
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

/** Takes a waiting connection, of this user only; false when the listener itself failed. */
bool accept_connection(int listener, std::chrono::milliseconds deadline, std::vector<Connection>& connections) {
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  // Transient accept errors keep serving; any other error tells the caller the listener is broken.
  if (fd < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
  // Connections from other users are closed without a byte being read.
  if (!is_own_user(fd)) {
    close(fd);
    return true;
  }
  connections.push_back({fd, Clock::now() + deadline, {}});
  return true;
}

}  // namespace

void serve_second_start_connections(int listener, const ConnectionLimits& limits,
                                    const std::function<void(std::vector<uint8_t>, UniqueFd)>& on_frame) {
  std::vector<Connection> connections;
  std::vector<pollfd> watched;
  while (true) {
    // When full, the listener is polled for no events, so new clients wait in the backlog.
    const bool room = connections.size() < limits.max_connections;
    watched.clear();
    // Index 0 is the listener and index i+1 is `connections[i]`; the sweep below depends on this
    // layout.
    watched.push_back({listener, static_cast<short>(room ? POLLIN : 0), 0});
    for (const Connection& connection : connections) watched.push_back({connection.fd, POLLIN, 0});
    int ready = poll(watched.data(), watched.size(), poll_timeout(connections, Clock::now()));
    // A poll error other than EINTR ends serving.
    if (ready < 0 && errno != EINTR) return;

    std::vector<std::pair<std::vector<uint8_t>, UniqueFd>> frames;
    const Clock::time_point now = Clock::now();
    // Walks backward so that erasing entry i never shifts an entry still to be visited, which
    // keeps `watched[i+1]` matched to `connections[i]`.
    for (size_t i = connections.size(); i-- > 0;) {
      Connection& connection = connections[i];
      // Any revents, hang-up and error included, leads to a read, which then reports the failure.
      Progress progress = watched[i + 1].revents ? read_ready(connection, limits.max_frame_bytes) : Progress::reading;
      // A connection stays only while it is still reading and before its deadline; a partial frame
      // past the deadline is closed.
      if (progress == Progress::reading && now < connection.deadline) continue;
      if (progress == Progress::complete)
        frames.emplace_back(std::move(connection.frame), std::move(connection.passed));
      close(connection.fd);
      connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Frames were collected in reverse index order, so walking them backward delivers them in
    // acceptance order. Callbacks run after the sweep, and the loop waits while each one runs.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) on_frame(std::move(it->first), std::move(it->second));
    // Once the listener reports an error or is invalid, serving ends.
    if (watched[0].revents & (POLLERR | POLLNVAL)) return;
    if ((watched[0].revents & POLLIN) && !accept_connection(listener, limits.deadline, connections)) return;
  }
}

}  // namespace snapveil::app
