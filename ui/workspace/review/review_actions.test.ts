// The review operations and the auto-redaction rule running on a real workspace store.
import { describe, expect, it } from "vitest";
import type { Finding } from "../../detection/findings";
import { create_workspace_store, type WorkspaceStore } from "../workspace_state";
import { FOCUS_DURATION_MS, install_auto_redaction_rule, review_actions } from "./review_actions";
import { accepted_probe } from "../../testing/accepted_probe";

// A decoded code carrying Wi-Fi credentials: high risk, eligible for auto-redaction.
const CODE: Finding = {
  id: "visual-code-100-100-11",
  text: "QR code",
  categories: ["visual_code"],
  risk: "high",
  reason: "QR code with Wi-Fi credentials",
  box: { x: 100, y: 100, width: 120, height: 120 },
  confidence: 100,
  source: ["barcode"],
};

async function scanned_store(): Promise<WorkspaceStore> {
  const store = create_workspace_store({
    maxFileSizeMb: () => 20,
    probeImage: accepted_probe(800, 600),
    createObjectUrl: () => "blob:i",
    revokeObjectUrl: () => undefined,
  });
  await store.add_screenshot(new File(["x"], "a.png", { type: "image/png" }));
  return store;
}

function finish_scan(store: WorkspaceStore) {
  store.update({
    ocrStatus: "done",
    ocrResult: { text: "", lines: [], words: [] },
    findings: [CODE],
    imageScanMessage: "Local image scan complete: 1 code region found.",
  });
}

function timers() {
  const pending: { at: number; run: () => void }[] = [];
  let now = 0;
  return {
    schedule: (run: () => void, delay: number) => void pending.push({ at: now + delay, run }),
    advance(ms: number) {
      now += ms;
      for (const timer of pending.filter((t) => t.at <= now)) {
        pending.splice(pending.indexOf(timer), 1);
        timer.run();
      }
    },
  };
}

describe("auto-redaction on the workspace store", () => {
  it("masks once the scan is finished, and an undone finding stays unmasked", async () => {
    const store = await scanned_store();
    const stop = install_auto_redaction_rule(store);
    const actions = review_actions(store, { scrollToImage: () => undefined });
    store.update({ ocrStatus: "done", findings: [CODE], ocrResult: { text: "", lines: [], words: [] } });
    expect(store.get().redactions).toEqual([]);
    finish_scan(store);
    expect(store.get().redactions).toMatchObject([{ detectionId: CODE.id, automatic: true, x: 99, y: 88, width: 123, height: 144 }]);
    expect(store.get().reviewStates).toEqual({ [CODE.id]: "redact" });

    actions.review_finding(CODE.id, null);
    expect(store.get().redactions).toEqual([]);
    expect(store.get().reviewStates).toEqual({});
    expect(store.get().autoRedactExclusions.has(CODE.id)).toBe(true);
    stop();
  });

  it("a new OCR result gives the decision back and keeps the existing mask", async () => {
    const store = await scanned_store();
    const stop = install_auto_redaction_rule(store);
    finish_scan(store);
    const masks = store.get().redactions;
    store.update({ reviewStates: {} });
    expect(store.get().reviewStates).toEqual({ [CODE.id]: "redact" });
    expect(store.get().redactions).toBe(masks);
    stop();
  });

  it("switching off withdraws the automatic mask and its decision", async () => {
    const store = await scanned_store();
    const stop = install_auto_redaction_rule(store);
    const actions = review_actions(store, { scrollToImage: () => undefined });
    finish_scan(store);
    actions.set_auto_redact(false);
    expect(store.get()).toMatchObject({ redactions: [], reviewStates: {}, autoRedactEnabled: false });
    actions.set_auto_redact(true);
    expect(store.get().redactions).toHaveLength(1);
    stop();
  });
});

describe("locate_finding", () => {
  it("highlights for 1800 ms; a later locate keeps its own full time", async () => {
    const store = await scanned_store();
    const clock = timers();
    let scrolled = 0;
    const actions = review_actions(store, { scrollToImage: () => scrolled++, schedule: clock.schedule });
    actions.locate_finding("a");
    clock.advance(1000);
    actions.locate_finding("b");
    clock.advance(FOCUS_DURATION_MS - 1000);
    expect(store.get().focusedDetectionId).toBe("b");
    clock.advance(999);
    expect(store.get().focusedDetectionId).toBe("b");
    clock.advance(1);
    expect(store.get().focusedDetectionId).toBeNull();
    expect(scrolled).toBe(2);
  });
});
