/*
 * Turns shortcut text such as "ctrl+shift+a" into a modifier mask and a key code name, and formats
 * a shortcut back into text. The text is split at each '+' and every part is upper-cased. A part
 * counts as a modifier only when it is not the last part; otherwise it must be a name in the key
 * table. The key table is built once, on first use, from letters, digits, F1 to F24 and a list of
 * named keys with their aliases.
 */
#include "platform/shortcut.h"

#include <array>
#include <unordered_map>

namespace snapveil::platform {
namespace {

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Keys are the upper-cased spellings parse_shortcut looks up. For example, "A" and "KEYA" both
// give "KeyA", "7" and "DIGIT7" give "Digit7", and "NUMPAD7" and "NUM7" give "Numpad7".
std::unordered_map<std::string, std::string> build_key_table() {
  std::unordered_map<std::string, std::string> table;
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string code = std::string("Key") + c;
    table[std::string(1, c)] = code;
    table[std::string("KEY") + c] = code;
  }
  for (char c = '0'; c <= '9'; ++c) {
    std::string digit(1, c);
    table[digit] = "Digit" + digit;
    table["DIGIT" + digit] = "Digit" + digit;
    table["NUMPAD" + digit] = "Numpad" + digit;
    table["NUM" + digit] = "Numpad" + digit;
  }
  // Function keys F1 to F24 map to themselves.
  for (int n = 1; n <= 24; ++n) table["F" + std::to_string(n)] = "F" + std::to_string(n);

  struct Names {
    std::string_view code;
    std::array<std::string_view, 4> names;
  };
  // Each row holds up to four spellings. Slots left unfilled are empty views and are skipped when
  // the table is filled.
  static constexpr Names kNamed[] = {
      {"Backquote", {"`", "BACKQUOTE"}},
      {"Backslash", {"\\", "BACKSLASH"}},
      {"BracketLeft", {"[", "BRACKETLEFT"}},
      {"BracketRight", {"]", "BRACKETRIGHT"}},
      {"Comma", {",", "COMMA"}},
      {"Equal", {"=", "EQUAL"}},
      {"Minus", {"-", "MINUS"}},
      {"Period", {".", "PERIOD"}},
      {"Quote", {"'", "QUOTE"}},
      {"Slash", {"/", "SLASH"}},
      {"Semicolon", {";", "SEMICOLON"}},
      {"Backspace", {"BACKSPACE"}},
      {"CapsLock", {"CAPSLOCK"}},
      {"Enter", {"ENTER"}},
      {"Space", {"SPACE"}},
      {"Tab", {"TAB"}},
      {"Delete", {"DELETE"}},
      {"End", {"END"}},
      {"Home", {"HOME"}},
      {"Insert", {"INSERT"}},
      {"PageDown", {"PAGEDOWN"}},
      {"PageUp", {"PAGEUP"}},
      {"PrintScreen", {"PRINTSCREEN"}},
      {"ScrollLock", {"SCROLLLOCK"}},
      {"Pause", {"PAUSE", "PAUSEBREAK"}},
      {"Escape", {"ESCAPE", "ESC"}},
      {"ArrowUp", {"UP", "ARROWUP"}},
      {"ArrowDown", {"DOWN", "ARROWDOWN"}},
      {"ArrowLeft", {"LEFT", "ARROWLEFT"}},
      {"ArrowRight", {"RIGHT", "ARROWRIGHT"}},
      {"NumLock", {"NUMLOCK"}},
      {"NumpadAdd", {"NUMPADADD", "NUMADD", "NUMPADPLUS", "NUMPLUS"}},
      {"NumpadDecimal", {"NUMPADDECIMAL", "NUMDECIMAL"}},
      {"NumpadDivide", {"NUMPADDIVIDE", "NUMDIVIDE"}},
      {"NumpadEnter", {"NUMPADENTER", "NUMENTER"}},
      {"NumpadEqual", {"NUMPADEQUAL", "NUMEQUAL"}},
      {"NumpadMultiply", {"NUMPADMULTIPLY", "NUMMULTIPLY"}},
      {"NumpadSubtract", {"NUMPADSUBTRACT", "NUMSUBTRACT"}},
      {"AudioVolumeDown", {"AUDIOVOLUMEDOWN", "VOLUMEDOWN"}},
      {"AudioVolumeUp", {"AUDIOVOLUMEUP", "VOLUMEUP"}},
      {"AudioVolumeMute", {"AUDIOVOLUMEMUTE", "VOLUMEMUTE"}},
      {"MediaPlay", {"MEDIAPLAY"}},
      {"MediaPause", {"MEDIAPAUSE"}},
      {"MediaPlayPause", {"MEDIAPLAYPAUSE"}},
      {"MediaStop", {"MEDIASTOP"}},
      {"MediaTrackNext", {"MEDIATRACKNEXT"}},
      {"MediaTrackPrevious", {"MEDIATRACKPREV", "MEDIATRACKPREVIOUS"}},
  };
  for (const auto& entry : kNamed)
    for (auto name : entry.names)
      if (!name.empty()) table[std::string(name)] = std::string(entry.code);
  return table;
}

const std::unordered_map<std::string, std::string>& key_table() {
  // The table is built on the first call and shared by every later call. Initialisation of a
  // function-local static is thread-safe.
  static const auto table = build_key_table();
  return table;
}

// Returns 0 when the part is not a modifier name. Both CMDORCTRL and COMMANDORCONTROL map to Ctrl,
// while CMD and COMMAND map to Super.
uint8_t modifier_of(const std::string& upper) {
  if (upper == "CTRL" || upper == "CONTROL" || upper == "CMDORCTRL" || upper == "COMMANDORCONTROL")
    return modifier_ctrl;
  if (upper == "ALT" || upper == "OPTION") return modifier_alt;
  if (upper == "SHIFT") return modifier_shift;
  if (upper == "SUPER" || upper == "META" || upper == "WIN" || upper == "WINDOWS" || upper == "CMD" ||
      upper == "COMMAND")
    return modifier_super;
  return 0;
}

}  // namespace

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
  Shortcut shortcut;
  bool have_key = false;
  size_t start = 0;
  while (true) {
    size_t end = text.find('+', start);
    // Without a further '+', the part runs to the end of the text. For "Ctrl++", the second part
    // is empty, and an empty part is no key, so the parse fails.
    std::string part = ascii_upper(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    bool last = end == std::string_view::npos;
    // Any part after the key is refused. In "A+Ctrl", "A" is taken as the key, and the following
    // "CTRL" returns this error.
    if (have_key) return std::unexpected("Unexpected part after the key: " + part);
    // A modifier name in last place is looked up as a key, so "Ctrl" alone fails because CTRL is
    // not in the key table. A repeated modifier only sets the same bit again.
    if (uint8_t modifier = modifier_of(part); modifier != 0 && !last) {
      shortcut.modifiers |= modifier;
    } else {
      auto found = key_table().find(part);
      // The message quotes the upper-cased part, not the text as typed.
      if (found == key_table().end()) return std::unexpected("Couldn't identify \"" + part + "\" as a valid key");
      shortcut.key_code = found->second;
      have_key = true;
    }
    if (last) break;
    start = end + 1;
  }
  return shortcut;
}

// The modifiers are always written in the order Ctrl, Alt, Shift, Super, whatever order they were
// typed in. For example, "shift+ctrl+a" comes back as "Ctrl+Shift+KeyA".
std::string describe_shortcut(const Shortcut& shortcut) {
  std::string out;
  if (shortcut.modifiers & modifier_ctrl) out += "Ctrl+";
  if (shortcut.modifiers & modifier_alt) out += "Alt+";
  if (shortcut.modifiers & modifier_shift) out += "Shift+";
  if (shortcut.modifiers & modifier_super) out += "Super+";
  return out + shortcut.key_code;
}

}  // namespace snapveil::platform
