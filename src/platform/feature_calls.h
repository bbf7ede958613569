#pragma once
// The calls between the capture and the desktop lifecycle features. Neither feature knows
// the other: each reaches the other's work through one of these, wired at start-up.

namespace snapveil::platform {

/** Brings the main window back; the capture calls it when a capture ends. */
class MainWindowControl {
 public:
  virtual ~MainWindowControl() = default;
  virtual void show_main_window() = 0;
};

/** The capture as the shortcut, the tray menu, exit and window events reach it. */
class CaptureControl {
 public:
  virtual ~CaptureControl() = default;
  /** On a capture-start thread: opens the overlays; a failure goes to the main window. */
  virtual void open_overlays_or_report() = 0;
  /** On a capture-start thread: opens the overlays; a failure is dropped. */
  virtual void open_overlays_detached() = 0;
  /** Queues a destroy for every overlay window; never waits, never fails. */
  virtual void close_overlays() = 0;
  /** Ends the capture session (an overlay was closed). */
  virtual void end_session() = 0;
};

}  // namespace snapveil::platform
