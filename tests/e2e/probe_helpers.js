// Helpers of the probe scripts, written before each script by e2e_probe_script (lib.sh);
// the script and these helpers share one block, so nothing here reaches the page's globals.
//   report(line)          appends the line to the window's probe log
//   shell                 the page's desktop bridge
//   outcome(promise)      "ok <JSON>" ("ok <n> bytes" for bytes), "rejected <message>" when the
//                         bridge refuses, "error <error>" when something else went wrong
//   wait_for(test)        resolves once test() holds, looking every 50 ms
//   run_steps(steps)      runs the async steps, reporting "failed <error>" when one throws
//   centre(element)       the element's centre in CSS pixels of the window, or null
//   alert_text(selector)  the text of the first element that matches, without the buttons it
//                         holds, in single blanks; null when none matches
//   report_changes(view, prefix)  reports prefix + JSON of view() whenever it changes, looking
//                         every 100 ms (a checkbox's state is a property no DOM mutation reports)
const report = (line) => window.webkit.messageHandlers.snapveilProbe.postMessage(String(line));
const shell = window.__SNAPVEIL_DESKTOP__;
const outcome = async (promise) => {
  try {
    const value = await promise;
    return "ok " + (value instanceof Uint8Array ? value.length + " bytes" : JSON.stringify(value));
  } catch (error) {
    return (typeof error === "string" ? "rejected " : "error ") + String(error);
  }
};
const wait_for = (test) =>
  new Promise((resolve) => {
    const check = () => (test() ? resolve() : setTimeout(check, 50));
    check();
  });
const run_steps = (steps) => steps().catch((error) => report("failed " + String(error)));
const centre = (element) => {
  if (!element) return null;
  const box = element.getBoundingClientRect();
  return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
};
const alert_text = (selector) => {
  const element = document.querySelector(selector);
  if (!element) return null;
  const copy = element.cloneNode(true);
  copy.querySelectorAll("button").forEach((button) => button.remove());
  return copy.textContent.replace(/\s+/g, " ").trim();
};
const report_changes = (view, prefix = "") => {
  let last = "";
  const watch = () => {
    const line = JSON.stringify(view());
    if (line === last) return;
    last = line;
    report(prefix + line);
  };
  setInterval(watch, 100);
  watch();
};
