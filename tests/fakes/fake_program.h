/*
 * Every fake is a shared pointer member declared before `app`, so all of them exist when app's
 * initializer runs handle_on_fakes. That method starts from a handle with new states, puts each
 * fake into its service slot and links the features last. Tests keep the typed pointers to drive
 * and inspect the same objects the handle uses.
 */
#pragma once
// The program's handle over fakes of every platform service, with both features linked,
// as start-up builds it. `Windows` lets a test use its own window host fake.

#include <memory>

#include "app/app_handle.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_event_emitter.h"
#include "fakes/fake_event_loop.h"
#include "fakes/fake_global_shortcuts.h"
#include "fakes/fake_scheduling.h"
#include "fakes/fake_screen.h"
#include "fakes/fake_startup_registry.h"
#include "fakes/fake_tray.h"
#include "fakes/fake_window_host.h"

namespace snapveil::testing {

template <typename Windows = FakeWindowHost>
struct FakeProgram {
  std::shared_ptr<Windows> windows = std::make_shared<Windows>();
  std::shared_ptr<FakeEventEmitter> events = std::make_shared<FakeEventEmitter>();
  std::shared_ptr<FakeEventLoop> loop = std::make_shared<FakeEventLoop>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // The sleeper keeps a raw pointer to the clock; the clock is a member of the same object, so it
  // lives as long as the sleeper.
  std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>(clock.get());
  std::shared_ptr<FakeThreadSpawner> threads = std::make_shared<FakeThreadSpawner>();
  std::shared_ptr<FakeDisplayCapturer> displays = std::make_shared<FakeDisplayCapturer>();
  std::shared_ptr<FakeMonitorSource> monitors = std::make_shared<FakeMonitorSource>();
  std::shared_ptr<FakeCursor> cursor = std::make_shared<FakeCursor>();
  std::shared_ptr<FakeGlobalShortcuts> shortcuts = std::make_shared<FakeGlobalShortcuts>();
  std::shared_ptr<FakeTrayHost> tray = std::make_shared<FakeTrayHost>();
  std::shared_ptr<FakeStartupRegistry> startup = std::make_shared<FakeStartupRegistry>();
  std::shared_ptr<FakeCredentialStore> credentials = std::make_shared<FakeCredentialStore>();
  // app must stay declared last, because its initializer reads every fake member above it.
  app::AppHandle app = handle_on_fakes();

 private:
  app::AppHandle handle_on_fakes() {
    app::AppHandle handle = app::handle_with_new_states();
    handle.windows = windows;
    handle.events = events;
    handle.loop = loop;
    handle.clock = clock;
    handle.sleeper = sleeper;
    handle.threads = threads;
    handle.displays = displays;
    handle.monitors = monitors;
    handle.cursor = cursor;
    handle.shortcuts = shortcuts;
    handle.tray = tray;
    handle.startup = startup;
    handle.credentials = credentials;
    // Features are linked only after every service slot is filled, so they see the fakes.
    app::link_features(handle);
    return handle;
  }
};

}  // namespace snapveil::testing
