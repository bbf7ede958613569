// Where the face detector runs on this page: in a module worker, or on the page thread
// when the engine's workers have no WebGL context. Learnt once per page, from a small
// probe worker or from the first face scan's worker, so later scans and the detector
// prepared ahead of them go to the right place at once.

let workersLackGraphics: boolean | undefined;
let probing: Promise<boolean> | undefined;

/** True once it is known that the detector must run on the page thread. */
export function face_scan_runs_on_page(): boolean {
  return workersLackGraphics === true;
}

export function note_worker_graphics(available: boolean): void {
  workersLackGraphics = !available;
}

/** Whether the detector runs on the page thread, asking a probe worker the first time. */
export function probe_face_route(): Promise<boolean> {
  if (workersLackGraphics !== undefined) return Promise.resolve(workersLackGraphics);
  if (typeof Worker !== "function") return Promise.resolve(false);
  probing ??= new Promise<boolean>((resolve) => {
    const worker = new Worker(new URL("./graphicsProbe.worker.ts", import.meta.url), { type: "module" });
    const finish = (available: boolean | undefined) => {
      worker.terminate();
      if (available !== undefined) note_worker_graphics(available);
      resolve(face_scan_runs_on_page());
    };
    worker.onmessage = (event: MessageEvent<boolean>) => finish(event.data);
    worker.onerror = () => finish(undefined);
  });
  return probing;
}
