/*
 * Tests the second-start frame codec and SingleInstance::claim. The frame tests round-trip
 * messages through encode_second_start and decode_second_start, then feed hand-built byte frames
 * that each break one rule and must decode to nothing. The SingleInstance tests each work in a
 * fresh folder under the temp directory. A first claim becomes the running copy, with a callback
 * that records delivered messages under a mutex and wakes a condition variable, since delivery is
 * waited for rather than assumed to have happened. Later claims from the same process act as other
 * copies, and a FakeSleeper records retry pauses instead of sleeping. Some tests play the running
 * copy by hand, taking the lock file or binding the socket themselves.
 */
#include "app/second_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/unique_fd.h"
#include "fakes/fake_scheduling.h"

namespace snapveil::app {
namespace {

// The three messages cover a full message with a startup id, an all-empty one, and arguments
// holding an empty string, a zero byte and a non-ASCII character; the third gives no startup id,
// so that field takes its default.
TEST(SecondStartFrame, RoundTripsAnyTextIncludingEmptyAndZeroBytes) {
  for (const SecondStartMessage& message :
       std::vector<SecondStartMessage>{{"/home/user", {"/usr/bin/snapveil"}, "launcher-42_TIME1234"},
                                       {"", {}, ""},
                                       {"/tmp", {"/usr/bin/snapveil", "--tray", "", std::string("a\0b", 3), "ü"}}}) {
    // Decoding what was encoded must give back an equal message, so every field, zero bytes
    // included, survives the frame.
    auto decoded = decode_second_start(encode_second_start(message));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, message);
  }
}

TEST(SecondStartFrame, MalformedFramesAreDropped) {
  const std::vector<uint8_t> good = encode_second_start({"/tmp", {"/usr/bin/snapveil", "--tray"}});
  // Copies the valid frame and applies one change, leaving good untouched for the next case.
  auto with = [&](auto change) {
    std::vector<uint8_t> frame = good;
    change(frame);
    return frame;
  };
  // From these frames, the first four bytes are a little-endian byte count of what follows, and
  // each item carries its own four-byte length; {4,0,0,0,0,0,0,0} is a single empty item, which is
  // refused because a startup id item must follow the working directory.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases{
      {"empty", {}},
      {"short prefix", {1, 0}},
      {"no items", {0, 0, 0, 0}},
      {"working directory without a startup id", {4, 0, 0, 0, 0, 0, 0, 0}},
      {"count too large", with([](auto& f) { f[0] = static_cast<uint8_t>(f[0] + 1); })},
      {"count too small", with([](auto& f) { f[0] = static_cast<uint8_t>(f[0] - 1); })},
      {"trailing byte", with([](auto& f) { f.push_back(0); })},
      {"truncated", with([](auto& f) { f.pop_back(); })},
      {"item longer than the frame", with([](auto& f) { f[4] = 200; })},
      {"over the size bound", {0, 0, 0x20, 0}},
  };
  // The case name is streamed into the failure message so a failing case is identified.
  for (const auto& [name, frame] : cases) EXPECT_FALSE(decode_second_start(frame).has_value()) << name;

  // Builds kMaxSecondStartItems + 1 empty items, each a four-byte zero length, so the frame is
  // well formed except for holding one item too many.
  std::vector<uint8_t> many;
  for (size_t i = 0; i <= kMaxSecondStartItems; ++i) many.insert(many.end(), {0, 0, 0, 0});
  // The prefix is the body's byte count written little-endian; three bytes carry it and the top
  // byte stays zero.
  std::vector<uint8_t> frame{static_cast<uint8_t>(many.size()), static_cast<uint8_t>(many.size() >> 8),
                             static_cast<uint8_t>(many.size() >> 16), 0};
  frame.insert(frame.end(), many.begin(), many.end());
  EXPECT_FALSE(decode_second_start(frame).has_value());
}

// Gives each test its own instance folder and removes it before and after, so no lock or socket
// outlives a test.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps concurrent runs and separate tests from sharing a folder;
    // the remove_all clears what a crashed earlier run left behind.
    folder_ =
        std::filesystem::temp_directory_path() / ("snapveil-instance-test-" + std::to_string(getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  /** The running copy's lock, held as another copy holds it; -1 on failure. */
  int hold_instance_lock() {
    // mkdir fails if the folder already exists, so this must run before anything else creates it.
    if (mkdir(folder_.c_str(), 0700) != 0) return -1;
    int lock = open((folder_ / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    // LOCK_NB makes a held lock report failure at once instead of blocking; if open itself failed,
    // lock is already -1 and is returned as is.
    if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) != 0) {
      close(lock);
      return -1;
    }
    return lock;
  }
  std::filesystem::path folder_;
};

TEST_F(SingleInstanceTest, ALaterCopyHandsItsStartToTheRunningCopy) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<SecondStartMessage> received;
  testing::FakeSleeper sleeper;
  // The delivery callback may run on another thread, hence the mutex around received.
  auto first = SingleInstance::claim(
      folder_, {"/first", {"snapveil"}}, std::nullopt,
      [&](SecondStartMessage message) {
        std::lock_guard lock(mutex);
        received.push_back(std::move(message));
        arrived.notify_all();
      },
      sleeper);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, SingleInstance::Role::running_copy);
  struct stat info {};
  ASSERT_EQ(stat(folder_.c_str(), &info), 0);
  // The claim must have created the folder with owner-only permissions, exactly 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const SecondStartMessage second_start{"/work", {"/usr/bin/snapveil", "--tray"}};
  auto second = SingleInstance::claim(
      folder_, second_start, std::nullopt, [](SecondStartMessage) { FAIL(); }, sleeper);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, SingleInstance::Role::handed_over);
  // The listener was already up, so the hand-over connected on its first try without pausing.
  EXPECT_TRUE(sleeper.sleeps.empty());

  std::unique_lock lock(mutex);
  // Waits at most 30 seconds for the running copy to receive the message.
  ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return !received.empty(); }));
  EXPECT_EQ(received.front(), second_start);
}

TEST_F(SingleInstanceTest, TheRunningCopyKeepsTheServiceReferenceOfACopyThatHandedOver) {
  std::mutex mutex;
  std::condition_variable arrived;
  int starts = 0;
  testing::FakeSleeper sleeper;
  auto first = SingleInstance::claim(
      folder_, {"/first", {"snapveil"}}, std::nullopt,
      [&](SecondStartMessage) {
        std::lock_guard lock(mutex);
        ++starts;
        arrived.notify_all();
      },
      sleeper);
  ASSERT_TRUE(first.has_value()) << first.error();

  // Two later copies with references on one programs file, as two launchers give them.
  const std::filesystem::path programs = folder_ / "account-service.programs";
  // Each later copy opens the programs file, takes a shared flock and passes the descriptor as its
  // reference; the UniqueFd closes it when the iteration ends.
  for (int copy = 1; copy <= 2; ++copy) {
    UniqueFd reference(open(programs.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(reference);
    ASSERT_EQ(flock(reference.get(), LOCK_SH), 0);
    auto later = SingleInstance::claim(
        folder_, {"/", {"snapveil"}}, reference.get(), [](SecondStartMessage) {}, sleeper);
    ASSERT_TRUE(later.has_value()) << later.error();
    EXPECT_EQ(*later, SingleInstance::Role::handed_over);
    std::unique_lock lock(mutex);
    // Waiting for starts to reach copy (1, then 2) makes each hand-over finish before the next
    // copy starts.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return starts == copy; }));
  }

  // The later copies have ended: the running copy's references still hold the service.
  UniqueFd keeper(open(programs.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(keeper);
  // An exclusive non-blocking lock must fail with EWOULDBLOCK, showing that a shared lock on the
  // file outlives both later copies' descriptors.
  EXPECT_NE(flock(keeper.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
}

TEST_F(SingleInstanceTest, ACopyThatFindsNoListenerGivesUpAfterFortyTries) {
  // The running copy holds the lock but is not listening yet.
  testing::FakeSleeper sleeper;
  int lock = hold_instance_lock();
  ASSERT_GE(lock, 0);
  // With the lock held and nothing listening, each connect fails: claim pauses 25 ms between tries
  // and after 40 tries still reports handed_over rather than taking over.
  auto role = SingleInstance::claim(
      folder_, {"/", {"snapveil"}}, std::nullopt, [](SecondStartMessage) {}, sleeper);
  close(lock);
  ASSERT_TRUE(role.has_value());
  EXPECT_EQ(*role, SingleInstance::Role::handed_over);
  EXPECT_EQ(sleeper.sleeps, std::vector<std::chrono::milliseconds>(40, std::chrono::milliseconds(25)));
}

TEST_F(SingleInstanceTest, AStartWhileTheRunningCopyEndsBecomesTheRunningCopy) {
  // The copy that is ending still holds its lock and its socket, which takes connections
  // that nobody reads any more; its end lets go of the lock and then closes the socket.
  testing::FakeSleeper sleeper;
  int lock = hold_instance_lock();
  ASSERT_GE(lock, 0);
  // Binds and listens on the instance socket so a connect succeeds into the backlog, though
  // nothing ever accepts or reads it.
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than sun_path, keeping the zeroed final byte as the terminator.
  std::strncpy(address.sun_path, (folder_ / "instance.sock").c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  // On the first incoming connection, the ending copy lets go of the lock and then closes the
  // socket, in that order.
  std::thread ending([&] {
    pollfd waiting{listener, POLLIN, 0};
    poll(&waiting, 1, -1);
    close(lock);
    close(listener);
  });

  std::mutex mutex;
  std::condition_variable arrived;
  bool reached = false;
  auto role = SingleInstance::claim(
      folder_, {"/", {"snapveil"}}, std::nullopt,
      [&](SecondStartMessage) {
        std::lock_guard guard(mutex);
        reached = true;
        arrived.notify_all();
      },
      sleeper);
  // Joining first guarantees both closes have happened before the role is checked.
  ending.join();
  ASSERT_TRUE(role.has_value()) << role.error();
  ASSERT_EQ(*role, SingleInstance::Role::running_copy);

  // A new copy must now hand over to the copy that took over, and reached proves that copy is
  // listening.
  auto later = SingleInstance::claim(
      folder_, {"/", {"snapveil"}}, std::nullopt, [](SecondStartMessage) {}, sleeper);
  ASSERT_TRUE(later.has_value()) << later.error();
  EXPECT_EQ(*later, SingleInstance::Role::handed_over);
  std::unique_lock wait(mutex);
  EXPECT_TRUE(arrived.wait_for(wait, std::chrono::seconds(30), [&] { return reached; }));
}

TEST_F(SingleInstanceTest, AFolderOpenToOthersIsRefused) {
  testing::FakeSleeper sleeper;
  ASSERT_EQ(mkdir(folder_.c_str(), 0777), 0);
  // chmod is needed because the umask may strip bits from mkdir's 0777.
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  auto role = SingleInstance::claim(
      folder_, {"/", {"snapveil"}}, std::nullopt, [](SecondStartMessage) {}, sleeper);
  EXPECT_FALSE(role.has_value());
}

}  // namespace
}  // namespace snapveil::app
