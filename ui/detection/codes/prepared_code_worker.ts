// The code scan's worker, started and warmed ahead of the scan (when an image is opened,
// and again once a scan is done with the previous one). Each scan takes a worker that no
// earlier scan touched and terminates it when it ends; the prepared one is ended after a
// few idle minutes and when the page goes away.
import { PreparedSupply, set_timer } from "../scan/prepared_supply";
import { CODE_SCAN_FAILED, type CodeWarmUpRequest } from "./visual_code_protocol";

const IDLE_LIMIT_MS = 180_000;

/**
 * A started worker once it has warmed its decoder. Fails with the error of a worker that
 * cannot be created, or with the scan's failure text when the worker fails while warming.
 */
export function warmed_worker(startWorker: () => Worker): Promise<Worker> {
  return new Promise((resolve, reject) => {
    const worker = startWorker();
    worker.onmessage = () => {
      worker.onmessage = null;
      worker.onerror = null;
      resolve(worker);
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      worker.terminate();
      reject(new Error(CODE_SCAN_FAILED));
    };
    worker.postMessage({ warmUp: true } satisfies CodeWarmUpRequest);
  });
}

export function code_worker_supply(
  startWorker: () => Worker,
  setTimer: (callback: () => void, ms: number) => () => void = set_timer,
): PreparedSupply<Worker> {
  return new PreparedSupply<Worker>({
    start: () => ({ ready: warmed_worker(startWorker) }),
    end: (worker) => worker.terminate(),
    refillWhenTakenIsReady: false,
    idleLimitMs: IDLE_LIMIT_MS,
    setTimer,
  });
}

let pageSupply: PreparedSupply<Worker> | undefined;

/** This page's supply of code workers; undefined where the environment has no workers. */
export function page_code_worker_supply(): PreparedSupply<Worker> | undefined {
  if (!pageSupply && typeof Worker === "function") {
    const supply = code_worker_supply(
      () => new Worker(new URL("./visualCode.worker.ts", import.meta.url), { type: "module" }),
    );
    globalThis.addEventListener?.("pagehide", () => supply.dispose());
    pageSupply = supply;
  }
  return pageSupply;
}
