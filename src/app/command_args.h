#pragma once
// Readers of a command's arguments. Each gives the value, or the error reply that
// answers the call instead of the command.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_protocol.h"
#include "desktop_lifecycle/desktop_settings.h"

namespace snapveil::app {

template <typename T>
using ArgResult = std::expected<T, CommandReply>;

struct CallingWindow {
  std::string label;
};

/** The application handle of the calling web view; never fails. */
ArgResult<AppHandle> command_arg_app_handle(const CommandInvocation& call);

/** The calling window; fails when its web view carries another label than the window. */
ArgResult<CallingWindow> command_arg_webview_window(const CommandInvocation& call);

ArgResult<uint64_t> command_arg_index(std::string_view command, std::string_view key, const CommandInvocation& call);
ArgResult<std::optional<uint64_t>> command_arg_optional_index(std::string_view command, std::string_view key,
                                                              const CommandInvocation& call);
ArgResult<int32_t> command_arg_i32(std::string_view command, std::string_view key, const CommandInvocation& call);
ArgResult<bool> command_arg_bool(std::string_view command, std::string_view key, const CommandInvocation& call);
ArgResult<std::string> command_arg_string(std::string_view command, std::string_view key,
                                          const CommandInvocation& call);
/** A string argument, or none when it is missing or null. */
ArgResult<std::optional<std::string>> command_arg_optional_string(std::string_view command, std::string_view key,
                                                                  const CommandInvocation& call);
/** The byte body sent with the call; fails when the call carries JSON arguments instead. */
ArgResult<std::vector<uint8_t>> command_arg_bytes(const CommandInvocation& call);
ArgResult<desktop_lifecycle::DesktopSettings> command_arg_desktop_settings(std::string_view command,
                                                                           std::string_view key,
                                                                           const CommandInvocation& call);

}  // namespace snapveil::app
