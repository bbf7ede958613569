// Turns a key press in the shortcut field into shortcut text. The key comes from the
// physical key (KeyboardEvent.code), so Ctrl+Space, Ctrl+Shift+1 and the plus key give
// names the native shortcut check accepts, whatever character the layout would type.

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta", "OS", "AltGraph"]);
const MODIFIER_CODES = /^(Control|Shift|Alt|Meta|OS)(Left|Right)$/;

/** True for a press of a modifier key itself: recording goes on. */
export function is_modifier_press(press: KeyPress): boolean {
  return MODIFIER_KEYS.has(press.key) || MODIFIER_CODES.test(press.code);
}

function key_name(press: KeyPress): string {
  const code = press.code;
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (code && code !== "Unidentified") return code;
  return press.key.length === 1 ? press.key.toUpperCase() : press.key;
}

/** "Ctrl+Shift+A" for a press with modifiers; null when no modifier is held. */
export function shortcut_text_of(press: KeyPress): string | null {
  const modifiers: string[] = [];
  if (press.ctrlKey) modifiers.push("Ctrl");
  if (press.altKey) modifiers.push("Alt");
  if (press.shiftKey) modifiers.push("Shift");
  if (press.metaKey) modifiers.push("Super");
  if (modifiers.length === 0) return null;
  return [...modifiers, key_name(press)].join("+");
}
