#pragma once
// Reply senders: each turns a body's result (or its error text) into the call's one
// reply. An error is always the JSON string of its message.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/command_protocol.h"
#include "capture_overlay/capture_state.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"

namespace snapveil::app {

template <typename T>
using BodyResult = std::expected<T, std::string>;

/** Hands the reply to the calling page; a responder answers once. */
void deliver_command_response(const CommandResponder& responder, CommandReply reply);

void reply_command_unit(const CommandResponder& responder, BodyResult<void> result);
void reply_command_bool(const CommandResponder& responder, BodyResult<bool> result);
void reply_command_optional_text(const CommandResponder& responder, BodyResult<std::optional<std::string>> result);
void reply_command_selection(const CommandResponder& responder, BodyResult<DesktopRect> result);
void reply_command_optional_selection(const CommandResponder& responder, BodyResult<std::optional<DesktopRect>> result);
void reply_command_monitor_info(const CommandResponder& responder,
                                BodyResult<capture_overlay::OverlayMonitorInfo> result);
void reply_command_lifecycle_snapshot(const CommandResponder& responder,
                                      BodyResult<desktop_lifecycle::LifecycleSnapshot> result);
/** "[137,80,78,71,...]": one decimal number per byte, no blanks. */
void reply_command_byte_array(const CommandResponder& responder, BodyResult<std::vector<uint8_t>> result);
void reply_command_raw_bytes(const CommandResponder& responder, BodyResult<std::vector<uint8_t>> result);

}  // namespace snapveil::app
