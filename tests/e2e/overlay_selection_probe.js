// Probe script for the first capture overlay: reports each selection the native side
// broadcasts, after saying that it listens.
(async () => {
  const report = (line) => window.webkit.messageHandlers.snapveilProbe.postMessage(String(line));
  await window.__SNAPVEIL_DESKTOP__.listen("snapveil:overlay-selection", (event) =>
    report("selection " + JSON.stringify(event.payload)),
  );
  report("listening");
})();
