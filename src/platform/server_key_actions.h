#pragma once
// Key presses that the X server carries out itself. XKB gives each shift level of a key an
// action; for a virtual-terminal switch, the server's termination and the server's private
// actions (grab breaking, video-mode changes) the server acts on the press and sends no
// event to any client, passive grabs included. A global shortcut on such a combination is
// grabbed without complaint but never fires: Ctrl+Alt+F1 to F12 in the usual PC keymaps.
// Modifiers are X modifier masks (Shift 1, Lock 2, Control 4, Mod1 8, ... Mod5 128).

#include <cstdint>
#include <vector>

namespace snapveil::platform {

/** XKB action types (protocol values) that the server performs itself. */
inline constexpr uint8_t kXkbActionTerminate = 0x0c;
inline constexpr uint8_t kXkbActionSwitchScreen = 0x0d;
inline constexpr uint8_t kXkbActionServerPrivate = 0x86;

/** One group of a key as XKB describes it. */
struct XkbKeyGroup {
  struct LevelEntry {
    unsigned int modifiers;  // the state (within `type_modifiers`) that selects `level`
    unsigned int level;
  };
  unsigned int type_modifiers = 0;     // the modifiers the key's type looks at
  std::vector<LevelEntry> entries;     // the type's active map entries
  std::vector<uint8_t> level_actions;  // the action type of each level; empty when the key has none
};

/** The shift level that `modifiers` select in `group`: level 0 when no entry matches. */
unsigned int xkb_level(const XkbKeyGroup& group, unsigned int modifiers);

/** Whether a press of the key with `modifiers` held is carried out by the server in any of its groups. */
bool server_performs_press(const std::vector<XkbKeyGroup>& groups, unsigned int modifiers);

}  // namespace snapveil::platform
