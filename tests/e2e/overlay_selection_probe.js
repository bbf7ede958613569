// Probe script for the first capture overlay: reports each selection the native side
// broadcasts, after saying that it listens, and "drawn" once the page has drawn each
// capture's frozen picture and renders frames again. A press on the overlay reaches the page
// only as its frames go on, which a loaded machine held back for 10 to 30 s after the overlay
// showed (the page's timers running all the while).
(async () => {
  const report = (line) => window.webkit.messageHandlers.snapveilProbe.postMessage(String(line));
  const next_frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  let capture = 0;
  const watch_drawing = async (mine) => {
    while (mine === capture && !document.querySelector(".capture-overlay-bg")) await next_frame();
    await next_frame();
    await next_frame();
    if (mine === capture) report("drawn");
  };
  await window.__SNAPVEIL_DESKTOP__.listen("snapveil:overlay-capture", () => void watch_drawing(++capture));
  await window.__SNAPVEIL_DESKTOP__.listen("snapveil:overlay-selection", (event) =>
    report("selection " + JSON.stringify(event.payload)),
  );
  report("listening");
})();
