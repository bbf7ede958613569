// Test probe for the workspace tests: reports what the user would see, as lines
// "<key> <value>" each time a value changes. It only reads the page; every action is
// done by the test with the real pointer and keyboard.
//   pointer  client position of the last pointer move (to map screen to page coordinates)
//   wheels   how many wheel events the page has received
//   pastes   how many paste events the page has received (reported as each arrives)
//   viewport innerWidth innerHeight devicePixelRatio
//   box:<name>  left top width height of an element in client pixels, or "none"
//   summary  the image-scan status line; ocr-text (JSON), ocr-error, page-error, editor-error, export
//   ocr-progress  the OCR progress block's status text and percent, or empty when it is not shown
//   cards    JSON list of the finding cards: [risk, category labels, decision class]
//   masks    JSON list of the pixel rectangles of the mask layer (what flattening blackens)
//   mask-rows  JSON list of the editor's mask labels
//   drawing  draw mode is on (the image takes the pointer drag)
//   checked  the preview review checkbox, download-enabled the Download PNG button state
//   alive    seconds since the page loaded, every five seconds (a frozen page stops it)
//   still    "true" once every reported box has kept its place for three samples (no scroll
//            or layout change in progress), "false" while they move
(() => {
  const last = new Map();
  const put = (key, value) => {
    if (last.get(key) === value) return;
    last.set(key, value);
    report(`${key} ${value}`);
  };
  const text = (selector) => document.querySelector(selector)?.textContent.trim() ?? "";
  const box = (selector) => {
    const element = document.querySelector(selector);
    if (!element) return "none";
    const rect = element.getBoundingClientRect();
    return [rect.left, rect.top, rect.width, rect.height].map((v) => Math.round(v)).join(" ");
  };
  const boxes = {
    choose: ".upload-zone .choose-button",
    find: ".next-step .primary-button",
    image: ".annotated-image",
    draw: ".redaction-draw-button",
    check: ".preview-review-check input",
    download: ".download-redacted",
    cancel: ".ocr-progress button",
    remove: '.preview-toolbar button[aria-label="Remove screenshot"]',
    settings: ".integrations-settings",
  };
  let layout = "";
  let unchanged = 0;
  document.addEventListener(
    "pointermove",
    (event) => put("pointer", `${Math.round(event.clientX)} ${Math.round(event.clientY)}`),
    true,
  );
  let wheels = 0;
  addEventListener("wheel", () => put("wheels", String(++wheels)), { capture: true, passive: true });
  let pastes = 0;
  addEventListener("paste", () => put("pastes", String(++pastes)), { capture: true });
  const sample = () => {
    put("viewport", `${innerWidth} ${innerHeight} ${devicePixelRatio}`);
    const placed = Object.entries(boxes).map(([name, selector]) => [name, box(selector)]);
    for (const [name, value] of placed) put(`box:${name}`, value);
    const signature = JSON.stringify(placed);
    unchanged = signature === layout ? unchanged + 1 : 0;
    layout = signature;
    put("still", String(unchanged >= 3));
    const statusLines = [...document.querySelectorAll(".preview-state .integration-message")].filter(
      (e) => !e.closest(".redaction-tools"),
    );
    put("summary", statusLines.at(-1)?.textContent.trim() ?? "");
    put("ocr-error", text(".ocr-error"));
    put("ocr-progress", text(".ocr-progress .progress-copy"));
    put("ocr-text", JSON.stringify(text(".recognized-text")));
    put("page-error", text(".error-message"));
    put("editor-error", text(".redaction-error"));
    put("export", text(".redaction-tools .integration-message > span:first-child"));
    const cards = [...document.querySelectorAll(".detection-card")].map((card) => [
      card.querySelector(".risk-badge")?.textContent.trim() ?? "",
      card.querySelector(".detection-tags .category-label:not(.detection-source)")?.textContent.trim() ?? "",
      [...card.classList].find((name) => name.startsWith("review-")) ?? "",
    ]);
    put("cards", JSON.stringify(cards));
    const masks = [...document.querySelectorAll(".redaction-layer rect.redaction-pixel-preview:not(.draft)")].map(
      (rect) => ["x", "y", "width", "height"].map((name) => Number(rect.getAttribute(name))),
    );
    put("masks", JSON.stringify(masks));
    put(
      "mask-rows",
      JSON.stringify(
        [...document.querySelectorAll(".redaction-list .redaction-label")].map((e) => e.textContent.trim()),
      ),
    );
    put("drawing", String(Boolean(document.querySelector(".annotated-image.is-drawing"))));
    const check = document.querySelector(boxes.check);
    put("checked", check ? String(check.checked) : "none");
    const download = document.querySelector(boxes.download);
    put("download-enabled", download ? String(!download.disabled) : "none");
  };
  setInterval(sample, 100);
  // The progress text can change between two samples: each change is reported as it renders.
  new MutationObserver(() => put("ocr-progress", text(".ocr-progress .progress-copy"))).observe(
    document.documentElement,
    { childList: true, subtree: true, characterData: true },
  );
  setInterval(() => report(`alive ${Math.round(performance.now() / 1000)}`), 5000);
  sample();
})();
