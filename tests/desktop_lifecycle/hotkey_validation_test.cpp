/*
 * Tests validate_hotkey, read_hotkey and split_hotkey_parts. validate_hotkey turns user text into
 * one normalised form or one of a few fixed messages. read_hotkey adds the modifier mask and key
 * code that get registered, and split_hotkey_parts is the splitting step both use.
 */
#include "desktop_lifecycle/hotkey_validation.h"

#include <gtest/gtest.h>

namespace snapveil::desktop_lifecycle {
namespace {

// Expected whenever no modifier or no key remains once empty pieces are dropped, so "Ctrl++" and
// "F10" both end here.
const std::string kNeedModifier = "Include at least one modifier key (Ctrl, Alt, Shift, or Super) and a key.";
const std::string kModifierLast = "Choose a non-modifier key at the end of the shortcut.";

// Builds the refusal for a key that is not accepted. It quotes the normalised text, so "Ctrl+f007"
// is reported as "Ctrl+F007".
std::string unsupported(const std::string& normalised) {
  return "Shortcut '" + normalised + "' is not supported on the desktop.";
}

struct Case {
  std::string input;
  std::expected<std::string, std::string> result;
};

TEST(ValidateHotkey, AcceptsAndRefusesByTheRules) {
  // Accepted texts come back with modifiers deduplicated and ordered Ctrl, Alt, Shift, Super,
  // whichever aliases were typed (Control, Option, Meta, Win, Command, CmdOrCtrl). Single letters
  // and F keys are upper-cased, and some names are rewritten, such as "esc" to "Escape" and "up"
  // to "ArrowUp". Others such as "numpad1" and "volumeup" keep their spelling. An unknown modifier
  // is named as typed after trimming, and only the first one is reported; "Cmd" in last position
  // is an unsupported key, not a modifier.
  const Case cases[] = {
      {"shift + ctrl + f10", "Ctrl+Shift+F10"},
      {" Ctrl+Shift+F10 ", "Ctrl+Shift+F10"},
      {"win+alt+a", "Alt+Super+A"},
      {"Ctrl+Ctrl+X", "Ctrl+X"},
      {"Control+Option+Meta+Shift+Home", "Ctrl+Alt+Shift+Super+Home"},
      {"CmdOrCtrl+Command+p", "Ctrl+Super+P"},
      {"commandorcontrol+windows+1", "Ctrl+Super+1"},
      {"Ctrl++A", "Ctrl+A"},
      {"Ctrl+Shift+esc", "Ctrl+Shift+Escape"},
      {"Alt+snapshot", "Alt+PrintScreen"},
      {"Alt+PrtSc", "Alt+PrintScreen"},
      {"Ctrl+return", "Ctrl+Enter"},
      {"Ctrl+up", "Ctrl+ArrowUp"},
      {"Ctrl+numpad1", "Ctrl+numpad1"},
      {"Ctrl+KeyA", "Ctrl+KeyA"},
      {"Ctrl+F24", "Ctrl+F24"},
      {"Alt+`", "Alt+`"},
      {"Ctrl+volumeup", "Ctrl+volumeup"},
      {"CTRL+SHIFT+PAGEUP", "Ctrl+Shift+PageUp"},
      // What the settings dialog's recorder produces from physical keys.
      {"Ctrl+Space", "Ctrl+Space"},
      {"Ctrl+Shift+1", "Ctrl+Shift+1"},
      {"Ctrl+Shift+Equal", "Ctrl+Shift+Equal"},
      {"Alt+NumpadAdd", "Alt+NumpadAdd"},
      {"Ctrl+Backquote", "Ctrl+Backquote"},
      // The whole Unicode White_Space set is trimmed, not only ASCII blanks.
      {"\u3000Ctrl\u00a0+\u2028A\u0085", "Ctrl+A"},
      {"\tAlt\v+\fB\r\n", "Alt+B"},
      {"", std::unexpected(kNeedModifier)},
      {"F10", std::unexpected(kNeedModifier)},
      {"Ctrl", std::unexpected(kNeedModifier)},
      {"Ctrl+", std::unexpected(kNeedModifier)},
      {"Ctrl++", std::unexpected(kNeedModifier)},
      {"+", std::unexpected(kNeedModifier)},
      {" + \u2003 + ", std::unexpected(kNeedModifier)},
      {"Foo+Ctrl+A", std::unexpected("Unsupported shortcut modifier: Foo")},
      {"Ctrl+Foo+Bar+A", std::unexpected("Unsupported shortcut modifier: Foo")},
      {"Ctrl+ FOO +A", std::unexpected("Unsupported shortcut modifier: FOO")},
      // A bad modifier is reported before a modifier in last position.
      {"Foo+Shift", std::unexpected("Unsupported shortcut modifier: Foo")},
      {"Ctrl+Shift", std::unexpected(kModifierLast)},
      {"Ctrl+Win", std::unexpected(kModifierLast)},
      {"Alt+option", std::unexpected(kModifierLast)},
      {"Ctrl+Cmd", std::unexpected(unsupported("Ctrl+Cmd"))},
      {"Ctrl+commandorcontrol", std::unexpected(unsupported("Ctrl+commandorcontrol"))},
      {"Ctrl+F25", std::unexpected(unsupported("Ctrl+F25"))},
      {"Ctrl+f007", std::unexpected(unsupported("Ctrl+F007"))},
      {"Ctrl+AltGr", std::unexpected(unsupported("Ctrl+AltGr"))},
      {"Ctrl+Page Up", std::unexpected(unsupported("Ctrl+Page Up"))},
      {"Ctrl+\u00e9", std::unexpected(unsupported("Ctrl+\u00e9"))},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_hotkey(c.input), c.result) << "input: " << c.input;
}

TEST(ValidateHotkey, AcceptedTextsValidateToThemselves) {
  // This loop is the only place a punctuation key such as "." is checked.
  for (const char* input : {"shift + ctrl + f10", "win+alt+a", "Ctrl+numpad1", "Alt+snapshot", "ctrl+shift+."}) {
    auto first = validate_hotkey(input);
    ASSERT_TRUE(first) << input;
    // Feeding the normalised text back in must give the same result, so normalising is a fixed
    // point.
    EXPECT_EQ(validate_hotkey(*first), first) << input;
  }
}

TEST(ReadHotkey, GivesTheShortcutTheServiceRegisters) {
  using platform::modifier_alt, platform::modifier_ctrl, platform::modifier_shift, platform::modifier_super;
  // The second member pairs a platform modifier mask with a key code. "a" becomes "KeyA",
  // "numpad1" becomes "Numpad1" and "`" becomes "Backquote", while the text keeps the spelling
  // validate_hotkey gives it. Refusals carry the same messages as validate_hotkey.
  const std::pair<std::string, std::expected<ValidatedHotkey, std::string>> cases[] = {
      {"shift + ctrl + f10", ValidatedHotkey{"Ctrl+Shift+F10", {modifier_ctrl | modifier_shift, "F10"}}},
      {"win+alt+a", ValidatedHotkey{"Alt+Super+A", {modifier_alt | modifier_super, "KeyA"}}},
      {"Ctrl+numpad1", ValidatedHotkey{"Ctrl+numpad1", {modifier_ctrl, "Numpad1"}}},
      {"Alt+`", ValidatedHotkey{"Alt+`", {modifier_alt, "Backquote"}}},
      {"Ctrl+F25", std::unexpected(unsupported("Ctrl+F25"))},
      {"Ctrl", std::unexpected(kNeedModifier)},
  };
  for (const auto& [input, result] : cases) EXPECT_EQ(read_hotkey(input), result) << "input: " << input;
}

TEST(SplitHotkeyParts, TrimsAndDropsEmptyPieces) {
  // Splits on '+', trims each piece, here including a no-break space, and drops the empty pieces
  // between "++" and after the final "+".
  EXPECT_EQ(split_hotkey_parts(" a ++ b\u00a0+ +"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_TRUE(split_hotkey_parts("").empty());
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
