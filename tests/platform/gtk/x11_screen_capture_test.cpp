// The X11 display capture on a real X display (run under xvfb-run). The program grabs each
// capture on a thread of its own that ends right after, while the capturer keeps its
// shared-memory image between captures.
// gtest comes first: Xlib's headers define a macro named None, a name gtest's headers use.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <functional>

#include "platform/gtk/x11_screen_capture.h"

namespace snapveil::platform::gtk {
namespace {

constexpr size_t kStackBytes = size_t{1} << 20;

/** A thread's stack, unreadable once its thread has ended, as when the C library unmaps it. */
struct ThreadStack {
  ThreadStack()
      : memory(mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)) {}
  ~ThreadStack() {
    if (memory != MAP_FAILED) munmap(memory, kStackBytes);
  }
  void* memory;
};

/** Runs `work` on a new thread on `stack`, and seals the stack once the thread has ended. */
void on_short_lived_thread(ThreadStack& stack, std::function<void()> work) {
  ASSERT_NE(stack.memory, MAP_FAILED);
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstack(&attributes, stack.memory, kStackBytes), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* data) -> void* {
                  (*static_cast<std::function<void()>*>(data))();
                  return nullptr;
                },
                &work),
            0);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  ASSERT_EQ(mprotect(stack.memory, kStackBytes, PROT_NONE), 0);
}

TEST(X11ScreenCaptureTest, KeptImageStillGrabsAfterTheThreadThatMadeItIsGone) {
  MainThreadQueue main_thread{[] {}};
  X11ScreenCapture capturer{main_thread};
  const CaptureSource corner{{8, 8, 64, 48}, "screen", 1.0f, true};
  std::expected<RgbaImage, std::string> first, second;
  ThreadStack first_stack, second_stack;

  on_short_lived_thread(first_stack, [&] { first = capturer.capture(corner); });
  on_short_lived_thread(second_stack, [&] { second = capturer.capture(corner); });

  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->width, 64u);
  EXPECT_EQ(second->height, 48u);
  EXPECT_EQ(second->pixels, first->pixels);
}

}  // namespace
}  // namespace snapveil::platform::gtk
