/*
 * Queues tasks for the main thread under a mutex, calling wake only for the first task since the
 * last emptying drain, so the loop is asked once per batch. drain runs each task outside the lock,
 * so a task may queue more.
 */
#include "platform/main_thread_queue.h"

namespace snapveil::platform {

MainThreadQueue::MainThreadQueue(std::function<void()> wake)
    : main_thread_(std::this_thread::get_id()), wake_(std::move(wake)) {}

void MainThreadQueue::post(std::function<void()> task) { enqueue(std::move(task)); }

void MainThreadQueue::run_or_post(std::function<void()> task) {
  if (on_main_thread())
    task();
  else
    enqueue(std::move(task));
}

bool MainThreadQueue::enqueue(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // A closed queue refuses the task, and call turns the false into kMainThreadGone.
    if (closed_) return false;
    tasks_.push_back(std::move(task));
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (wake) wake_();
  return true;
}

void MainThreadQueue::drain() {
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        // Cleared only here, so the next enqueue calls wake again.
        wake_pending_ = false;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void MainThreadQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The dropped tasks are destroyed outside the lock when `dropped` leaves scope.
    dropped.swap(tasks_);
  }
}

}  // namespace snapveil::platform
