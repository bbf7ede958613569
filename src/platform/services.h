#pragma once
// The platform services a feature reaches: windows, events, the loop, time and threads,
// the screen, the capture shortcut, the tray, the start-at-sign-in entry, the user's
// credential store and text recognition. Built once at start-up; every copy shares the same services.

#include <memory>

#include "common/png_encoder.h"
#include "common/scheduling.h"
#include "platform/credential_store.h"
#include "platform/cursor.h"
#include "platform/display_capture.h"
#include "platform/event_emitter.h"
#include "platform/event_loop.h"
#include "platform/global_shortcuts.h"
#include "platform/monitors.h"
#include "platform/startup_registry.h"
#include "platform/text_recognizer.h"
#include "platform/tray.h"
#include "platform/window_host.h"

namespace snapveil::platform {

struct Services {
  std::shared_ptr<WindowHost> windows;
  std::shared_ptr<EventEmitter> events;
  std::shared_ptr<EventLoop> loop;

  std::shared_ptr<Sleeper> sleeper;
  std::shared_ptr<MonotonicClock> clock;
  std::shared_ptr<ThreadSpawner> threads;

  // Screen capture: displays and their pixels, the shell's monitors, the pointer, PNG.
  std::shared_ptr<DisplayCapturer> displays;
  std::shared_ptr<MonitorSource> monitors;
  std::shared_ptr<CursorSource> cursor;
  std::shared_ptr<PngEncoder> png = std::make_shared<LibpngEncoder>();

  // Desktop lifecycle: the global capture shortcut, the tray icon, the start-at-sign-in entry.
  std::shared_ptr<GlobalShortcuts> shortcuts;
  std::shared_ptr<TrayHost> tray;
  std::shared_ptr<StartupRegistry> startup;

  // Sign-in session: the user's credential store.
  std::shared_ptr<CredentialStore> credentials;

  // Reading the text of the page's images.
  std::shared_ptr<TextRecognizer> text_recognizer;
};

}  // namespace snapveil::platform
