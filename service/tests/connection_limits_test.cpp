// The program under connection pressure over loopback: one address holding thousands of
// half-sent requests while another is served, and request heads that never finish.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <regex>
#include <utility>

#include "child_process.h"
#include "http/peer_connections.h"
#include "test_backends.h"

namespace snapveil::service::testing {
namespace {

constexpr std::string_view kHalfHead = "GET /auth/v1/health HTTP/1.1\r\nHost: x\r\n";
constexpr std::string_view kWholeHead = "GET /auth/v1/health HTTP/1.1\r\nHost: x\r\n\r\n";

/** A loopback TCP connection from the given source address; closed with the object. */
class RawConnection {
 public:
  RawConnection(const char* from, std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    // A guard against a hang, not a measure: every read here ends long before it.
    const timeval guard{20, 0};
    connected_ = fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard) == 0 &&
                 bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
                 connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) close(fd_);
  }
  RawConnection(RawConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_) {}
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool send_text(std::string_view text) {
    return connected_ && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  /** What arrives until the server closes the connection; "(no end)" when the guard ran out first. */
  std::string read_to_end() {
    std::string text;
    char chunk[4096];
    for (;;) {
      const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return text + "(no end)";
      return text;
    }
  }
  /** The status line of the first reply, or what came instead. */
  std::string first_reply_line() {
    std::string text;
    char c = 0;
    while (text.size() < 200 && recv(fd_, &c, 1, 0) == 1 && c != '\r') text += c;
    return text;
  }

 private:
  int fd_;
  bool connected_ = false;
};

/** Lets this process hold `count` more descriptors; false when its hard limit forbids it. */
bool allow_descriptors(rlim_t count) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  if (files.rlim_cur >= count) return true;
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < count) return false;
  files.rlim_cur = count;
  return setrlimit(RLIMIT_NOFILE, &files) == 0;
}

/** The program serving a fresh data folder with the given options, and its port. */
struct Served {
  TempFolder folder;
  std::optional<ChildProcess> process;
  std::uint16_t port = 0;

  explicit Served(std::vector<std::string> options) {
    const auto dir = folder.path() / "service";
    EXPECT_EQ(run_service({"init", "--data-dir", dir.string()}).first, 0);
    std::vector<std::string> args = {"serve", "--data-dir", dir.string(), "--port", "0", "--threads", "2"};
    args.insert(args.end(), options.begin(), options.end());
    process.emplace(args);
    std::smatch match;
    const std::string ready = process->line();
    EXPECT_TRUE(std::regex_match(ready, match, std::regex(R"(Listening on http://127\.0\.0\.1:(\d+))"))) << ready;
    if (match.size() > 1) port = static_cast<std::uint16_t>(std::stoi(match[1].str()));
  }
};

TEST(ConnectionLimits, OneAddressHoldingThousandsOfHalfSentRequestsLeavesOthersServed) {
  constexpr std::size_t kHeld = 2000;  // well over the server's cap on all connections
  if (!allow_descriptors(kHeld + 256)) GTEST_SKIP() << "this process may not open enough descriptors";
  Served served({"--head-timeout-seconds", "60"});
  ASSERT_NE(served.port, 0);
  std::vector<RawConnection> held;
  held.reserve(kHeld);
  for (std::size_t i = 0; i < kHeld; ++i) {
    held.emplace_back("127.0.0.1", served.port);
    ASSERT_TRUE(held.back().connected()) << i;
    held.back().send_text(kHalfHead);
  }

  RawConnection other("127.0.0.2", served.port);
  ASSERT_TRUE(other.send_text(kWholeHead));
  EXPECT_EQ(other.first_reply_line(), "HTTP/1.1 200 OK") << "another address is served at once";

  RawConnection more("127.0.0.1", served.port);
  more.send_text(kWholeHead);
  EXPECT_EQ(more.read_to_end(), "") << "the holding address gets no further connection";
}

TEST(ConnectionLimits, AHeadThatNeverFinishesIsClosedAtTheHeadDeadline) {
  Served served({"--head-timeout-seconds", "1"});
  ASSERT_NE(served.port, 0);
  RawConnection half("127.0.0.1", served.port);
  ASSERT_TRUE(half.send_text(kHalfHead));
  EXPECT_EQ(half.read_to_end(), "");

  // A kept connection waiting for its next request meets the same deadline.
  RawConnection kept("127.0.0.1", served.port);
  ASSERT_TRUE(kept.send_text(kWholeHead));
  const std::string replies = kept.read_to_end();
  EXPECT_TRUE(replies.starts_with("HTTP/1.1 200 OK")) << replies;
  EXPECT_FALSE(replies.ends_with("(no end)"));
}

TEST(ConnectionLimits, ServeRefusesDeadlinesAndSharesOutOfBounds) {
  TempFolder folder;
  const auto dir = folder.path() / "service";
  ASSERT_EQ(run_service({"init", "--data-dir", dir.string()}).first, 0);
  for (const std::vector<std::string>& refused :
       std::vector<std::vector<std::string>>{{"--head-timeout-seconds", "0"},
                                             {"--head-timeout-seconds", "61"},
                                             {"--connections-per-address", "0"},
                                             {"--connections-per-address", "1025"}}) {
    std::vector<std::string> args = {"serve", "--data-dir", dir.string(), "--port", "0"};
    args.insert(args.end(), refused.begin(), refused.end());
    EXPECT_EQ(run_service(args).first, 2) << refused[0] << " " << refused[1];
  }
}

TEST(ConnectionLimits, AnIPv6ClientIsCountedByItsNetwork) {
  const auto key = [](const char* text) { return peer_key(boost::asio::ip::make_address(text)); };
  EXPECT_EQ(key("203.0.113.9"), "203.0.113.9");
  EXPECT_EQ(key("::ffff:203.0.113.9"), "203.0.113.9");
  EXPECT_EQ(key("2001:db8:1:2:aaaa::1"), key("2001:db8:1:2:bbbb::7"));
  EXPECT_NE(key("2001:db8:1:2::1"), key("2001:db8:1:3::1"));

  PeerConnections counts(2);
  EXPECT_TRUE(counts.take("a"));
  EXPECT_TRUE(counts.take("a"));
  EXPECT_FALSE(counts.take("a"));
  EXPECT_TRUE(counts.take("b"));
  counts.give_back("a");
  EXPECT_TRUE(counts.take("a"));
}

}  // namespace
}  // namespace snapveil::service::testing
