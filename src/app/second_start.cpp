/*
 * Lets only one copy run per user. `SingleInstance::claim` makes a private folder and opens a lock
 * file there. While another process holds that lock, it sends its encoded start, along with an
 * optional descriptor, to the running copy's socket, and ends as soon as the running copy confirms
 * it took the frame or the tries run out. When it gets the lock, it binds the socket and hands it
 * to a detached thread that decodes each frame and passes it on. `encode_second_start` and
 * `decode_second_start` are the frame format both sides share.
 */
#include "app/second_start.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/second_start_listener.h"
#include "app/service_reference.h"

namespace snapveil::app {
namespace {

// Least significant byte first: 0x01020304 appends 04 03 02 01.
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The caller must make sure four bytes exist from `at` on, because span indexing is not
// bounds-checked here.
uint32_t get_u32(std::span<const uint8_t> bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// Reads errno when it is called, so callers build the message before another call (such as close)
// can change it.
std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

/** Creates the folder for this user alone, or checks that an existing one is ours and private. */
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
  // EEXIST is accepted because the folder may remain from an earlier run; the checks below decide
  // whether it may be used.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_error("mkdir"));
  struct stat info {};
  // lstat rather than stat, so a symbolic link put in the folder's place fails the directory check
  // instead of being followed.
  if (lstat(folder.c_str(), &info) != 0) return std::unexpected(system_error("stat"));
  // Mode 0755 fails because 0755 & 077 leaves 055; only a directory owned by the effective user,
  // with no group or other bits, passes.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return std::unexpected("The single-instance folder " + folder.string() + " is not private to this user.");
  }
  return {};
}

bool fill_address(const std::filesystem::path& socket_path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  const std::string text = socket_path.string();
  // The `>=` keeps one byte free so the zeroed buffer still ends the path with a NUL.
  if (text.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size());
  return true;
}

/** Sends the bytes, the descriptor (when given) along with the first of them. */
bool write_all(int fd, const uint8_t* data, size_t size, std::optional<int> passed) {
  // sendmsg may send only part of the buffer, so the loop continues from where it stopped. The
  // descriptor stays attached until some bytes go out, including across EINTR retries, and is then
  // reset so it is sent only once.
  while (size > 0) {
    iovec part{const_cast<uint8_t*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (passed) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* rights = CMSG_FIRSTHDR(&message);
      rights->cmsg_level = SOL_SOCKET;
      rights->cmsg_type = SCM_RIGHTS;
      rights->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(rights), &*passed, sizeof(int));
    }
    // MSG_NOSIGNAL turns a peer that already closed into an error result rather than a SIGPIPE
    // that would end the process.
    ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    // A send time-out (from SO_SNDTIMEO) or a zero-byte send also ends the write as failed.
    if (sent <= 0) {
      if (sent < 0 && errno == EINTR) continue;
      return false;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
    passed.reset();
  }
  return true;
}

// Runs on the detached thread for as long as the serve loop lasts. `references` lives only that
// long, and `on_second_start` is called on this thread, not on the one that claimed.
void listen_for_second_starts(int listener, const std::function<void(SecondStartMessage)>& on_second_start) {
  KeptReferences references;
  serve_second_start_connections(listener, {.max_frame_bytes = kMaxSecondStartFrameBytes},
                                 [&](std::vector<uint8_t> frame, UniqueFd reference) {
                                   auto message = decode_second_start(frame);
                                   if (!message) return;
                                   // Only frames that decode have their descriptor kept.
                                   if (reference) references.keep(std::move(reference));
                                   on_second_start(std::move(*message));
                                 });
}

/**
 * Waits until the running copy closes the connection once it has read the whole frame. A
 * copy that is ending still holds its socket for a while without reading: its end resets
 * the connection, and the frame was never taken. A copy that does not answer within the
 * time-out counts as reached, as when it is busy.
 */
bool running_copy_took_frame(int fd) {
  uint8_t unexpected;
  while (true) {
    ssize_t got = recv(fd, &unexpected, 1, 0);
    // An orderly close with no data means the running copy read the whole frame.
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    // A time-out from SO_RCVTIMEO counts as reached. A reset, any other error, or an unexpected
    // byte counts as not taken, so `claim` tries again.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

bool send_frame(const std::filesystem::path& socket_path, const std::vector<uint8_t>& frame,
                std::optional<int> reference) {
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Ten-second limits on both the write and the wait for the close keep a stuck running copy from
  // holding this start forever.
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  // Short-circuits: if there is no listener yet (or only a stale socket file), connect fails,
  // nothing is written, and `claim` retries later.
  bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              write_all(fd, frame.data(), frame.size(), reference) && running_copy_took_frame(fd);
  close(fd);
  return sent;
}

}  // namespace

// Wire order is working directory, startup id, then arguments. For example, "/h", "" and {"a"}
// give a 15-byte body (4+2, 4+0, 4+1), so the frame is 0F 00 00 00 followed by the body, 19 bytes
// in all.
std::vector<uint8_t> encode_second_start(const SecondStartMessage& message) {
  std::vector<uint8_t> body;
  auto put_item = [&](const std::string& item) {
    put_u32(body, static_cast<uint32_t>(item.size()));
    body.insert(body.end(), item.begin(), item.end());
  };
  put_item(message.working_directory);
  put_item(message.startup_id);
  for (const auto& argument : message.arguments) put_item(argument);
  std::vector<uint8_t> frame;
  put_u32(frame, static_cast<uint32_t>(body.size()));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::optional<SecondStartMessage> decode_second_start(std::span<const uint8_t> frame) {
  // Too short to hold the length prefix.
  if (frame.size() < 4) return std::nullopt;
  uint32_t size = get_u32(frame, 0);
  // The announced size must match the bytes present exactly, so a frame with trailing or missing
  // bytes is refused.
  if (size > kMaxSecondStartFrameBytes || frame.size() - 4 != size) return std::nullopt;
  std::vector<std::string> items;
  size_t at = 4;
  while (at < frame.size()) {
    // Checks that a full length field is left and that the item cap is not yet reached, before
    // reading the length.
    if (frame.size() - at < 4 || items.size() >= kMaxSecondStartItems) return std::nullopt;
    uint32_t length = get_u32(frame, at);
    at += 4;
    // Compares against the remaining bytes rather than computing at + length, so a huge length
    // cannot wrap the sum.
    if (length > frame.size() - at) return std::nullopt;
    items.emplace_back(reinterpret_cast<const char*>(frame.data() + at), length);
    at += length;
  }
  // The working directory and startup id are required; an empty argument list is accepted. The
  // 19-byte example above gives {"/h", "", "a"}.
  if (items.size() < 2) return std::nullopt;
  // The braces follow the struct's member order (working directory, arguments, startup id), which
  // differs from the wire order.
  SecondStartMessage message{std::move(items[0]), {}, std::move(items[1])};
  message.arguments.assign(std::make_move_iterator(items.begin() + 2), std::make_move_iterator(items.end()));
  return message;
}

std::filesystem::path second_start_folder(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or empty value is ignored. Otherwise, identifier "x" for user 1000 gives "x-1000"
  // in the temporary folder.
  if (runtime && runtime[0] == '/') return std::filesystem::path(runtime) / identifier;
  return std::filesystem::temp_directory_path() / (identifier + "-" + std::to_string(geteuid()));
}

std::expected<SingleInstance::Role, std::string> SingleInstance::claim(
    const std::filesystem::path& folder, const SecondStartMessage& own_start, std::optional<int> own_reference,
    std::function<void(SecondStartMessage)> on_second_start, Sleeper& sleeper) {
  if (auto ready = ensure_private_folder(folder); !ready) return std::unexpected(ready.error());
  const std::filesystem::path lock_path = folder / "instance.lock";
  const std::filesystem::path socket_path = folder / "instance.sock";

  // O_NOFOLLOW refuses a symbolic link at the lock path. The file itself stays in place; only the
  // flock on it decides which copy runs.
  int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return std::unexpected(system_error("open lock file"));
  // The lock is tried again before each try to hand over: a copy that is ending holds it
  // until its last descriptor closes, and then this start becomes the running copy.
  const std::vector<uint8_t> frame = encode_second_start(own_start);
  // Each round tries the lock first, so a copy that ended between tries lets this one become the
  // running copy. Tries 0 to 39 send and then sleep, and try 40 gives up: at most 40 sends and
  // about one second of sleeping.
  for (int attempt = 0; flock(lock, LOCK_EX | LOCK_NB) != 0; ++attempt) {
    // Any lock error other than "held elsewhere" fails the claim.
    if (errno != EWOULDBLOCK) {
      std::string error = system_error("lock");
      close(lock);
      return std::unexpected(error);
    }
    // After the last try this returns handed_over even though no frame was delivered.
    if (attempt == kHandOverAttempts || send_frame(socket_path, frame, own_reference)) {
      close(lock);
      return Role::handed_over;
    }
    sleeper.sleep_for(kHandOverInterval);
  }

  // The lock stays held (and its descriptor open) for the life of the process.
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) return std::unexpected(std::string("The socket path is too long."));
  // Holding the lock means no other copy serves this path, so a socket file left by an ended copy
  // is removed; bind would fail on it otherwise.
  unlink(socket_path.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::unexpected(system_error("socket"));
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 8) != 0) {
    std::string error = system_error("bind");
    close(listener);
    return std::unexpected(error);
  }
  // The listening socket and the callback move into the thread, which owns them for the rest of
  // the loop; `claim` returns right away.
  std::thread(listen_for_second_starts, listener, std::move(on_second_start)).detach();
  return Role::running_copy;
}

}  // namespace snapveil::app
