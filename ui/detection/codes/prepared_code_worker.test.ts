import { describe, expect, it } from "vitest";
import { FakeWorker } from "../testing/fake_worker";
import { code_worker_supply, warmed_worker } from "./prepared_code_worker";

describe("prepared code worker", () => {
  it("is handed over once it has warmed its decoder, with its handlers free for the scan", async () => {
    const worker = new FakeWorker();
    const ready = warmed_worker(() => worker.asWorker());
    expect(worker.posted).toEqual([{ warmUp: true }]);
    worker.reply({ warmedUp: true });
    await expect(ready).resolves.toBe(worker);
    expect(worker.onmessage).toBeNull();
    expect(worker.onerror).toBeNull();
    expect(worker.terminated).toBe(false);
  });

  it.each([
    [
      "fails while warming",
      (worker: FakeWorker) => () => {
        const started = worker.asWorker();
        queueMicrotask(() => worker.fail());
        return started;
      },
      "Local QR/barcode scanning failed. OCR findings are still available.",
    ],
    [
      "cannot be created",
      () => () => {
        throw new Error("Worker scripts are blocked.");
      },
      "Worker scripts are blocked.",
    ],
  ])("that %s is not handed over; the failure reaches the taker", async (_, starter, message) => {
    const worker = new FakeWorker();
    const supply = code_worker_supply(starter(worker), () => () => undefined);
    supply.prepare();
    await expect(supply.take().ready).rejects.toThrow(message);
    expect(supply.holdsResource()).toBe(false);
  });

  it("is ended when nobody takes it within the idle limit", async () => {
    const worker = new FakeWorker();
    let idle: (() => void) | undefined;
    const supply = code_worker_supply(
      () => worker.asWorker(),
      (callback) => {
        idle = callback;
        return () => (idle = undefined);
      },
    );
    supply.prepare();
    worker.reply({ warmedUp: true });
    idle?.();
    await Promise.resolve();
    await Promise.resolve();
    expect(worker.terminated).toBe(true);
  });
});
