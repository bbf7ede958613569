import { describe, expect, it, vi } from "vitest";
import { choose_screenshot } from "./choose_screenshot";
import { create_workspace_store } from "./workspace_state";
import { accepted_probe } from "../testing/accepted_probe";

function store() {
  return create_workspace_store({
    maxFileSizeMb: () => 20,
    probeImage: accepted_probe(2, 2),
    createObjectUrl: () => "blob:1",
    revokeObjectUrl: vi.fn(),
  });
}

describe("choose_screenshot", () => {
  it("adds the chosen file and does nothing when the dialog is cancelled", async () => {
    const workspace = store();
    await choose_screenshot(workspace, async () => null);
    expect(workspace.get().activeScreenshot).toBeNull();
    expect(workspace.get().pageError).toBe("");
    const file = new File([new Uint8Array(3)], "shot.webp", { type: "image/webp" });
    await choose_screenshot(workspace, async () => file);
    expect(workspace.get().activeScreenshot?.file).toBe(file);
  });

  it.each([
    [
      "an error with a message",
      new Error("Choose a PNG, JPEG, or WebP screenshot."),
      "Could not open the screenshot: Choose a PNG, JPEG, or WebP screenshot.",
    ],
    ["a bare text from the shell", "forbidden path", "Could not open the screenshot."],
    ["an error without a message", new Error(""), "Could not open the screenshot."],
  ])("reports %s", async (_name, failure, message) => {
    const workspace = store();
    await choose_screenshot(workspace, async () => {
      throw failure;
    });
    expect(workspace.get().pageError).toBe(message);
  });

  it("a file or failure that comes after the account changed goes nowhere", async () => {
    const workspace = store();
    const file = new File([new Uint8Array(3)], "shot.png", { type: "image/png" });
    for (const outcome of [() => file, () => Promise.reject(new Error("No such file."))]) {
      let finish!: () => void;
      const chosen = choose_screenshot(workspace, () => new Promise<void>((done) => (finish = done)).then(outcome));
      workspace.clear();
      finish();
      await chosen;
      expect(workspace.get().activeScreenshot).toBeNull();
      expect(workspace.get().pageError).toBe("");
    }
  });
});
