#!/usr/bin/env bash
# Page bridge in the real program under Xvfb: round trip of a small command and transfer
# of a 5 MB raw reply (the RGBA pixels of a 1280x1024 image), medians of several runs.
# Prints figures only. Driven through the test probe (src/platform/gtk/test_probe.h).
source "$(dirname "$0")/../tests/e2e/lib.sh"

probe="$E2E_TMP/probe"
mkdir -p "$probe"
export SNAPVEIL_TEST_PROBE="$probe"
cat >"$probe/main.js" <<'JS'
(async () => {
  const report = (line) => window.webkit.messageHandlers.snapveilProbe.postMessage(String(line));
  const shell = window.__SNAPVEIL_DESKTOP__;
  const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
  try {
    const small = [];
    for (let run = 0; run < 9; run++) {
      const started = performance.now();
      for (let i = 0; i < 50; i++) await shell.invoke("update_overlay_drag", { fallbackX: i, fallbackY: i });
      small.push((performance.now() - started) / 50);
    }
    const canvas = document.createElement("canvas");
    canvas.width = 1280;
    canvas.height = 1024;
    canvas.getContext("2d").fillRect(0, 0, 640, 512);
    const png = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    const image = await shell.invoke("image:from_bytes", {}, { body: new Uint8Array(await png.arrayBuffer()) });
    const raw = [];
    let size = 0;
    for (let run = 0; run < 7; run++) {
      const started = performance.now();
      size = (await shell.invoke("image:rgba", { rid: image })).length;
      raw.push(performance.now() - started);
    }
    report(`small command round trip: median ${median(small).toFixed(3)} ms per call (9 runs of 50 calls)`);
    report(`raw reply of ${size} bytes: median ${median(raw).toFixed(1)} ms (7 runs)`);
    report("done");
  } catch (error) {
    report("failed " + String(error));
  }
})();
JS

e2e_start_snapveil
e2e_wait_for_window Snapveil >/dev/null
finished() { grep -q -E '^(done|failed)' "$probe/main.log" 2>/dev/null; }
e2e_poll 300 finished || e2e_fail "the benchmark page did not finish"
grep -v '^done$' "$probe/main.log"
