import { describe, expect, it } from "vitest";
import { decoded_image, type DecodedImage } from "../decoded_image";
import type { Finding } from "../findings";
import { FakeWorker, fake_bitmap, fake_pixels } from "../testing/fake_worker";
import { scan_visual_codes, type CodeScanEnvironment } from "./scan_visual_codes";
import type { CodeScanRequest } from "./visual_code_protocol";

const FINDING = { id: "visual-code-1-2-11" } as Finding;

function environment(worker: FakeWorker | undefined, width = 4000, height = 3000) {
  const bitmap = fake_bitmap(width, height);
  const image = decoded_image(new Blob(["png"]), bitmap);
  const sizes: { width: number; height: number }[] = [];
  const env: CodeScanEnvironment = {
    readPixels: (_, size) => {
      sizes.push(size);
      return fake_pixels(size.width, size.height);
    },
    startWorker: worker ? () => worker.asWorker() : undefined,
  };
  return { env, image, sizes };
}

const image: DecodedImage = decoded_image(new Blob(["png"]), fake_bitmap(4000, 3000));

describe("code scan on the page", () => {
  it("scales to 1600 pixels, transfers a copy of the pixels and completes with the worker's findings", async () => {
    const worker = new FakeWorker();
    const { env, image, sizes } = environment(worker);
    const scan = scan_visual_codes(image, undefined, env);
    await Promise.resolve();
    await Promise.resolve();
    const request = worker.posted[0] as CodeScanRequest;
    expect(sizes).toEqual([{ width: 1600, height: 1200 }]);
    expect(request).toMatchObject({ width: 1600, height: 1200, originalWidth: 4000, originalHeight: 3000 });
    expect(worker.transferred[0]).toEqual([request.pixels]);
    worker.reply({ detections: [FINDING] });
    await expect(scan).resolves.toEqual([FINDING]);
    expect(worker.terminated).toBe(true);
    expect((image.bitmap as ImageBitmap & { closed: boolean }).closed).toBe(false);
  });

  it.each([
    ["a reply without detections", (w: FakeWorker) => w.reply({}), { resolves: [] as Finding[] }],
    [
      "an error reply",
      (w: FakeWorker) => w.reply({ error: "Local QR/barcode scanning failed. OCR findings are still available." }),
      { rejects: "Local QR/barcode scanning failed. OCR findings are still available." },
    ],
    [
      "the worker's error event",
      (w: FakeWorker) => w.fail(),
      { rejects: "Local QR/barcode scanning failed. OCR findings are still available." },
    ],
  ])("settles on %s and terminates the worker", async (_, act, outcome) => {
    const worker = new FakeWorker();
    const scan = scan_visual_codes(image, undefined, environment(worker).env);
    await new Promise((r) => setTimeout(r, 0));
    act(worker);
    if ("resolves" in outcome) await expect(scan).resolves.toEqual(outcome.resolves);
    else await expect(scan).rejects.toThrow(outcome.rejects);
    expect(worker.terminated).toBe(true);
  });

  it("fails with the cancel text when aborted while the worker runs, ignoring a late reply", async () => {
    const worker = new FakeWorker();
    const controller = new AbortController();
    const scan = scan_visual_codes(image, controller.signal, environment(worker).env);
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    worker.reply({ detections: [FINDING] });
    await expect(scan).rejects.toThrow("Local code scan cancelled.");
    expect(worker.terminated).toBe(true);
  });

  it.each([
    ["an aborted signal", { aborted: true }, undefined, "Local code scan cancelled."],
    [
      "no 2-D context",
      {},
      { readPixels: () => undefined },
      "Snapveil could not prepare the image for local code scanning.",
    ],
  ])("fails before any worker with %s", async (_, signalState, override, message) => {
    const worker = new FakeWorker();
    const controller = new AbortController();
    if ("aborted" in signalState) controller.abort();
    const { env } = environment(worker);
    await expect(scan_visual_codes(image, controller.signal, { ...env, ...override })).rejects.toThrow(message);
    expect(worker.posted).toEqual([]);
  });

  it("ends a worker that arrives after an abort without handing it a request", async () => {
    const worker = new FakeWorker();
    let handOver!: (worker: Worker) => void;
    const controller = new AbortController();
    const ended: string[] = [];
    const env: CodeScanEnvironment = {
      ...environment(worker).env,
      startWorker: () => new Promise<Worker>((resolve) => (handOver = resolve)),
      scanEnded: () => ended.push("ended"),
    };
    const scan = scan_visual_codes(image, controller.signal, env);
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    await expect(scan).rejects.toThrow("Local code scan cancelled.");
    handOver(worker.asWorker());
    await new Promise((r) => setTimeout(r, 0));
    expect(worker.posted).toEqual([]);
    expect(worker.terminated).toBe(true);
    expect(ended).toEqual(["ended"]);
  });

  it.each([
    ["a worker that failed while prepared", "Local QR/barcode scanning failed. OCR findings are still available."],
    ["a worker that could not be created", "Worker scripts are blocked."],
  ])("fails with the start's own message for %s", async (_, message) => {
    const env: CodeScanEnvironment = {
      ...environment(new FakeWorker()).env,
      startWorker: () => Promise.reject(new Error(message)),
    };
    await expect(scan_visual_codes(image, undefined, env)).rejects.toThrow(message);
  });

  it("decodes on the page thread when there are no workers", async () => {
    const { env, image } = environment(undefined, 1200, 800);
    await expect(scan_visual_codes(image, undefined, env)).resolves.toEqual([]);
  });
});
