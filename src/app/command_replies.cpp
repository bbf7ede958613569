/*
 * Sends one reply per command through the responder, whatever the body returned. A failed result
 * becomes `CommandReply::error` with the body's error text. A successful value is encoded to JSON
 * text by an encoder chosen per type and sent as `CommandReply::json_text`. The shared
 * `reply_json` template holds the error check that every typed sender reuses, while the unit and
 * raw-byte senders do that check inline, since a unit has no value to encode and raw bytes are
 * never encoded.
 */
#include "app/command_replies.h"

#include "capture_overlay/overlay_json.h"

namespace snapveil::app {
namespace {

// Takes the result by value, so each caller moves its result in. `encode` runs only on success and
// receives the held value.
template <typename T, typename Encode>
void reply_json(const CommandResponder& responder, BodyResult<T> result, Encode encode) {
  if (!result) return deliver_command_response(responder, CommandReply::error(result.error()));
  deliver_command_response(responder, CommandReply::json_text(encode(*result)));
}

}  // namespace

void deliver_command_response(const CommandResponder& responder, CommandReply reply) { responder(std::move(reply)); }

void reply_command_unit(const CommandResponder& responder, BodyResult<void> result) {
  if (!result) return deliver_command_response(responder, CommandReply::error(result.error()));
  // A success with no value still answers, with the JSON literal null, so the page's call always
  // resolves.
  deliver_command_response(responder, CommandReply::json_text("null"));
}

void reply_command_bool(const CommandResponder& responder, BodyResult<bool> result) {
  reply_json(responder, std::move(result), [](bool v) { return std::string(v ? "true" : "false"); });
}

void reply_command_optional_text(const CommandResponder& responder, BodyResult<std::optional<std::string>> result) {
  reply_json(responder, std::move(result), [](const std::optional<std::string>& text) {
    // The text is escaped and quoted by `dump`, so a"b becomes "a\"b". An empty optional answers
    // null, which differs from an empty string, which answers "".
    return text ? nlohmann::json(*text).dump() : std::string("null");
  });
}

void reply_command_selection(const CommandResponder& responder, BodyResult<DesktopRect> result) {
  reply_json(responder, std::move(result), capture_overlay::write_selection_rect_json);
}

void reply_command_optional_selection(const CommandResponder& responder,
                                      BodyResult<std::optional<DesktopRect>> result) {
  reply_json(responder, std::move(result), [](const std::optional<DesktopRect>& rect) {
    return rect ? capture_overlay::write_selection_rect_json(*rect) : std::string("null");
  });
}

void reply_command_monitor_info(const CommandResponder& responder,
                                BodyResult<capture_overlay::OverlayMonitorInfo> result) {
  reply_json(responder, std::move(result), capture_overlay::write_overlay_monitor_info_json);
}

void reply_command_lifecycle_snapshot(const CommandResponder& responder,
                                      BodyResult<desktop_lifecycle::LifecycleSnapshot> result) {
  reply_json(responder, std::move(result), desktop_lifecycle::write_lifecycle_snapshot_json);
}

void reply_command_byte_array(const CommandResponder& responder, BodyResult<std::vector<uint8_t>> result) {
  reply_json(responder, std::move(result), [](const std::vector<uint8_t>& bytes) {
    std::string out;
    // Reserves three digits and a comma per byte plus two brackets. For {255,0,7} that is 3*4+2 =
    // 14 characters, and the output "[255,0,7]" uses 9.
    out.reserve(bytes.size() * 4 + 2);
    out.push_back('[');
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i) out.push_back(',');
      // A `uint8_t` promotes to an integer here, so each byte prints as a number from 0 to 255,
      // not as a character.
      out += std::to_string(bytes[i]);
    }
    out.push_back(']');
    return out;
  });
}

void reply_command_raw_bytes(const CommandResponder& responder, BodyResult<std::vector<uint8_t>> result) {
  if (!result) return deliver_command_response(responder, CommandReply::error(result.error()));
  // The byte vector is moved into the reply unencoded, unlike `reply_command_byte_array`.
  deliver_command_response(responder, CommandReply::raw(std::move(*result)));
}

}  // namespace snapveil::app
