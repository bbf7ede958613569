/*
 * Turns web-style key codes and modifier bits into X key grabs on the root window and hands the
 * matching key events to handlers. Registration and removal run through main_thread_, so X calls
 * happen there, while grabs_ is guarded by mutex_ because is_registered and the root-window filter
 * also read it. Each shortcut is grabbed once for every Caps Lock and Num Lock combination, and a
 * combination the server performs itself is refused up front. The filter, added at the first grab
 * attempt, matches presses and releases against grabs_ and consumes those it hands on.
 */
#include "platform/gtk/x11_global_shortcuts.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <unordered_map>

#include "platform/server_key_actions.h"

namespace snapveil::platform::gtk {
namespace {

std::unordered_map<std::string, KeySym> build_keysyms() {
  std::unordered_map<std::string, KeySym> map;
  // Letters use the lowercase keysyms, so KeyC is XK_a plus 2.
  for (char c = 'A'; c <= 'Z'; ++c) map[std::string("Key") + c] = XK_a + (c - 'A');
  for (char c = '0'; c <= '9'; ++c) {
    map[std::string("Digit") + c] = XK_0 + (c - '0');
    // Digit and Numpad keys differ only in their keysym base: Numpad5 is XK_KP_0 plus 5.
    map[std::string("Numpad") + c] = XK_KP_0 + (c - '0');
  }
  // F1 to F24 are consecutive keysyms starting at XK_F1.
  for (int n = 1; n <= 24; ++n) map["F" + std::to_string(n)] = XK_F1 + (n - 1);
  // Codes whose keysyms are not in a run. MediaPlay and MediaPlayPause both give XF86XK_AudioPlay,
  // so either one grabs the same key.
  const std::pair<const char*, KeySym> named[] = {
      {"Backquote", XK_grave},
      {"Backslash", XK_backslash},
      {"BracketLeft", XK_bracketleft},
      {"BracketRight", XK_bracketright},
      {"Comma", XK_comma},
      {"Equal", XK_equal},
      {"Minus", XK_minus},
      {"Period", XK_period},
      {"Quote", XK_apostrophe},
      {"Slash", XK_slash},
      {"Semicolon", XK_semicolon},
      {"Backspace", XK_BackSpace},
      {"CapsLock", XK_Caps_Lock},
      {"Enter", XK_Return},
      {"Space", XK_space},
      {"Tab", XK_Tab},
      {"Delete", XK_Delete},
      {"End", XK_End},
      {"Home", XK_Home},
      {"Insert", XK_Insert},
      {"PageDown", XK_Next},
      {"PageUp", XK_Prior},
      {"PrintScreen", XK_Print},
      {"ScrollLock", XK_Scroll_Lock},
      {"Pause", XK_Pause},
      {"Escape", XK_Escape},
      {"ArrowUp", XK_Up},
      {"ArrowDown", XK_Down},
      {"ArrowLeft", XK_Left},
      {"ArrowRight", XK_Right},
      {"NumLock", XK_Num_Lock},
      {"NumpadAdd", XK_KP_Add},
      {"NumpadDecimal", XK_KP_Decimal},
      {"NumpadDivide", XK_KP_Divide},
      {"NumpadEnter", XK_KP_Enter},
      {"NumpadEqual", XK_KP_Equal},
      {"NumpadMultiply", XK_KP_Multiply},
      {"NumpadSubtract", XK_KP_Subtract},
      {"AudioVolumeDown", XF86XK_AudioLowerVolume},
      {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
      {"AudioVolumeMute", XF86XK_AudioMute},
      {"MediaPlay", XF86XK_AudioPlay},
      {"MediaPause", XF86XK_AudioPause},
      {"MediaPlayPause", XF86XK_AudioPlay},
      {"MediaStop", XF86XK_AudioStop},
      {"MediaTrackNext", XF86XK_AudioNext},
      {"MediaTrackPrevious", XF86XK_AudioPrev},
  };
  for (const auto& [code, keysym] : named) map[code] = keysym;
  return map;
}

KeySym keysym_for(const std::string& code) {
  // The table is built once, at the first lookup; an unknown code gives NoSymbol.
  static const auto map = build_keysyms();
  auto found = map.find(code);
  return found == map.end() ? NoSymbol : found->second;
}

unsigned int x_modifiers(uint8_t modifiers) {
  // Alt is taken as Mod1 and Super as Mod4; the filter masks the event state with these same four
  // bits.
  unsigned int mask = 0;
  if (modifiers & modifier_ctrl) mask |= ControlMask;
  if (modifiers & modifier_alt) mask |= Mod1Mask;
  if (modifiers & modifier_shift) mask |= ShiftMask;
  if (modifiers & modifier_super) mask |= Mod4Mask;
  return mask;
}

unsigned int num_lock_mask(Display* display) {
  unsigned int mask = 0;
  KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  // Scans the eight modifier rows for the Num Lock keycode and keeps the bit of the row it sits
  // in, for example 1<<4 when it is on Mod2. With no Num Lock key the mask stays 0.
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (num_lock != 0 && map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask;
}

std::vector<unsigned int> lock_combinations(Display* display) {
  unsigned int num = num_lock_mask(display);
  // A grab matches only the exact modifier state, so each shortcut is grabbed with Caps Lock and
  // Num Lock both off and on. That gives four masks, or two when no key produces Num Lock.
  std::vector<unsigned int> combinations = {0, LockMask};
  if (num != 0) {
    combinations.push_back(num);
    combinations.push_back(num | LockMask);
  }
  return combinations;
}

// Whether the server carries out a press of `keycode` with `modifiers` itself (see
// platform/server_key_actions.h), read from its current keyboard map.
bool server_takes_press(Display* display, KeyCode keycode, unsigned int modifiers) {
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
  if (!xkb) return false;
  std::vector<XkbKeyGroup> groups;
  // Each group of the key contributes its type's modifiers, its active modifier-to-level entries
  // and, when the key has actions, the action type of every level. server_performs_press then
  // weighs these against the modifiers.
  for (int g = 0; g < XkbKeyNumGroups(xkb, keycode); ++g) {
    XkbKeyTypePtr type = XkbKeyKeyType(xkb, keycode, g);
    XkbKeyGroup group;
    group.type_modifiers = type->mods.mask;
    for (int i = 0; i < type->map_count; ++i)
      if (type->map[i].active) group.entries.push_back({type->map[i].mods.mask, type->map[i].level});
    if (XkbKeyHasActions(xkb, keycode))
      for (int level = 0; level < type->num_levels; ++level)
        group.level_actions.push_back(XkbKeyActionEntry(xkb, keycode, level, g)->type);
    groups.push_back(std::move(group));
  }
  // The map is freed before the decision, which reads only the copied groups.
  XkbFreeKeyboard(xkb, 0, True);
  return server_performs_press(groups, modifiers);
}

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

}  // namespace

bool X11GlobalShortcuts::is_registered(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  for (const auto& grab : grabs_)
    if (grab.shortcut == shortcut) return true;
  return false;
}

std::expected<void, std::string> X11GlobalShortcuts::register_shortcut(const Shortcut& shortcut,
                                                                       ShortcutHandler handler) {
  return main_thread_.call<void>(
      [this, shortcut, handler = std::move(handler)]() mutable { return grab_on_main(shortcut, std::move(handler)); });
}

std::expected<void, std::string> X11GlobalShortcuts::unregister_all() {
  return main_thread_.call<void>([this]() -> std::expected<void, std::string> {
    std::vector<Grab> grabs;
    {
      std::lock_guard lock(mutex_);
      grabs.swap(grabs_);
    }
    for (const auto& grab : grabs) ungrab_on_main(grab);
    return {};
  });
}

std::expected<void, std::string> X11GlobalShortcuts::grab_on_main(const Shortcut& shortcut, ShortcutHandler handler) {
  {
    std::lock_guard lock(mutex_);
    // A shortcut that is already grabbed only gets its handler replaced; no X call is made.
    for (auto& grab : grabs_)
      if (grab.shortcut == shortcut) {
        grab.handler = std::move(handler);
        return {};
      }
  }
  // Grabbed keys arrive on the root window, so the filter watches it. It is added once, even if
  // this grab then fails.
  if (!filter_installed_) {
    gdk_window_add_filter(gdk_get_default_root_window(), &X11GlobalShortcuts::filter, this);
    filter_installed_ = true;
  }
  Display* display = x_display();
  KeySym keysym = keysym_for(shortcut.key_code);
  KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  // Both a code missing from the table and a keysym no key produces end here, with nothing
  // grabbed.
  if (keycode == 0) return std::unexpected("The key " + shortcut.key_code + " is not on this keyboard.");

  Grab grab{shortcut, keycode, x_modifiers(shortcut.modifiers), std::move(handler)};
  // A grab of such a combination succeeds, but its presses would never arrive.
  if (server_takes_press(display, keycode, grab.modifiers))
    return std::unexpected("The X server handles " + describe_shortcut(shortcut) +
                           " itself and passes it to no application.");
  GdkDisplay* gdk_display = gdk_display_get_default();
  Window root = DefaultRootWindow(display);
  // X errors arrive asynchronously. The trap catches them, and XSync makes the server report any
  // grab error before the trap is popped.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned int extra : lock_combinations(display))
    XGrabKey(display, keycode, grab.modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  int error = gdk_x11_display_error_trap_pop(gdk_display);
  if (error != 0) {
    // Some lock combinations may have been grabbed before the error, so all are released.
    // BadAccess means another client holds the combination.
    ungrab_on_main(grab);
    if (error == BadAccess) return std::unexpected(kShortcutAlreadyRegistered + describe_shortcut(shortcut));
    char text[256] = {};
    XGetErrorText(display, error, text, sizeof text);
    return std::unexpected(std::string(text));
  }
  // The grab is recorded only after every combination has been grabbed without error.
  std::lock_guard lock(mutex_);
  grabs_.push_back(std::move(grab));
  return {};
}

void X11GlobalShortcuts::ungrab_on_main(const Grab& grab) {
  Display* display = x_display();
  GdkDisplay* gdk_display = gdk_display_get_default();
  Window root = DefaultRootWindow(display);
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned int extra : lock_combinations(display)) XUngrabKey(display, grab.keycode, grab.modifiers | extra, root);
  XSync(display, False);
  // Errors from ungrabbing are discarded.
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

GdkFilterReturn X11GlobalShortcuts::filter(GdkXEvent* native, GdkEvent* /*event*/, gpointer data) {
  auto* self = static_cast<X11GlobalShortcuts*>(data);
  auto* xevent = static_cast<XEvent*>(native);
  if (xevent->type != KeyPress && xevent->type != KeyRelease) return GDK_FILTER_CONTINUE;
  // Only the four shortcut modifiers count, so Caps Lock or Num Lock in the state does not stop a
  // match.
  const unsigned int relevant = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
  unsigned int state = xevent->xkey.state & relevant;
  ShortcutHandler handler;
  Shortcut shortcut;
  {
    std::lock_guard lock(self->mutex_);
    for (const auto& grab : self->grabs_)
      if (static_cast<unsigned int>(grab.keycode) == xevent->xkey.keycode && grab.modifiers == state) {
        // The handler and shortcut are copied under the lock, so the handler runs after mutex_ is
        // released.
        handler = grab.handler;
        shortcut = grab.shortcut;
      }
  }
  if (!handler) return GDK_FILTER_CONTINUE;
  ShortcutEvent shortcut_event;
  shortcut_event.kind = xevent->type == KeyPress ? ShortcutEvent::Kind::pressed : ShortcutEvent::Kind::released;
  // The server's clock counts 32-bit milliseconds; CurrentTime (0) stands for no time.
  if (xevent->xkey.time != CurrentTime) shortcut_event.server_time = static_cast<uint32_t>(xevent->xkey.time);
  handler(shortcut, shortcut_event);
  // A matched event is consumed, and GDK does not process it further.
  return GDK_FILTER_REMOVE;
}

}  // namespace snapveil::platform::gtk
