/*
 * Parses a shortcut text such as " ctrl + shift + f10 " into a normalised spelling and a platform
 * shortcut. The text is cut at "+" into trimmed, non-empty parts; every part but the last must be
 * a modifier name, and the last must be a key. Modifiers are written back in a fixed order,
 * whatever their input order or repeats, and the platform then parses the result.
 */
#include "desktop_lifecycle/hotkey_validation.h"

#include <cstdint>
#include <utility>

#include "common/utf8.h"
#include "platform/shortcut.h"

namespace snapveil::desktop_lifecycle {
namespace {

// Only ASCII letters change, so non-ASCII key names pass through byte for byte.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Modifier names accepted before the key, in canonical order Ctrl, Alt, Shift, Super.
constexpr std::pair<std::string_view, uint8_t> kLeadingModifiers[] = {
    {"ctrl", platform::modifier_ctrl},      {"control", platform::modifier_ctrl},
    {"cmdorctrl", platform::modifier_ctrl}, {"commandorcontrol", platform::modifier_ctrl},
    {"alt", platform::modifier_alt},        {"option", platform::modifier_alt},
    {"shift", platform::modifier_shift},    {"super", platform::modifier_super},
    {"meta", platform::modifier_super},     {"win", platform::modifier_super},
    {"windows", platform::modifier_super},  {"cmd", platform::modifier_super},
    {"command", platform::modifier_super},
};

// Modifier names refused in last position; "cmd" and its kin are taken as a key there.
constexpr std::string_view kTrailingModifiers[] = {"ctrl",  "control", "alt", "option", "shift",
                                                   "super", "meta",    "win", "windows"};

// Looked up with the lower-cased part; a key name not in the table is kept as typed.
constexpr std::pair<std::string_view, std::string_view> kKeyAliases[] = {
    {"up", "ArrowUp"},
    {"arrowup", "ArrowUp"},
    {"down", "ArrowDown"},
    {"arrowdown", "ArrowDown"},
    {"left", "ArrowLeft"},
    {"arrowleft", "ArrowLeft"},
    {"right", "ArrowRight"},
    {"arrowright", "ArrowRight"},
    {"esc", "Escape"},
    {"escape", "Escape"},
    {"tab", "Tab"},
    {"del", "Delete"},
    {"delete", "Delete"},
    {"ins", "Insert"},
    {"insert", "Insert"},
    {"end", "End"},
    {"home", "Home"},
    {"prtsc", "PrintScreen"},
    {"prtscr", "PrintScreen"},
    {"snapshot", "PrintScreen"},
    {"printscreen", "PrintScreen"},
    {"space", "Space"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"backspace", "Backspace"},
};

// Accepts "F" or "f" followed by one or more digits, with no limit on their number: "F99"
// qualifies, but "F" alone does not.
bool is_function_key(std::string_view part) {
  if (part.size() < 2 || (part[0] != 'f' && part[0] != 'F')) return false;
  for (char c : part.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

// A single character is upper-cased, so "a" becomes "A"; function keys are too, so "f10" becomes
// "F10"; named keys take their canonical alias, so "esc" becomes "Escape".
std::string normalise_key(std::string_view part) {
  if (part.size() == 1) return ascii_upper(part);
  if (is_function_key(part)) return ascii_upper(part);
  std::string lower = ascii_lower(part);
  for (auto [alias, canonical] : kKeyAliases)
    if (lower == alias) return std::string(canonical);
  return std::string(part);
}

}  // namespace

// Consumes `rest` up to and including the next "+". Empty pieces, such as the one between the plus
// signs of "Ctrl++X", are skipped, so "+" itself can never be a key.
std::optional<std::string_view> next_hotkey_part(std::string_view& rest) {
  while (!rest.empty()) {
    size_t end = rest.find('+');
    std::string_view piece = rest.substr(0, end);
    if (end == std::string_view::npos)
      rest = std::string_view();
    else
      rest.remove_prefix(end + 1);
    // Trimming uses Unicode white space, so a no-break space around a part is removed as well.
    piece = trim_unicode_white_space(piece);
    if (!piece.empty()) return piece;
  }
  return std::nullopt;
}

std::vector<std::string_view> split_hotkey_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  while (auto part = next_hotkey_part(text)) parts.push_back(*part);
  return parts;
}

std::expected<ValidatedHotkey, std::string> read_hotkey(std::string_view text) {
  auto parts = split_hotkey_parts(text);
  // Fewer than two parts means there is no modifier or no key: "F10" on its own fails here.
  if (parts.size() < 2)
    return std::unexpected(std::string("Include at least one modifier key (Ctrl, Alt, Shift, or Super) and a key."));

  uint8_t modifiers = 0;
  // Each part before the last is looked up; a repeated modifier sets the same bit again, so
  // "Ctrl+Ctrl+X" becomes "Ctrl+X".
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string lower = ascii_lower(parts[i]);
    uint8_t found = 0;
    for (auto [name, modifier] : kLeadingModifiers)
      if (lower == name) found = modifier;
    if (found == 0) return std::unexpected("Unsupported shortcut modifier: " + std::string(parts[i]));
    modifiers |= found;
  }

  std::string last_lower = ascii_lower(parts.back());
  // Names such as "cmd" are not listed here, so in "Ctrl+Cmd" the part "Cmd" goes on as the key
  // and the platform parse decides.
  for (auto name : kTrailingModifiers)
    if (last_lower == name)
      return std::unexpected(std::string("Choose a non-modifier key at the end of the shortcut."));

  // For example, "shift + ctrl + esc" becomes "Ctrl+Shift+Escape".
  std::string normalised;
  if (modifiers & platform::modifier_ctrl) normalised += "Ctrl+";
  if (modifiers & platform::modifier_alt) normalised += "Alt+";
  if (modifiers & platform::modifier_shift) normalised += "Shift+";
  if (modifiers & platform::modifier_super) normalised += "Super+";
  normalised += normalise_key(parts.back());

  // Parsing the normalised text rather than the input keeps the returned text and shortcut in
  // agreement.
  auto shortcut = platform::parse_shortcut(normalised);
  if (!shortcut) return std::unexpected("Shortcut '" + normalised + "' is not supported on the desktop.");
  return ValidatedHotkey{std::move(normalised), std::move(*shortcut)};
}

std::expected<std::string, std::string> validate_hotkey(std::string_view text) {
  auto hotkey = read_hotkey(text);
  if (!hotkey) return std::unexpected(std::move(hotkey.error()));
  return std::move(hotkey->text);
}

}  // namespace snapveil::desktop_lifecycle
