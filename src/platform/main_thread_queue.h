#pragma once
// The one road from any thread to the main thread. Plain requests are queued and run
// in the order they were posted; a call waits for the main thread's answer. On the main
// thread a call runs at once. After `close` (the loop has ended) nothing runs any more
// and a waiting call answers kMainThreadGone.

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace snapveil::platform {

inline constexpr const char* kMainThreadGone = "The application is shutting down.";

class MainThreadQueue {
 public:
  /** `wake` asks the main loop to call `drain` soon; it may be called from any thread. */
  explicit MainThreadQueue(std::function<void()> wake);

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  /** Queues `task`, also when called on the main thread. Dropped after `close`. */
  void post(std::function<void()> task);

  /** Runs `task` at once on the main thread, else queues it like `post`. */
  void run_or_post(std::function<void()> task);

  /** Runs `task` on the main thread and answers its result; inline when already there. */
  template <typename T>
  std::expected<T, std::string> call(std::function<std::expected<T, std::string>()> task) {
    if (on_main_thread()) return task();
    auto promise = std::make_shared<std::promise<std::expected<T, std::string>>>();
    auto answer = promise->get_future();
    // Only the queued task owns the promise: a task dropped by `close` breaks it and wakes the caller.
    if (!enqueue([promise = std::move(promise), task = std::move(task)] { promise->set_value(task()); })) {
      return std::unexpected(std::string(kMainThreadGone));
    }
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return std::unexpected(std::string(kMainThreadGone));
    }
  }

  /** Main thread: runs every queued task in order, including tasks queued meanwhile. */
  void drain();

  /** Main thread, when the loop ends: drops queued tasks and refuses new ones. */
  void close();

 private:
  bool enqueue(std::function<void()> task);

  std::thread::id main_thread_;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;
  bool closed_ = false;
};

}  // namespace snapveil::platform
