#pragma once
// An application handle on fakes and a way to call the dispatcher and keep its replies.

#include <memory>
#include <optional>
#include <vector>

#include "app/invoke_handler.h"
#include "app/command_args.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_event_emitter.h"
#include "fakes/fake_event_loop.h"
#include "fakes/fake_global_shortcuts.h"
#include "fakes/fake_scheduling.h"
#include "fakes/fake_startup_registry.h"
#include "fakes/fake_window_host.h"

namespace snapveil::testing {

struct DispatchFixture {
  std::shared_ptr<FakeWindowHost> windows = std::make_shared<FakeWindowHost>();
  std::shared_ptr<FakeEventEmitter> events = std::make_shared<FakeEventEmitter>();
  std::shared_ptr<FakeEventLoop> loop = std::make_shared<FakeEventLoop>();
  std::shared_ptr<FakeCredentialStore> credentials = std::make_shared<FakeCredentialStore>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>(clock.get());
  std::shared_ptr<FakeThreadSpawner> threads = std::make_shared<FakeThreadSpawner>();
  std::shared_ptr<FakeStartupRegistry> startup = std::make_shared<FakeStartupRegistry>();
  std::shared_ptr<FakeGlobalShortcuts> shortcuts = std::make_shared<FakeGlobalShortcuts>();
  app::AppHandle app = [this] {
    app::AppHandle handle;
    handle.lifecycle = std::make_shared<desktop_lifecycle::LifecycleState>();
    handle.capture = std::make_shared<capture_overlay::CaptureState>();
    handle.windows = windows;
    handle.events = events;
    handle.loop = loop;
    handle.credentials = credentials;
    handle.sleeper = sleeper;
    handle.clock = clock;
    handle.threads = threads;
    handle.startup = startup;
    handle.shortcuts = shortcuts;
    return handle;
  }();

  struct Outcome {
    bool handled = false;
    std::vector<app::CommandReply> replies;
  };

  Outcome call(std::string command, app::CommandPayload payload, std::string webview = "main",
               std::string window = "main") {
    Outcome outcome;
    outcome.handled = app::invoke_handler(
        {std::move(command), std::move(payload), std::move(webview), std::move(window), app,
         [&outcome](app::CommandReply reply) { outcome.replies.push_back(std::move(reply)); }});
    return outcome;
  }
  Outcome call_json(std::string command, std::string_view args_text, std::string webview = "main",
                    std::string window = "main") {
    return call(std::move(command), nlohmann::json::parse(args_text), std::move(webview), std::move(window));
  }
};

}  // namespace snapveil::testing
