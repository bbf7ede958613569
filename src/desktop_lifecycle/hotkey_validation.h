#pragma once
// Checks a capture shortcut text and gives its normalised spelling: the modifiers
// present in the order Ctrl, Alt, Shift, Super, then one key, joined by "+". The
// shortcut read from that spelling comes with it, so registration parses nothing again.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shortcut.h"

namespace snapveil::desktop_lifecycle {

/** The next non-empty piece of `text` cut at "+" and trimmed of white space, or none at the end. */
std::optional<std::string_view> next_hotkey_part(std::string_view& rest);

/** Every non-empty trimmed piece of `text`, in input order. */
std::vector<std::string_view> split_hotkey_parts(std::string_view text);

/** An accepted shortcut: its normalised text and the shortcut the service reads from that text. */
struct ValidatedHotkey {
  std::string text;
  platform::Shortcut shortcut;

  bool operator==(const ValidatedHotkey&) const = default;
};

/** The normalised shortcut with its parsed form, or the message that refuses it. Pure; safe on any thread. */
std::expected<ValidatedHotkey, std::string> read_hotkey(std::string_view text);

/** The normalised shortcut text, or the message that refuses it. Pure; safe on any thread. */
std::expected<std::string, std::string> validate_hotkey(std::string_view text);

}  // namespace snapveil::desktop_lifecycle
