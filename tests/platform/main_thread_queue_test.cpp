/*
 * Tests MainThreadQueue, which holds tasks posted from any thread and runs them when its owner
 * calls drain on the thread the queue was built on, calling the wake function so the owner knows a
 * drain is due. A call from another thread blocks until that drain runs it, and close makes later
 * work fail or be dropped.
 */
#include "platform/main_thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace snapveil::platform {
namespace {

TEST(MainThreadQueue, PostedTasksRunInOrderOnlyWhenDrained) {
  int wakes = 0;
  MainThreadQueue queue([&] { ++wakes; });
  std::vector<int> order;
  queue.post([&] { order.push_back(1); });
  queue.post([&] {
    order.push_back(2);
    // Task 4 is posted while task 2 runs; it joins the back of the queue and still runs in this
    // same drain, after task 3.
    queue.post([&] { order.push_back(4); });
  });
  queue.post([&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(wakes, 1);  // one wake covers every task queued before the drain
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  // Once a drain has emptied the queue, the next post wakes the owner again.
  queue.post([] {});
  EXPECT_EQ(wakes, 2);
}

TEST(MainThreadQueue, CallRunsInlineOnTheMainThreadAndWaitsElsewhere) {
  std::atomic<bool> woken{false};
  MainThreadQueue queue([&] { woken = true; });
  // On the queue's own thread, call runs the function at once and never wakes the owner.
  auto inline_answer = queue.call<int>([]() -> std::expected<int, std::string> { return 7; });
  EXPECT_EQ(*inline_answer, 7);
  EXPECT_FALSE(woken);

  std::thread::id ran_on;
  std::expected<int, std::string> answer;
  std::thread worker([&] {
    answer = queue.call<int>([&]() -> std::expected<int, std::string> {
      ran_on = std::this_thread::get_id();
      return 42;
    });
  });
  while (!woken) std::this_thread::yield();
  // The worker waits inside call until this drain runs its function here; the wake is the sign
  // that the call has been queued.
  queue.drain();
  worker.join();
  EXPECT_EQ(*answer, 42);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(MainThreadQueue, RunOrPostRunsInlineOnlyOnTheMainThread) {
  MainThreadQueue queue([] {});
  std::vector<int> order;
  queue.run_or_post([&] { order.push_back(1); });
  EXPECT_EQ(order, (std::vector<int>{1}));
  std::thread worker([&] { queue.run_or_post([&] { order.push_back(2); }); });
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{1}));
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MainThreadQueue, AfterCloseCallsAnswerAndPostsAreDropped) {
  std::atomic<bool> woken{false};
  MainThreadQueue queue([&] { woken = true; });
  std::expected<int, std::string> answer;
  std::thread worker([&] { answer = queue.call<int>([]() -> std::expected<int, std::string> { return 1; }); });
  while (!woken) std::this_thread::yield();
  queue.close();  // the loop ended with the call still queued
  worker.join();
  // The blocked call returns kMainThreadGone rather than waiting for a drain that will not come.
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kMainThreadGone);

  bool ran = false;
  // After close, posts are discarded even by a drain, and a call from another thread returns
  // without blocking.
  queue.post([&] { ran = true; });
  queue.drain();
  EXPECT_FALSE(ran);
  std::thread late([&] { answer = queue.call<int>([]() -> std::expected<int, std::string> { return 1; }); });
  late.join();
  EXPECT_FALSE(answer.has_value());
}

}  // namespace
}  // namespace snapveil::platform
