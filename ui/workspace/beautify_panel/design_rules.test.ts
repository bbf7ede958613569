import { describe, expect, it } from "vitest";
import { create_workspace_store, type WorkspaceStore } from "../workspace_state";
import { install_design_suggestion, regenerate_design } from "./design_rules";
import { accepted_probe } from "../../testing/accepted_probe";

async function store_with_image(): Promise<WorkspaceStore> {
  const store = create_workspace_store({
    maxFileSizeMb: () => 20,
    probeImage: accepted_probe(100, 100),
    createObjectUrl: () => "blob:i",
    revokeObjectUrl: () => undefined,
  });
  await store.add_screenshot(new File(["x"], "a.png", { type: "image/png" }));
  return store;
}

function finish_scan(store: WorkspaceStore, text: string) {
  store.update({
    ocrStatus: "done",
    ocrResult: { text, lines: [], words: [] },
    imageScanMessage: "Local image scan complete: no candidate regions found.",
  });
}

const flush = () => new Promise((done) => setTimeout(done, 0));

describe("design suggestion", () => {
  it("is made once per image when the review is ready, then Regenerate walks the list", async () => {
    const store = await store_with_image();
    let measures = 0;
    const stop = install_design_suggestion(store, async () => (measures++, 40));
    expect(measures).toBe(0);
    finish_scan(store, "$ npm test");
    await flush();
    expect(store.get()).toMatchObject({ imageBrightness: 40, designVariant: 0, designSuggestedFor: store.get().activeScreenshot!.file });
    expect(store.get().beautifyOptions.preset).toBe("terminal-showcase");

    store.update({ beautifyError: "old" });
    regenerate_design(store);
    expect(store.get()).toMatchObject({ designVariant: 1, beautifyError: "" });
    expect(store.get().beautifyOptions.preset).toBe("clean-dark");

    finish_scan(store, "$ npm test");
    await flush();
    expect(measures).toBe(1);
    stop();
  });

  it("a failed measure counts as 160; a result for a replaced image is dropped", async () => {
    const store = await store_with_image();
    let fail!: (error: unknown) => void;
    const stop = install_design_suggestion(store, () => new Promise((_ok, no) => (fail = no)));
    finish_scan(store, "notes");
    await store.add_screenshot(new File(["y"], "b.png", { type: "image/png" }));
    fail(new Error("decode"));
    await flush();
    expect(store.get().designSuggestedFor).toBeNull();

    finish_scan(store, "notes");
    fail(new Error("decode"));
    await flush();
    expect(store.get()).toMatchObject({ imageBrightness: 160, designSuggestedFor: store.get().activeScreenshot!.file });
    expect(store.get().beautifyOptions.preset).toBe("clean-light");
    stop();
  });
});
