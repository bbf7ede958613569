#include "desktop_lifecycle/show_main_window.h"

namespace snapveil::desktop_lifecycle {
namespace {

constexpr std::string_view kMain = "main";

/** Unminimizes and shows `main`, then runs `focus`; nothing when there is no main window. */
template <typename Focus>
void bring_back(const LifecycleHandle& app, Focus focus) {
  if (!app.windows->has_window(kMain)) return;
  // Focus comes last: it does nothing for a window that is still hidden or minimized.
  (void)app.windows->unminimize(kMain);
  (void)app.windows->show(kMain);
  (void)focus();
}

}  // namespace

void show_main_window(const LifecycleHandle& app) {
  bring_back(app, [&] { return app.windows->focus(kMain); });
}

void present_main_window(const LifecycleHandle& app, const std::string& startup_id) {
  bring_back(app, [&] { return app.windows->present(kMain, startup_id); });
}

}  // namespace snapveil::desktop_lifecycle
