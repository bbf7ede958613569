/*
 * Lets a test call the dispatcher in one line. call packs a command, its payload, the web-view and
 * window labels (both "main" unless given) and the inherited application handle into an invocation
 * for invoke_handler. It gathers every reply in the returned Outcome; call_json parses argument
 * text first.
 */
#pragma once
// An application handle on fakes and a way to call the dispatcher and keep its replies.

#include <memory>
#include <optional>
#include <vector>

#include "app/command_args.h"
#include "app/invoke_handler.h"
#include "fakes/fake_program.h"

namespace snapveil::testing {

struct DispatchFixture : FakeProgram<> {
  struct Outcome {
    bool handled = false;
    std::vector<app::CommandReply> replies;
  };

  Outcome call(std::string command, app::CommandPayload payload, std::string webview = "main",
               std::string window = "main") {
    Outcome outcome;
    // The responder refers to the local outcome, so only replies sent before invoke_handler
    // returns are gathered; replies sent later from another thread need a responder that owns its
    // storage.
    outcome.handled =
        app::invoke_handler({std::move(command), std::move(payload), std::move(webview), std::move(window), app,
                             [&outcome](app::CommandReply reply) { outcome.replies.push_back(std::move(reply)); }});
    return outcome;
  }
  Outcome call_json(std::string command, std::string_view args_text, std::string webview = "main",
                    std::string window = "main") {
    return call(std::move(command), nlohmann::json::parse(args_text), std::move(webview), std::move(window));
  }
};

}  // namespace snapveil::testing
