// The page's outputs against a fake desktop shell: what reaches the native side.
import { afterEach, describe, expect, it, vi } from "vitest";
import { page_output_services } from "./output_services";
import { export_png_locally } from "./local_export";

interface Call {
  command: string;
  args: Record<string, unknown>;
  body?: Uint8Array;
}

function fake_shell(answers: Record<string, unknown>): Call[] {
  const calls: Call[] = [];
  window.__SNAPVEIL_DESKTOP__ = {
    invoke: async (command, args, options) => {
      calls.push({ command, args, body: options?.body });
      return answers[command] ?? null;
    },
    listen: async () => () => undefined,
  };
  return calls;
}

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
  vi.restoreAllMocks();
});

const PNG_BYTES = new Uint8Array(70_000).map((_, i) => (i * 31) % 256);

describe("page outputs in the desktop program", () => {
  it("writes every byte of the PNG to the chosen path", async () => {
    const calls = fake_shell({ "dialog:save": "/home/me/shot-redacted.png" });
    const result = await export_png_locally(
      new Blob([PNG_BYTES], { type: "image/png" }),
      "shot-redacted.png",
      page_output_services(),
    );
    expect(result).toEqual({ completed: true, path: "/home/me/shot-redacted.png" });
    expect(calls.map((call) => call.command)).toEqual(["dialog:save", "fs:write_file"]);
    expect(calls[0].args).toMatchObject({ title: "Save redacted screenshot", defaultPath: "shot-redacted.png" });
    expect(calls[1].args).toEqual({ path: "/home/me/shot-redacted.png" });
    expect(Array.from(calls[1].body!)).toEqual(Array.from(PNG_BYTES));
  });

  it("a cancelled dialog writes nothing", async () => {
    const calls = fake_shell({ "dialog:save": null });
    const result = await export_png_locally(
      new Blob([PNG_BYTES], { type: "image/png" }),
      "a.png",
      page_output_services(),
    );
    expect(result).toEqual({ completed: false });
    expect(calls.map((call) => call.command)).toEqual(["dialog:save"]);
  });
});

describe("page outputs in the browser preview", () => {
  it("downloads instead of opening a dialog", async () => {
    const services = page_output_services();
    const download = vi.spyOn(services, "downloadPng").mockImplementation(() => undefined);
    const png = new Blob([PNG_BYTES], { type: "image/png" });
    expect(await export_png_locally(png, "a.png", services)).toEqual({ completed: true });
    expect(download).toHaveBeenCalledWith(png, "a.png");
  });

  it("refuses a copy that is not a PNG and explains a browser without image clipboard", async () => {
    const { copyPng } = page_output_services();
    await expect(copyPng(new Blob(["j"], { type: "image/jpeg" }))).rejects.toThrow(
      "Only a flattened PNG can be copied.",
    );
    await expect(copyPng(new Blob(["p"], { type: "image/png" }))).rejects.toThrow(
      "Image clipboard writing is not supported in this browser. Use the desktop app or download the PNG.",
    );
  });
});
