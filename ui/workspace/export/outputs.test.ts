import { afterEach, describe, expect, it, vi } from "vitest";
import type { RedactionRect } from "../redaction";
import { create_workspace_store, type WorkspaceStore } from "../workspace_state";
import { export_png_locally } from "./local_export";
import {
  act_on_saved_file,
  copy_beautified_png,
  copy_redacted_png,
  export_beautified_png,
  export_redacted_png,
  type OutputServices,
} from "./output_actions";
import { BEAUTIFIED_SUFFIX, REDACTED_SUFFIX, output_name } from "./output_name";
import { install_preview_rules } from "./preview_rules";
import { accepted_probe } from "../../testing/accepted_probe";

const MASK: RedactionRect = { id: "manual-1", source: "manual", x: 1, y: 1, width: 10, height: 10 };
const png = (label: string) => new Blob([label], { type: "image/png" });

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => ((resolve = ok), (reject = fail)));
  return { promise, resolve, reject };
}

async function loaded_store(name = "report.final.png"): Promise<WorkspaceStore> {
  const store = create_workspace_store({
    maxFileSizeMb: () => 20,
    probeImage: accepted_probe(800, 600),
    createObjectUrl: (file) => `blob:${file.name}`,
    revokeObjectUrl: () => undefined,
  });
  await store.add_screenshot(new File(["x"], name, { type: "image/png" }));
  return store;
}

function services(overrides: Partial<OutputServices> = {}): OutputServices {
  return {
    isDesktop: () => true,
    savePng: vi.fn(async () => "/home/me/out.png"),
    downloadPng: vi.fn(),
    flatten: vi.fn(async () => png("flat")),
    copyPng: vi.fn(async () => undefined),
    openSaved: vi.fn(async () => undefined),
    revealSaved: vi.fn(async () => undefined),
    ...overrides,
  };
}

const flush = () => new Promise((done) => setTimeout(done, 0));

describe("output_name", () => {
  it.each([
    ["report.final.png", REDACTED_SUFFIX, "report.final-redacted.png"],
    ["shot", REDACTED_SUFFIX, "shot-redacted.png"],
    ["clipboard-screenshot.png", REDACTED_SUFFIX, "clipboard-screenshot-redacted.png"],
    ["report.png", BEAUTIFIED_SUFFIX, "report-beautified.png"],
    ["ends.with.dot.", REDACTED_SUFFIX, "ends.with.dot.-redacted.png"],
  ])("%s", (source, suffix, expected) => {
    expect(output_name(source, suffix)).toBe(expected);
  });
});

describe("export_png_locally", () => {
  it("downloads in the browser preview without a path", async () => {
    const target = services({ isDesktop: () => false });
    const file = png("p");
    await expect(export_png_locally(file, "a.png", target)).resolves.toEqual({ completed: true });
    expect(target.downloadPng).toHaveBeenCalledWith(file, "a.png");
    expect(target.savePng).not.toHaveBeenCalled();
  });
});

describe("redacted export", () => {
  it("hands the save dialog the whole flattened PNG under the output name and offers the saved file", async () => {
    const store = await loaded_store();
    store.update({ redactions: [MASK] });
    const flat = png("flattened bytes");
    const out = services({ flatten: vi.fn(async () => flat) });
    await export_redacted_png(store, out);
    expect(out.flatten).toHaveBeenCalledWith(store.get().activeScreenshot!.image, [MASK]);
    expect(out.savePng).toHaveBeenCalledWith(flat, "report.final-redacted.png");
    expect(store.get()).toMatchObject({
      exportMessage: "Flattened redacted PNG exported.",
      savedPath: "/home/me/out.png",
      editorError: "",
    });
    await act_on_saved_file(store, out, "redacted", "reveal");
    expect(out.revealSaved).toHaveBeenCalledWith("/home/me/out.png");
  });

  it("a cancelled dialog writes nothing, shows nothing and keeps every decision", async () => {
    const store = await loaded_store();
    store.update({ redactions: [MASK], reviewStates: { a: "dismiss" }, exportMessage: "old", savedPath: "/old.png" });
    const before = store.get();
    await export_redacted_png(store, services({ savePng: vi.fn(async () => null) }));
    expect(store.get()).toMatchObject({ exportMessage: "", savedPath: null, editorError: "" });
    expect(store.get().redactions).toBe(before.redactions);
    expect(store.get().reviewStates).toBe(before.reviewStates);
  });

  it.each([
    [
      "a write failure",
      services({ savePng: vi.fn(async () => Promise.reject("Permission denied")) }),
      "Permission denied",
    ],
    [
      "a failure without text",
      services({ flatten: vi.fn(async () => Promise.reject(new Error(""))) }),
      "Could not create the redacted PNG.",
    ],
  ])("%s shows its message and keeps every decision", async (_name, out, message) => {
    const store = await loaded_store();
    store.update({ redactions: [MASK], reviewStates: { a: "redact" } });
    const before = store.get();
    await export_redacted_png(store, out);
    expect(store.get()).toMatchObject({ editorError: message, exportMessage: "", savedPath: null });
    expect(store.get().redactions).toBe(before.redactions);
    expect(store.get().reviewStates).toBe(before.reviewStates);
  });

  it("does nothing without a mask", async () => {
    const store = await loaded_store();
    const out = services();
    await export_redacted_png(store, out);
    await copy_redacted_png(store, out);
    expect(out.flatten).not.toHaveBeenCalled();
  });
});

describe("saved-file actions never reach another image's file", () => {
  afterEach(() => vi.restoreAllMocks());

  it("loading another image drops the saved path and the status line", async () => {
    const store = await loaded_store();
    const stop = install_preview_rules(store, { flatten: async () => png("f"), render: async () => png("b") });
    store.update({ redactions: [MASK] });
    await export_redacted_png(store, services());
    store.update({ beautifySavedPath: "/b.png", beautifyExportMessage: "Beautified flattened PNG exported." });
    await store.add_screenshot(new File(["y"], "next.png", { type: "image/png" }));
    expect(store.get()).toMatchObject({
      savedPath: null,
      beautifySavedPath: null,
      exportMessage: "",
      beautifyExportMessage: "",
    });
    const out = services();
    await act_on_saved_file(store, out, "redacted", "open");
    await act_on_saved_file(store, out, "beautified", "reveal");
    expect(out.openSaved).not.toHaveBeenCalled();
    expect(out.revealSaved).not.toHaveBeenCalled();
    stop();
  });

  const LATE_ACTIONS = [
    ["redacted save", export_redacted_png, "savePng"],
    ["redacted copy", copy_redacted_png, "copyPng"],
    ["beautified save", export_beautified_png, "savePng"],
    ["beautified copy", copy_beautified_png, "copyPng"],
  ] as const;
  it.each(
    LATE_ACTIONS.flatMap(([name, action, service]) =>
      (["succeeds", "fails"] as const).map((ending) => [name, ending, action, service] as const),
    ),
  )("a %s that %s after another image was loaded leaves no notice under the new image", async (...args) => {
    const [, ending, action, service] = args;
    const store = await loaded_store();
    store.update({ redactions: [MASK], beautifiedPng: png("beautified") });
    const step = deferred<string | undefined>();
    const acting = action(store, services({ [service]: () => step.promise }));
    await flush();
    await store.add_screenshot(new File(["y"], "next.png", { type: "image/png" }));
    if (ending === "succeeds") step.resolve(service === "savePng" ? "/home/me/first-out.png" : undefined);
    else step.reject(new Error("The disk is full."));
    await acting;
    expect(store.get()).toMatchObject({
      savedPath: null,
      exportMessage: "",
      editorError: "",
      copyMessage: "",
      beautifySavedPath: null,
      beautifyExportMessage: "",
      beautifyError: "",
    });
  });

  it("a failed open lands in the panel's error line as text", async () => {
    const store = await loaded_store();
    store.update({ beautifySavedPath: "/b.png" });
    await act_on_saved_file(
      store,
      services({ openSaved: async () => Promise.reject("No application for PNG") }),
      "beautified",
      "open",
    );
    expect(store.get().beautifyError).toBe("No application for PNG");
  });
});

describe("copies", () => {
  it.each([
    [services(), "Flattened redacted PNG copied to the clipboard."],
    [
      services({ copyPng: async () => Promise.reject(new Error("Only a flattened PNG can be copied.")) }),
      "Only a flattened PNG can be copied.",
    ],
    [services({ copyPng: async () => Promise.reject(undefined) }), "Could not copy the redacted PNG."],
  ])("redacted copy %#", async (out, message) => {
    const store = await loaded_store();
    store.update({ redactions: [MASK] });
    await copy_redacted_png(store, out);
    expect(store.get().copyMessage).toBe(message);
    expect(store.get().redactions).toEqual([MASK]);
  });

  it("a beautified export then copy keeps the saved file's actions; both use the reviewed PNG", async () => {
    const store = await loaded_store("report.png");
    const reviewed = png("beautified");
    store.update({ beautifiedPng: reviewed });
    const out = services();
    await export_beautified_png(store, out);
    expect(out.savePng).toHaveBeenCalledWith(reviewed, "report-beautified.png");
    await copy_beautified_png(store, out);
    expect(out.copyPng).toHaveBeenCalledWith(reviewed);
    expect(out.flatten).not.toHaveBeenCalled();
    expect(store.get()).toMatchObject({
      beautifyExportMessage: "Beautified flattened PNG copied to the clipboard.",
      beautifySavedPath: "/home/me/out.png",
    });
  });

  it("a failed beautified copy shows its message", async () => {
    const store = await loaded_store();
    store.update({ beautifiedPng: png("b") });
    await copy_beautified_png(store, services({ copyPng: async () => Promise.reject(new Error("")) }));
    expect(store.get().beautifyError).toBe("Could not copy the beautified PNG.");
  });
});

describe("preview rules", () => {
  function ready_for_beautify(store: WorkspaceStore) {
    store.update({
      ocrStatus: "done",
      ocrResult: { text: "", lines: [], words: [] },
      imageScanMessage: "Local image scan complete: no candidate regions found.",
    });
  }

  it("every mask change withdraws the confirmation, abandons the running build and frees old previews", async () => {
    const store = await loaded_store();
    const builds: ReturnType<typeof deferred<Blob>>[] = [];
    const revoked: string[] = [];
    let made = 0;
    const stop = install_preview_rules(store, {
      flatten: () => {
        builds.push(deferred<Blob>());
        return builds[builds.length - 1].promise;
      },
      render: async () => png("b"),
      createUrl: () => `blob:preview-${++made}`,
      revokeUrl: (url) => revoked.push(url),
    });
    store.update({ redactions: [MASK] });
    expect(store.get()).toMatchObject({ isBuildingPreview: true, redactedPreviewUrl: null });
    builds[0].resolve(png("first"));
    await flush();
    expect(store.get()).toMatchObject({ isBuildingPreview: false, redactedPreviewUrl: "blob:preview-1" });
    store.update({ previewReviewed: true });

    store.update({ redactions: [MASK, { ...MASK, id: "manual-2" }] });
    expect(store.get()).toMatchObject({ previewReviewed: false, redactedPreviewUrl: null, isBuildingPreview: true });
    expect(revoked).toEqual(["blob:preview-1"]);
    store.update({ redactions: [MASK] });
    builds[1].resolve(png("stale"));
    builds[2].reject(new Error("decode failed"));
    await flush();
    expect(made).toBe(1);
    expect(store.get()).toMatchObject({
      editorError: "decode failed",
      isBuildingPreview: false,
      redactedPreviewUrl: null,
    });

    store.update({ previewReviewed: true, focusedDetectionId: "x" });
    expect(store.get().previewReviewed).toBe(true);
    stop();
  });

  it("Beautify builds once ready, and switching it off clears the preview and the confirmation", async () => {
    const store = await loaded_store();
    const render = vi.fn(async () => png("beautified"));
    const stop = install_preview_rules(store, {
      flatten: async () => png("f"),
      render,
      createUrl: () => "blob:b",
      revokeUrl: () => undefined,
    });
    ready_for_beautify(store);
    expect(render).not.toHaveBeenCalled();
    store.update({ noRedactionsConfirmed: true });
    await flush();
    expect(render).toHaveBeenCalledWith(store.get().activeScreenshot!.image, [], store.get().beautifyOptions);
    expect(store.get()).toMatchObject({ beautifiedPreviewUrl: "blob:b", isBuildingBeautified: false });
    store.update({ finalPreviewReviewed: true });

    store.update({ autoBeautifyEnabled: false });
    expect(store.get()).toMatchObject({ beautifiedPreviewUrl: null, beautifiedPng: null, finalPreviewReviewed: false });
    store.update({ autoBeautifyEnabled: true });
    await flush();
    expect(store.get()).toMatchObject({ beautifiedPreviewUrl: "blob:b", finalPreviewReviewed: false });
    stop();
  });
});
