#include "desktop_lifecycle/page_rest.h"

#include <functional>

#include "desktop_lifecycle/lifecycle_fixture.h"
#include "desktop_lifecycle/window_events.h"

namespace snapveil::desktop_lifecycle {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

TEST(PageRest, NextStepTable) {
  const steady_clock::time_point since{seconds(100)};
  struct Case {
    const char* name;
    bool holding, held_since_load;
    seconds rested;
    bool in_sight;
    RestStep step;
  };
  const Case table[] = {
      {"holds an image", true, true, seconds(60), false, RestStep::stop},
      {"held nothing since it loaded", false, false, seconds(60), false, RestStep::stop},
      {"rest too short", false, true, kRestBeforeRenewal - seconds(1), false, RestStep::wait},
      {"window in sight", false, true, seconds(600), true, RestStep::wait},
      {"rested out of sight", false, true, kRestBeforeRenewal, false, RestStep::renew},
  };
  for (const auto& c : table) {
    PageRest rest{c.holding, c.held_since_load, since, true};
    EXPECT_EQ(next_rest_step(rest, since + c.rested, c.in_sight), c.step) << c.name;
  }
}

/** Advances the fake clock by each sleep and then runs the test's step with the sleep's number. */
class SteppingSleeper : public Sleeper {
 public:
  explicit SteppingSleeper(testing::FakeClock& clock) : clock_(clock) {}
  void sleep_for(std::chrono::milliseconds duration) override {
    clock_.advance(duration);
    step(++count_);
  }
  std::function<void(int)> step = [](int) {};

 private:
  testing::FakeClock& clock_;
  int count_ = 0;
};

struct PageRestTest : ::testing::Test, testing::LifecycleFixture {
  PageRestTest() { app.sleeper = sleeps; }
  size_t renewals() const { return std::ranges::count(windows->requests, std::string("renew pages")); }
  testing::FakeWindow& main_window() { return windows->windows.front().second; }
  /** Hides the main window as the window host does, with its event; answers the time. */
  steady_clock::time_point hide_main_window() {
    main_window().visible = false;
    handle_window_event(app, {"main", platform::WindowEventKind::hidden});
    return clock->now();
  }
  /** Runs the one waiting check, calling `step` after each of its sleeps. */
  void run_check(std::function<void(int)> step) {
    ASSERT_EQ(threads->pending.size(), 1u);
    sleeps->step = std::move(step);
    threads->run_all();
  }
  std::shared_ptr<SteppingSleeper> sleeps = std::make_shared<SteppingSleeper>(*clock);
};

TEST_F(PageRestTest, PagesAreRenewedOnceTheImageClosedAndTheWindowRestedOutOfSight) {
  report_page_holding(app, true, false);
  report_page_holding(app, false, false);
  EXPECT_TRUE(threads->pending.empty()) << "a page that never held an image is left alone";

  for (bool holding : {true, false, true, false}) report_page_holding(app, holding, holding);
  EXPECT_EQ(threads->pending.size(), 1u) << "one check waits at a time";

  // The window stays in sight for a minute, then goes to the tray: the rest counts from there.
  int sleeps = 0;
  steady_clock::time_point hidden_at{};
  run_check([&](int count) {
    sleeps = count;
    if (count == 12) hidden_at = hide_main_window();
  });
  EXPECT_EQ(renewals(), 1u);
  EXPECT_EQ(clock->now() - hidden_at, kRestBeforeRenewal);
  EXPECT_EQ(sleeps, 12 + kRestBeforeRenewal / kRestCheckInterval);

  report_page_holding(app, false, false);
  EXPECT_TRUE(threads->pending.empty()) << "the renewed pages held no image yet";
}

TEST_F(PageRestTest, NoRenewalWhileThePageHoldsSomethingAgainOrTheProgramEnds) {
  main_window().visible = false;
  report_page_holding(app, true, true);
  report_page_holding(app, false, false);
  run_check([&](int count) {
    if (count == 2) report_page_holding(app, true, false);
  });
  EXPECT_EQ(renewals(), 0u);

  report_page_holding(app, false, false);
  run_check([&](int) { state().exiting.store(true); });
  EXPECT_EQ(renewals(), 0u);
}

TEST_F(PageRestTest, TheRestIsCountedFromTheLastRelease) {
  main_window().visible = false;
  report_page_holding(app, true, true);
  report_page_holding(app, false, false);
  run_check([&](int count) {
    // A second image comes and goes while the check waits: the rest starts again from its close.
    if (count == 2) {
      report_page_holding(app, true, true);
      report_page_holding(app, false, false);
    }
  });
  EXPECT_EQ(renewals(), 1u);
  EXPECT_EQ(clock->now() - steady_clock::time_point{}, kRestCheckInterval * 2 + kRestBeforeRenewal);
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
