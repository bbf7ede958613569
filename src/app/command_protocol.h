#pragma once
// One page call as the dispatcher receives it, and its one answer.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"

namespace snapveil::app {

/** The call's arguments: the page's JSON value, or a raw byte body. */
using CommandPayload = std::variant<nlohmann::json, std::vector<uint8_t>>;

struct CommandReply {
  enum class Kind { json, raw, error };
  Kind kind = Kind::json;
  std::string json;            // compact JSON text (json) or the JSON string of the message (error)
  std::vector<uint8_t> bytes;  // raw

  static CommandReply json_text(std::string text) { return {Kind::json, std::move(text), {}}; }
  static CommandReply raw(std::vector<uint8_t> body) { return {Kind::raw, {}, std::move(body)}; }
  static CommandReply error(const std::string& message) { return {Kind::error, nlohmann::json(message).dump(), {}}; }
};

/** Hands the one reply of a call back to the calling page. */
using CommandResponder = std::function<void(CommandReply)>;

struct CommandInvocation {
  std::string command;
  CommandPayload payload = nlohmann::json::object();
  std::string webview_label;  // label of the calling web view
  std::string window_label;   // label of the window hosting it
  AppHandle app;
  CommandResponder responder;
};

}  // namespace snapveil::app
