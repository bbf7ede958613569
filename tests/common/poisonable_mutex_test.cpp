/*
 * Checks that a PoisonableMutex becomes poisoned only when a guard is dropped by an exception
 * leaving that guard's own scope. The value written before the throw survives, and later guards
 * report the poisoning.
 */
#include "common/poisonable_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace snapveil {
namespace {

TEST(PoisonableMutex, PoisonedOnlyWhenAHolderFails) {
  PoisonableMutex<int> mutex(1);
  { *mutex.lock() = 2; }
  EXPECT_FALSE(mutex.poisoned());
  try {
    auto guard = mutex.lock();
    *guard = 3;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(mutex.poisoned());
  auto guard = mutex.lock();
  EXPECT_TRUE(guard.poisoned());
  EXPECT_EQ(*guard, 3);
}

TEST(PoisonableMutex, GuardTakenDuringUnwindingIsNotBlamed) {
  PoisonableMutex<int> mutex;
  struct LocksInDestructor {
    PoisonableMutex<int>& mutex;
    // This lock is taken during unwinding of an exception it played no part in, so it must not
    // poison the mutex.
    ~LocksInDestructor() { *mutex.lock() = 7; }
  };
  try {
    LocksInDestructor locker{mutex};
    throw std::runtime_error("unrelated failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(mutex.poisoned());
}

}  // namespace
}  // namespace snapveil
