/*
 * Decides whether the X server carries out a key press itself. For each group, the held modifiers
 * select a shift level through the type's map entries, and that level's action type is checked
 * against the three server-run actions.
 */
#include "platform/server_key_actions.h"

namespace snapveil::platform {

unsigned int xkb_level(const XkbKeyGroup& group, unsigned int modifiers) {
  // Modifiers the type ignores are masked off first, so an extra held modifier such as Lock does
  // not stop an entry from matching.
  const unsigned int relevant = modifiers & group.type_modifiers;
  for (const auto& entry : group.entries)
    if (entry.modifiers == relevant) return entry.level;
  return 0;
}

bool server_performs_press(const std::vector<XkbKeyGroup>& groups, unsigned int modifiers) {
  for (const auto& group : groups) {
    const unsigned int level = xkb_level(group, modifiers);
    // A level past the end of the action list is skipped, including every level of a key whose
    // list is empty.
    if (level >= group.level_actions.size()) continue;
    const uint8_t action = group.level_actions[level];
    if (action == kXkbActionTerminate || action == kXkbActionSwitchScreen || action == kXkbActionServerPrivate)
      return true;
  }
  return false;
}

}  // namespace snapveil::platform
