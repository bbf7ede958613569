// Test probe for the main page (see src/platform/gtk/test_probe.h); it only watches.
// Every 100 ms it looks at the page and, when anything changed, reports one JSON line: the
// account dialog's title, mode and messages, whether the workspace page shows, and the
// centre of each account control in CSS pixels of the window (for real clicks with
// xdotool). Password fields report only their length.
(() => {
  const report = (line) => window.webkit.messageHandlers.snapveilProbe.postMessage(line);
  const centre = (element) => {
    if (!element) return null;
    const box = element.getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  };
  const input = (label) =>
    [...document.querySelectorAll(".account-dialog label")]
      .find((element) => element.textContent.trim().startsWith(label))
      ?.querySelector("input") ?? null;
  const field = (label) => {
    const element = input(label);
    if (!element) return null;
    const shown = element.type === "password" ? { length: element.value.length } : { value: element.value };
    return { at: centre(element), focused: document.activeElement === element, ...shown };
  };
  const button = (text) =>
    centre([...document.querySelectorAll("button")].find((element) => element.textContent.trim() === text && !element.disabled));
  const text = (selector) => document.querySelector(selector)?.textContent?.trim() ?? null;
  const view = () => ({
    scale: window.devicePixelRatio,
    title: text("#central-account-title"),
    gate: Boolean(document.querySelector(".account-gate-dialog")),
    workspace: Boolean(document.querySelector("main#home")),
    alert: text(".account-dialog [role=alert]"),
    status: text(".account-dialog [role=status]"),
    name: field("Username or email"),
    password: field("Password"),
    temporary: field("Current temporary password"),
    newPassword: field("New password"),
    confirm: field("Confirm new password"),
    terms: centre(document.querySelector(".account-terms-checkbox input")),
    signIn: button("Sign In"),
    changePassword: button("Change password"),
    accept: button("Accept and continue"),
    signOut: button("Sign Out") ?? button("Sign out"),
    account: centre(document.querySelector('button[aria-label="Open Snapveil account"]')),
  });
  let last = "";
  const watch = () => {
    const line = JSON.stringify(view());
    if (line !== last) {
      last = line;
      report(line);
    }
  };
  setInterval(watch, 100);
  watch();
})();
