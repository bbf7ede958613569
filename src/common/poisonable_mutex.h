#pragma once
// A mutex around one value that remembers when a holder failed while holding it.
// The mark is set when a guard is released during stack unwinding and is never
// cleared; a poisoned mutex can still be locked, and each caller decides what a
// poisoned value means for it.

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace snapveil {

template <typename T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    /** True when an earlier holder failed while holding the lock. */
    bool poisoned() const { return owner_->poisoned_.load(); }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  PoisonableMutex() = default;
  explicit PoisonableMutex(T value) : value_(std::move(value)) {}

  Guard lock() { return Guard(*this); }
  bool poisoned() const { return poisoned_.load(); }
  /** Test hook: marks the mutex as if a holder had failed. */
  void poison_for_test() { poisoned_.store(true); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace snapveil
