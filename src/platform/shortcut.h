#pragma once
// A global shortcut as the shortcut service reads it: a set of modifiers and one key.
// The key is kept as its physical key code name ("KeyA", "Digit1", "F10", "ArrowUp"),
// which the platform layer maps to its own key symbols.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace snapveil::platform {

enum ShortcutModifier : uint8_t {
  modifier_ctrl = 1,
  modifier_alt = 2,
  modifier_shift = 4,
  modifier_super = 8,
};

struct Shortcut {
  uint8_t modifiers = 0;
  std::string key_code;

  bool operator==(const Shortcut&) const = default;
};

struct ShortcutEvent {
  enum class Kind { pressed, released } kind = Kind::pressed;
  // When the keys went down or up on the display server's clock, in milliseconds that wrap
  // around at 2^32; none where the server gave no time.
  std::optional<uint32_t> server_time;
};

/**
 * Reads "Mod+Mod+Key": the modifiers Ctrl, Alt, Shift and Super (with the usual aliases)
 * and one key from the service's key list, all in any letter case. The error says why
 * the text cannot be read.
 */
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

/** "Ctrl+Shift+F10" for the service's messages. */
std::string describe_shortcut(const Shortcut& shortcut);

}  // namespace snapveil::platform
