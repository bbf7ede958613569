#pragma once
// What the Ayatana AppIndicator leaves out of the StatusNotifierItem it exports on the
// session bus: the primary click (Activate), which it refuses, and the ToolTip property,
// which it lacks. A message filter on the shared session connection answers both for
// this process's item, and emits NewToolTip when the tooltip changes.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace snapveil::platform::gtk {

class StatusNotifierBridge {
 public:
  /** `on_activate` runs on a bus thread: it must only hand over to the main thread. */
  StatusNotifierBridge(std::string tooltip, std::function<void()> on_activate);
  ~StatusNotifierBridge();
  StatusNotifierBridge(const StatusNotifierBridge&) = delete;
  StatusNotifierBridge& operator=(const StatusNotifierBridge&) = delete;

  void set_tooltip(std::string tooltip);

  struct Shared;  // what the filter reads on the bus thread

 private:
  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  std::shared_ptr<Shared> shared_;
};

}  // namespace snapveil::platform::gtk
