// Added to the workspace probe by the scan benchmark: every image-scan status as the page
// writes it, with the page's own clock, as lines "stage <milliseconds> <text>". Observed on
// each change, so statuses that last less than the probe's sampling interval are seen too.
// A press of the scan button is reported as "stage <milliseconds> press", so a scan is timed
// from the press itself and not from the driver's scrolling and pointer moves before it.
(() => {
  const report = (line) =>
    window.webkit.messageHandlers.snapveilProbe.postMessage(String(line));
  let last = "";
  const note = () => {
    const lines = [
      ...document.querySelectorAll(".preview-state .integration-message"),
    ].filter((e) => !e.closest(".redaction-tools"));
    const text = lines.at(-1)?.textContent.trim() ?? "";
    if (text === last) return;
    last = text;
    report(`stage ${Math.round(performance.now())} ${text}`);
  };
  document.addEventListener(
    "click",
    (event) => {
      if (event.target instanceof Element && event.target.closest(".next-step .primary-button"))
        report(`stage ${Math.round(performance.now())} press`);
    },
    true,
  );
  new MutationObserver(note).observe(document.documentElement, {
    subtree: true,
    childList: true,
    characterData: true,
  });
})();
