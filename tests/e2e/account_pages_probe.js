// Test probe for the account pages of the main window: the admin console, the updates
// dialog, the banners of the workspace and the sign-in gate. It only watches: every 100 ms
// it looks at the page and, when anything changed, reports one line "view <JSON>" with
// what the user sees and the centre (CSS pixels of the window) of each control, for real
// clicks with xdotool. Password fields report only their length; the one-time password
// notice reports the password, which the test needs to sign the new account in.
(() => {
  const shown = (element) => element.getClientRects().length > 0;
  const text = (selector, root = document) => root.querySelector(selector)?.textContent?.replace(/\s+/g, " ").trim() ?? null;
  // Enabled buttons, by accessible name or text; the first of a name wins.
  const buttons = (root) => {
    const found = {};
    for (const element of root.querySelectorAll("button")) {
      if (element.disabled || !shown(element)) continue;
      const name = element.getAttribute("aria-label") ?? element.textContent.replace(/\s+/g, " ").trim();
      found[name] ??= centre(element);
    }
    return found;
  };
  // Fields by the text of their label (the label's own text, before the control).
  const fields = (root) => {
    const found = {};
    for (const label of root.querySelectorAll("label")) {
      const control = label.querySelector("input, textarea, select");
      if (!control || !shown(control)) continue;
      const name = [...label.childNodes]
        .filter((node) => node !== control && !node.contains?.(control))
        .map((node) => node.textContent)
        .join(" ")
        .replace(/\s+/g, " ")
        .trim();
      const value =
        control.type === "checkbox" ? { checked: control.checked } : control.type === "password" ? { length: control.value.length } : { value: control.value };
      found[name] ??= { at: centre(control), focused: document.activeElement === control, ...value };
    }
    return found;
  };
  const entries = (selector) =>
    [...document.querySelectorAll(selector)].filter(shown).map((element) => ({
      text: element.textContent.replace(/\s+/g, " ").trim(),
      buttons: buttons(element),
    }));
  const updates = () => {
    const dialog = document.querySelector(".user-updates-dialog");
    if (!dialog) return null;
    return {
      selected: text('[role=tab][aria-selected="true"]', dialog),
      notice: text("[role=status]", dialog),
      error: text("[role=alert]", dialog),
      cards: entries(".user-updates-dialog .user-update-card"),
    };
  };
  const issued = () => {
    const notice = document.querySelector(".admin-password-notice");
    if (!notice) return null;
    return { target: text("strong", notice), password: text("code", notice), note: notice.textContent.replace(/\s+/g, " ").trim() };
  };
  const view = () => ({
    scale: window.devicePixelRatio,
    height: window.innerHeight,
    width: window.innerWidth,
    gate: Boolean(document.querySelector(".account-gate-dialog")),
    title: text("#central-account-title"),
    accountAlert: alert_text(".account-dialog [role=alert]"),
    workspace: Boolean(document.querySelector("main#home")),
    image: text(".file-copy strong"),
    console: Boolean(document.querySelector(".admin-console")),
    section: text(".admin-nav-item.is-active"),
    notice: text(".admin-notice:not(.admin-password-notice)"),
    error: text(".admin-error"),
    issued: issued(),
    confirm: text("#admin-confirm-title"),
    maintenance: text(".maintenance-banner"),
    banner: text(".user-announcement-banner"),
    updates: updates(),
    rows: entries("tr"),
    buttons: buttons(document),
    fields: fields(document),
  });
  report_changes(view, "view ");
})();
