/*
 * Tracks the main page's rest and renews the pages once it has lasted. report_page_holding and
 * note_window_out_of_sight update the shared PageRest under its lock. When the page lets go after
 * holding an image, one background check is started, kept single by check_waiting, and it polls
 * next_rest_step until it stops or renews.
 */
#include "desktop_lifecycle/page_rest.h"

namespace snapveil::desktop_lifecycle {
namespace {

/** A listed window is shown (a minimized one too: the window host renews no page while one is). */
bool window_in_sight(const LifecycleHandle& app) {
  for (const auto& label : app.windows->window_labels()) {
    auto visible = app.windows->is_visible(label);
    if (visible && *visible) return true;
  }
  return false;
}

/** Runs on a thread of its own until the rest ends or the pages are renewed. */
void wait_for_rest(const LifecycleHandle& app) {
  LifecycleState& state = lifecycle_state(app);
  while (true) {
    app.sleeper->sleep_for(kRestCheckInterval);
    // Visibility is read before the page_rest lock is taken, so that lock is never held across
    // calls into the window host.
    const bool in_sight = window_in_sight(app);
    {
      auto rest = state.page_rest.lock();
      const RestStep step = state.exiting.load() ? RestStep::stop : next_rest_step(*rest, app.clock->now(), in_sight);
      if (step == RestStep::wait) continue;
      rest->check_waiting = false;
      if (step == RestStep::stop) return;
      // Cleared so that later checks stop until the fresh page holds an image again.
      rest->held_since_load = false;
    }
    app.windows->renew_pages();
    return;
  }
}

}  // namespace

RestStep next_rest_step(const PageRest& rest, std::chrono::steady_clock::time_point now, bool window_in_sight) {
  if (rest.holding || !rest.held_since_load) return RestStep::stop;
  if (now - rest.resting_since < kRestBeforeRenewal || window_in_sight) return RestStep::wait;
  return RestStep::renew;
}

void note_window_out_of_sight(const LifecycleHandle& app) {
  lifecycle_state(app).page_rest.lock()->resting_since = app.clock->now();
}

void report_page_holding(const LifecycleHandle& app, bool holding, bool image) {
  LifecycleState& state = lifecycle_state(app);
  {
    auto rest = state.page_rest.lock();
    if (image) rest->held_since_load = true;
    if (rest->holding && !holding && !image) rest->resting_since = app.clock->now();
    rest->holding = holding || image;
    if (rest->holding || !rest->held_since_load || rest->check_waiting) return;
    rest->check_waiting = true;
  }
  if (app.threads->spawn("page-rest", [app] { wait_for_rest(app); })) return;
  // The thread could not be started: the flag is cleared so the next report can try again.
  state.page_rest.lock()->check_waiting = false;
}

}  // namespace snapveil::desktop_lifecycle
