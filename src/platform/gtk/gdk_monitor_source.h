#pragma once
// The shell's monitors as GDK reports them, in physical pixels, asked on the main thread.

#include "platform/main_thread_queue.h"
#include "platform/monitors.h"

namespace snapveil::platform::gtk {

class GdkMonitorSource final : public MonitorSource {
 public:
  explicit GdkMonitorSource(MainThreadQueue& main_thread) : main_thread_(main_thread) {}
  std::expected<std::vector<Monitor>, std::string> available_monitors() override;
  std::expected<std::optional<Monitor>, std::string> primary_monitor() override;

 private:
  MainThreadQueue& main_thread_;
};

}  // namespace snapveil::platform::gtk
