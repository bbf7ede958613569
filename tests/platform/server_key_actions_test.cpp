#include "platform/server_key_actions.h"

#include <gtest/gtest.h>

namespace snapveil::platform {
namespace {

constexpr unsigned int kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16, kMod4 = 64, kMod5 = 128;

// F9 in the usual PC keymap: type "CTRL+ALT" (Shift, LevelThree on Mod5, Control, Alt on
// Mod1), with the terminal switch on Control+Alt, level 5.
XkbKeyGroup function_key() {
  return {.type_modifiers = kShift | kMod5 | kControl | kMod1,
          .entries = {{kShift, 1}, {kMod5, 2}, {kShift | kMod5, 3}, {kControl | kMod1, 4}},
          .level_actions = {0, 0, 0, 0, kXkbActionSwitchScreen}};
}

TEST(ServerKeyActions, OnlyTheCombinationThatSelectsAServerActionIsTaken) {
  const struct {
    unsigned int modifiers;
    bool taken;
  } cases[] = {
      {kControl | kMod1, true},
      {kControl | kMod1 | kMod4, true},          // Super lies outside the type: it does not change the level
      {kControl | kMod1 | kLock | kMod2, true},  // nor do Caps Lock and Num Lock
      {kControl | kMod1 | kShift, false},        // no entry matches: level 1, plain F9
      {kControl | kShift, false},
      {kMod1, false},
      {0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(server_performs_press({function_key()}, c.modifiers), c.taken) << "modifiers " << c.modifiers;
}

TEST(ServerKeyActions, TerminationAndPrivateActionsAreTakenToo) {
  for (uint8_t action : {kXkbActionTerminate, kXkbActionServerPrivate}) {
    XkbKeyGroup key = function_key();
    key.level_actions[4] = action;
    EXPECT_TRUE(server_performs_press({key}, kControl | kMod1)) << int(action);
  }
}

TEST(ServerKeyActions, KeysWithoutServerActionsAreFree) {
  XkbKeyGroup no_actions = function_key();
  no_actions.level_actions.clear();
  EXPECT_FALSE(server_performs_press({no_actions}, kControl | kMod1));
  XkbKeyGroup short_actions = function_key();
  short_actions.level_actions.resize(3);
  EXPECT_FALSE(server_performs_press({short_actions}, kControl | kMod1));
  EXPECT_FALSE(server_performs_press({}, kControl | kMod1));
}

TEST(ServerKeyActions, AnyGroupThatTakesThePressCounts) {
  XkbKeyGroup plain = function_key();
  plain.level_actions.clear();
  EXPECT_TRUE(server_performs_press({plain, function_key()}, kControl | kMod1));
}

TEST(ServerKeyActions, TheFirstMatchingEntryGivesTheLevel) {
  XkbKeyGroup key{.type_modifiers = kControl,
                  .entries = {{kControl, 1}, {kControl, 2}},
                  .level_actions = {0, 0, kXkbActionSwitchScreen}};
  EXPECT_EQ(xkb_level(key, kControl), 1u);
  EXPECT_EQ(xkb_level(key, 0), 0u);
  EXPECT_FALSE(server_performs_press({key}, kControl));
}

}  // namespace
}  // namespace snapveil::platform
