#include "desktop_lifecycle/show_main_window.h"

namespace snapveil::desktop_lifecycle {

void show_main_window(const app::AppHandle& app) {
  constexpr std::string_view kMain = "main";
  if (!app.windows->has_window(kMain)) return;
  // Focus comes last: it does nothing for a window that is still hidden or minimized.
  (void)app.windows->unminimize(kMain);
  (void)app.windows->show(kMain);
  (void)app.windows->focus(kMain);
}

}  // namespace snapveil::desktop_lifecycle
