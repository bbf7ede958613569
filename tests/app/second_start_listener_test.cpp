/*
 * Runs serve_second_start_connections over a Unix stream socket in a fresh temporary folder.
 * ServedListener serves on its own thread with a 64-byte frame cap and a per-connection deadline,
 * and stores delivered frames under a mutex, waking waiters through a condition variable. Clients
 * send a four-byte length prefix, then that many bytes.
 */
#include "app/second_start_listener.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace snapveil::app {
namespace {

/** A listener served on its own thread, with the frames it delivered. */
class ServedListener {
 public:
  explicit ServedListener(std::chrono::milliseconds deadline) {
    std::string pattern = (std::filesystem::temp_directory_path() / "snapveil-listener-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    address_.sun_family = AF_UNIX;
    std::string path = (folder_ / "s").string();
    std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)), 0);
    EXPECT_EQ(listen(listener_, 8), 0);
    server_ = std::thread([this, deadline] {
      serve_second_start_connections(listener_, {.max_frame_bytes = 64, .deadline = deadline},
                                     [this](std::vector<uint8_t> frame, UniqueFd) {
                                       std::lock_guard lock(mutex_);
                                       frames_.push_back(std::move(frame));
                                       arrived_.notify_all();
                                     });
    });
  }
  ~ServedListener() {
    // Shutting the listening socket down lets the serving loop end so join can return; the
    // descriptor is closed only after the thread is joined.
    shutdown(listener_, SHUT_RDWR);
    server_.join();
    close(listener_);
    std::filesystem::remove_all(folder_);
  }

  int connect_client() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)), 0);
    return fd;
  }
  bool wait_for_frames(size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return frames_.size() >= count; });
  }
  std::vector<std::vector<uint8_t>> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  std::filesystem::path folder_;
  sockaddr_un address_{};
  int listener_ = -1;
  std::thread server_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::vector<uint8_t>> frames_;
};

bool send_bytes(int fd, const std::vector<uint8_t>& bytes) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE; only a
  // full write counts.
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

/** True once the server has closed the connection (read gives end of file). */
bool closed_by_server(int fd, int wait_ms) {
  pollfd watched{fd, POLLIN, 0};
  // A zero from poll means nothing happened within wait_ms; after readiness, only a zero-byte
  // read, meaning end of file, returns true.
  if (poll(&watched, 1, wait_ms) <= 0) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// A length prefix of 3 in four bytes, then exactly three bytes.
const std::vector<uint8_t> kFrame{3, 0, 0, 0, 'a', 'b', 'c'};

TEST(SecondStartListener, AStalledClientDoesNotHoldBackTheNextOne) {
  ServedListener served(std::chrono::seconds(60));
  int stalled = served.connect_client();
  // Under a 60-second deadline the stalled client's single prefix byte keeps its connection open,
  // yet the second client's frame is still delivered.
  ASSERT_TRUE(send_bytes(stalled, {3}));  // part of a prefix, then nothing
  int real = served.connect_client();
  ASSERT_TRUE(send_bytes(real, kFrame));
  ASSERT_TRUE(served.wait_for_frames(1));
  EXPECT_EQ(served.frames().front(), kFrame);
  EXPECT_FALSE(closed_by_server(stalled, 0)) << "the stalled client is still being served";
  close(real);
  close(stalled);
}

TEST(SecondStartListener, AClientTricklingBytesIsCutOffAtItsDeadline) {
  ServedListener served(std::chrono::milliseconds(300));
  int trickling = served.connect_client();
  const std::vector<uint8_t> prefix{60, 0, 0, 0};
  bool closed = false;
  // One byte every 50 ms would keep a per-read time-out satisfied for as long as it lasts.
  for (int sent = 0; sent < 400 && !closed; ++sent) {
    // The prefix promises 60 bytes, so the frame needs 64 sends, about 3.2 seconds at 50 ms each,
    // far past the 300 ms deadline. The loop ends when the server closes or a send fails.
    if (!send_bytes(trickling, {sent < 4 ? prefix[static_cast<size_t>(sent)] : uint8_t{'x'}})) break;
    closed = closed_by_server(trickling, 50);
  }
  EXPECT_TRUE(closed || !send_bytes(trickling, {'x'}));
  EXPECT_TRUE(served.frames().empty());
  close(trickling);
}

TEST(SecondStartListener, DropsOversizedAndIncompleteFramesAndKeepsServing) {
  ServedListener served(std::chrono::seconds(60));
  int oversized = served.connect_client();
  // A prefix of 65 exceeds the 64-byte cap, so the server closes without waiting for a body.
  ASSERT_TRUE(send_bytes(oversized, {65, 0, 0, 0}));
  EXPECT_TRUE(closed_by_server(oversized, 30000));
  close(oversized);
  int incomplete = served.connect_client();
  ASSERT_TRUE(send_bytes(incomplete, {3, 0, 0, 0, 'a'}));
  close(incomplete);
  int whole = served.connect_client();
  ASSERT_TRUE(send_bytes(whole, kFrame));
  ASSERT_TRUE(served.wait_for_frames(1));
  // A single frame shows that the two earlier connections delivered nothing and serving went on.
  EXPECT_EQ(served.frames(), std::vector<std::vector<uint8_t>>{kFrame});
  close(whole);
}

}  // namespace
}  // namespace snapveil::app
