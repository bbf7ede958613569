// The program under connection pressure over loopback: one address holding thousands of
// half-sent requests while another is served, dozens of addresses holding all they may while
// a new one is served, and request heads and bodies that stall.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "http/client_address.h"
#include "http/connection_admission.h"
#include "served_program.h"

namespace snapveil::service::testing {
namespace {

constexpr std::string_view kHalfHead = "GET /auth/v1/health HTTP/1.1\r\nHost: x\r\n";
constexpr std::string_view kWholeHead = "GET /auth/v1/health HTTP/1.1\r\nHost: x\r\n\r\n";
constexpr std::string_view kStalledBody =
    "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
    "Content-Length: 60000\r\n\r\n{\"email\": ";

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
  /** Whether the server has closed the connection, as far as has arrived by now. */
  bool closed_by_server() const {
    char c = 0;
    return recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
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

TEST(ConnectionLimits, OneAddressHoldingThousandsOfHalfSentRequestsLeavesOthersServed) {
  constexpr std::size_t kHeld = 2000;  // well over the server's cap on all connections
  if (!allow_descriptors(kHeld + 256)) GTEST_SKIP() << "this process may not open enough descriptors";
  ServedProgram served(Backend::sqlite, {"--head-timeout-seconds", "60"});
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

TEST(ConnectionLimits, ANewAddressIsServedWhileSixtyFourOthersHoldAllTheyMayAndReopen) {
  constexpr std::size_t kAddresses = 64;
  constexpr std::size_t kEach = 64;  // the share of one address on an empty server
  if (!allow_descriptors(kAddresses * kEach * 2 + 256)) GTEST_SKIP() << "this process may not open enough descriptors";
  ServedProgram served(Backend::sqlite, {"--head-timeout-seconds", "60"});
  ASSERT_NE(served.port, 0);
  // Each address tries to keep 64 connections open at once, each with a whole head and then
  // no body, and opens again each one the server closed.
  std::vector<std::vector<std::optional<RawConnection>>> held(kAddresses);
  const auto hold_all_they_may = [&] {
    all_at_once(kAddresses, [&](std::size_t a) {
      const std::string from = "127.0.1." + std::to_string(a + 1);
      held[a].resize(kEach);
      for (auto& connection : held[a]) {
        if (connection && !connection->closed_by_server()) continue;
        connection.emplace(from.c_str(), served.port);
        connection->send_text(kStalledBody);
      }
      return true;
    });
  };
  for (int probe = 1; probe <= 4; ++probe) {
    hold_all_they_may();
    RawConnection newcomer(("127.0.2." + std::to_string(probe)).c_str(), served.port);
    ASSERT_TRUE(newcomer.send_text(kWholeHead));
    EXPECT_EQ(newcomer.first_reply_line(), "HTTP/1.1 200 OK") << "probe " << probe;
  }
}

TEST(ConnectionLimits, AHeadThatNeverFinishesIsClosedAtTheHeadDeadline) {
  ServedProgram served(Backend::sqlite, {"--head-timeout-seconds", "1"});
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

  // So does a body that stops coming, long before the whole body's deadline of 30 seconds.
  RawConnection stalled("127.0.0.1", served.port);
  ASSERT_TRUE(stalled.send_text(kStalledBody));
  EXPECT_EQ(stalled.read_to_end(), "");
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

TEST(ConnectionLimits, AnIPv6ClientIsCountedByItsNetworkAndItsShareShrinksAsTheServerFills) {
  const auto key = [](const char* text) { return peer_key(boost::asio::ip::make_address(text)); };
  EXPECT_EQ(key("203.0.113.9"), "203.0.113.9");
  EXPECT_EQ(key("::ffff:203.0.113.9"), "203.0.113.9");
  EXPECT_EQ(key("2001:db8:1:2:aaaa::1"), key("2001:db8:1:2:bbbb::7"));
  EXPECT_NE(key("2001:db8:1:2::1"), key("2001:db8:1:3::1"));

  // Four shares of 4: a client holding n connections gets another while more than 4n slots are free.
  ConnectionAdmission admission(16, 4);
  const auto taken = [&](const std::string& client) {
    int count = 0;
    while (admission.take(client)) ++count;
    return count;
  };
  EXPECT_EQ(taken("a"), 4) << "the whole share on an empty server";
  EXPECT_EQ(taken("b"), 3) << "9 free slots: not more than 4 times 3";
  EXPECT_EQ(taken("c"), 2);
  admission.give_back("a");
  EXPECT_EQ(taken("a"), 0) << "8 free slots: not more than 4 times 3";
  EXPECT_EQ(taken(""), 8) << "a trusted proxy, held by the total only";
  admission.give_back("c");
  EXPECT_EQ(taken("d"), 1) << "a new client takes the last free slot";
}

}  // namespace
}  // namespace snapveil::service::testing
