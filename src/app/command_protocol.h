#pragma once
// One page call as the dispatcher receives it, and its one answer.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "platform/page_channel.h"

namespace snapveil::app {

/** The call's arguments: the page's JSON value, or a raw byte body. */
using CommandPayload = std::variant<nlohmann::json, std::vector<uint8_t>>;

using platform::CommandReply;
using platform::CommandResponder;

struct CommandInvocation {
  std::string command;
  CommandPayload payload = nlohmann::json::object();
  std::string webview_label;  // label of the calling web view
  std::string window_label;   // label of the window hosting it
  AppHandle app;
  CommandResponder responder;
};

}  // namespace snapveil::app
