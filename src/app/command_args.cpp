/*
 * Reads typed arguments out of a command invocation for command bodies. Each reader returns the
 * value, or a CommandReply error naming the key and the command. Readers of JSON arguments go
 * through find_member, which requires a JSON payload and yields a null pointer for a missing key.
 * require_member turns that missing key into an error, while the optional readers treat a missing
 * key and a JSON null alike as no value. The numeric readers tell a value out of range apart from
 * a value of the wrong type, and command_arg_bytes reads the other alternative of the payload
 * instead.
 */
#include "app/command_args.h"

#include <limits>
#include "common/fill_message.h"

#include "common/json_member.h"
#include "common/json_mismatch.h"
#include "desktop_lifecycle/desktop_settings_reader.h"

namespace snapveil::app {
namespace {

// Every argument error shares this wording, with the key, the command and the detail filled into
// the placeholders in that order.
CommandReply invalid_args(std::string_view command, std::string_view key, std::string_view detail) {
  return CommandReply::error(fill_message("invalid args `{}` for command `{}`: {}", key, command, detail));
}

/** The member under `key`: none when missing, or the error reply of a bytes payload. */
ArgResult<const nlohmann::json*> find_member(std::string_view command, std::string_view key,
                                             const CommandInvocation& call) {
  // get_if gives null when the payload holds the bytes alternative, so any JSON reader fails on a
  // call that sends bytes.
  const auto* value = std::get_if<nlohmann::json>(&call.payload);
  if (!value) {
    return std::unexpected(invalid_args(
        command, key,
        fill_message("command {} expected a value for key {} but the IPC call used a bytes payload", command, key)));
  }
  return json_member(*value, key);
}

ArgResult<const nlohmann::json*> require_member(std::string_view command, std::string_view key,
                                                const CommandInvocation& call) {
  auto member = find_member(command, key, call);
  // Only a member that was not found becomes an error here. A bytes-payload error passes through
  // unchanged, and a member present as null counts as present, so the required readers then reject
  // it by its type.
  if (member && !*member) {
    return std::unexpected(
        invalid_args(command, key, fill_message("command {} missing required key {}", command, key)));
  }
  return member;
}

ArgResult<uint64_t> to_unsigned(std::string_view command, std::string_view key, const nlohmann::json& value) {
  // nlohmann parses non-negative integers as unsigned. So 5 passes, -1 is an integer with a bad
  // value and gets the value message, and 1.5 or "5" get the type message.
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer())
    return std::unexpected(invalid_args(command, key, invalid_value_message(value, "u64")));
  return std::unexpected(invalid_args(command, key, invalid_type_message(value, "u64")));
}

}  // namespace

// Returns a copy of the handle carried by the call.
ArgResult<AppHandle> command_arg_app_handle(const CommandInvocation& call) { return call.app; }

ArgResult<CallingWindow> command_arg_webview_window(const CommandInvocation& call) {
  // Only a call whose web view label equals its window label passes.
  if (call.webview_label != call.window_label) {
    return std::unexpected(CommandReply::error("The calling web view is not a web-view window."));
  }
  return CallingWindow{call.window_label};
}

ArgResult<uint64_t> command_arg_index(std::string_view command, std::string_view key, const CommandInvocation& call) {
  auto member = require_member(command, key, call);
  if (!member) return std::unexpected(member.error());
  return to_unsigned(command, key, **member);
}

ArgResult<std::optional<uint64_t>> command_arg_optional_index(std::string_view command, std::string_view key,
                                                              const CommandInvocation& call) {
  auto member = find_member(command, key, call);
  if (!member) return std::unexpected(member.error());
  // A missing key and an explicit null both give an empty optional, not an error.
  if (!*member || (*member)->is_null()) return std::optional<uint64_t>{};
  auto index = to_unsigned(command, key, **member);
  if (!index) return std::unexpected(index.error());
  return std::optional<uint64_t>(*index);
}

ArgResult<int32_t> command_arg_i32(std::string_view command, std::string_view key, const CommandInvocation& call) {
  auto member = require_member(command, key, call);
  if (!member) return std::unexpected(member.error());
  const nlohmann::json& value = **member;
  if (value.is_number_unsigned()) {
    // The unsigned branch checks only the upper bound: 2147483647 passes, and 2147483648 gets the
    // value message.
    if (value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      return static_cast<int32_t>(value.get<uint64_t>());
    }
    return std::unexpected(invalid_args(command, key, invalid_value_message(value, "i32")));
  }
  if (value.is_number_integer()) {
    // Only negative numbers reach this branch, since unsigned ones were handled above. For
    // example, -2147483648 passes and -2147483649 is refused.
    int64_t v = value.get<int64_t>();
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(v);
    }
    return std::unexpected(invalid_args(command, key, invalid_value_message(value, "i32")));
  }
  return std::unexpected(invalid_args(command, key, invalid_type_message(value, "i32")));
}

ArgResult<bool> command_arg_bool(std::string_view command, std::string_view key, const CommandInvocation& call) {
  auto member = require_member(command, key, call);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_boolean()) {
    return std::unexpected(invalid_args(command, key, invalid_type_message(**member, "a boolean")));
  }
  return (*member)->get<bool>();
}

ArgResult<std::string> command_arg_string(std::string_view command, std::string_view key,
                                          const CommandInvocation& call) {
  auto member = require_member(command, key, call);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_string()) {
    return std::unexpected(invalid_args(command, key, invalid_type_message(**member, "a string")));
  }
  return (*member)->get<std::string>();
}

ArgResult<std::optional<std::string>> command_arg_optional_string(std::string_view command, std::string_view key,
                                                                  const CommandInvocation& call) {
  auto member = find_member(command, key, call);
  if (!member) return std::unexpected(member.error());
  if (!*member || (*member)->is_null()) return std::optional<std::string>{};
  if (!(*member)->is_string()) {
    return std::unexpected(invalid_args(command, key, invalid_type_message(**member, "a string")));
  }
  return std::optional<std::string>((*member)->get<std::string>());
}

ArgResult<desktop_lifecycle::DesktopSettings> command_arg_desktop_settings(std::string_view command,
                                                                           std::string_view key,
                                                                           const CommandInvocation& call) {
  auto member = require_member(command, key, call);
  if (!member) return std::unexpected(member.error());
  // The settings reader's own error text becomes the detail that follows the key and the command.
  auto settings = desktop_lifecycle::desktop_settings_from_value(**member);
  if (!settings) return std::unexpected(invalid_args(command, key, settings.error()));
  return *settings;
}

ArgResult<std::vector<uint8_t>> command_arg_bytes(const CommandInvocation& call) {
  // A JSON payload, including the default empty object, fails here with the command's name.
  const auto* bytes = std::get_if<std::vector<uint8_t>>(&call.payload);
  if (!bytes)
    return std::unexpected(CommandReply::error(fill_message("command {} expected a bytes payload", call.command)));
  // Returns a copy of the bytes; the invocation keeps its own.
  return *bytes;
}

}  // namespace snapveil::app
