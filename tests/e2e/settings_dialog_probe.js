// Test probe for the main page (see src/test_hooks/page_probe.h); it only watches.
// Every 100 ms it looks at the page and, when anything changed, reports one JSON line:
// the centre of each control in CSS pixels of the window (for real clicks with xdotool),
// whether the settings dialog is open, its switches, shortcut field and status lines, and
// the reason it gives when no tray shows the icon.
(() => {
  const text = (selector) => document.querySelector(selector)?.textContent ?? null;
  const view = () => {
    const dialog = document.querySelector(".integrations-settings");
    const field = document.querySelector('input[aria-label="Global capture shortcut"]');
    const switches = {};
    for (const toggle of document.querySelectorAll(".lifecycle-toggle")) {
      const box = toggle.querySelector('input[type="checkbox"]');
      switches[toggle.querySelector("strong").textContent] = { checked: box.checked, disabled: box.disabled, at: centre(box) };
    }
    return {
      scale: window.devicePixelRatio,
      openSettings: centre(document.querySelector('button[aria-label="Open integrations settings"]')),
      dialog: Boolean(dialog),
      exit: centre(document.querySelector(".lifecycle-exit-row button")),
      shortcut: field ? { value: field.value, focused: document.activeElement === field, at: centre(field) } : null,
      note: text(".hotkey-setting + .integration-note"),
      status: text(".integration-message[role=status]"),
      issue: text(".integration-message.settings-error"),
      trayReason: text(".tray-unavailable"),
      switches,
    };
  };
  report_changes(view);
})();
