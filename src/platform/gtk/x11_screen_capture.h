#pragma once
// Display capture and the pointer position on X11: the monitors of XRandR, pixels with
// MIT-SHM on a private connection to the same display (so capture threads never touch
// GDK's connection), every request inside an error trap. The shared-memory segment of
// each display size is made once and kept attached: fresh memory for every capture costs
// far more than the grab itself.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/cursor.h"
#include "platform/display_capture.h"
#include "platform/main_thread_queue.h"

namespace snapveil::platform::gtk {

class X11ScreenCapture final : public DisplayCapturer, public CursorSource {
 public:
  /** Connects to the display named by DISPLAY (the one GDK uses) at the first request. */
  explicit X11ScreenCapture(MainThreadQueue& main_thread);
  ~X11ScreenCapture() override;

  std::expected<std::vector<CaptureSource>, std::string> list_displays() override;
  std::expected<RgbaImage, std::string> capture(const CaptureSource& display) override;
  std::expected<CursorPosition, std::string> cursor_position(std::string_view window_label) override;

 private:
  std::expected<Display*, std::string> connection();
  /** Window requests queued before now have run, and the display server has handled them. */
  void settle_window_requests();
  struct SharedImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
  };
  /** The kept shared-memory image of this size, made and attached at its first use. */
  std::expected<SharedImage*, std::string> shared_image(unsigned width, unsigned height);
  void release_shared_image(SharedImage& shared);
  std::expected<RgbaImage, std::string> capture_shm(int x, int y, unsigned width, unsigned height);
  std::expected<RgbaImage, std::string> capture_plain(int x, int y, unsigned width, unsigned height);

  MainThreadQueue& main_thread_;
  std::mutex mutex_;  // the private connection is used by one thread at a time
  Display* display_ = nullptr;
  bool shm_available_ = false;
  std::map<std::pair<unsigned, unsigned>, SharedImage> shared_images_;
};

}  // namespace snapveil::platform::gtk
