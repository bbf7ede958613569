// Keeps one OCR engine created, initialised and warmed ahead of the next scan, so a scan
// starts on a ready engine whose recognition code the browser has already optimised.
// Every engine serves one scan only: taking it empties the slot, and the next engine is
// prepared once the taken one is ready. A prepared engine nobody takes is ended after a
// few idle minutes, and whenever the owner disposes of the supply.
import type { OcrEngine, OcrEngineFactory } from "./ocr_engine";
import type { EngineProgressRecord } from "./ocr_result";

export interface OcrEngineSupplyDeps {
  createEngine: OcrEngineFactory;
  /** A small text image recognised once on every new engine; none skips the warm-up. */
  warmImage: () => Promise<Blob | undefined>;
  idleLimitMs: number;
  /** Starts a one-shot timer; gives its cancel function. */
  setTimer: (callback: () => void, ms: number) => () => void;
}

interface Prepared {
  engine: Promise<OcrEngine>;
  /** Where the engine's progress goes once a scan has taken it; nothing during the warm-up. */
  route: { logger?: (record: EngineProgressRecord) => void; warming: boolean };
}

export class OcrEngineSupply {
  private prepared: Prepared | undefined;
  private cancelIdle: (() => void) | undefined;

  constructor(private readonly deps: OcrEngineSupplyDeps) {}

  /** Starts preparing an engine unless one is ready or on its way; restarts the idle limit. */
  prepare(): void {
    if (!this.prepared) this.prepared = this.start();
    this.cancelIdle?.();
    this.cancelIdle = this.deps.setTimer(() => this.dispose(), this.deps.idleLimitMs);
  }

  /**
   * Hands the prepared engine (or one created now) to a scan, with the scan's progress
   * logger. No other scan ever gets it. Rejects with the engine's failure when its start
   * or warm-up failed.
   */
  take(logger: (record: EngineProgressRecord) => void): Promise<OcrEngine> {
    const taken = this.prepared ?? this.start();
    this.prepared = undefined;
    this.cancelIdle?.();
    this.cancelIdle = undefined;
    taken.route.logger = logger;
    const next = () => this.prepare();
    taken.engine.then(next, next);
    return taken.engine;
  }

  /** Ends the prepared engine, if any, and stops the idle limit. */
  dispose(): void {
    this.cancelIdle?.();
    this.cancelIdle = undefined;
    const prepared = this.prepared;
    this.prepared = undefined;
    prepared?.engine.then(
      (engine) => engine.terminate(),
      () => undefined,
    );
  }

  /** True while an engine is ready or being prepared. */
  holdsEngine(): boolean {
    return this.prepared !== undefined;
  }

  private start(): Prepared {
    const route: Prepared["route"] = { warming: false };
    const engine = this.deps
      .createEngine((record) => {
        if (!route.warming) route.logger?.(record);
      })
      .then(async (created) => {
        route.warming = true;
        try {
          const image = await this.deps.warmImage().catch(() => undefined);
          if (image) await created.recognize(image);
          return created;
        } catch (error) {
          await created.terminate();
          throw error;
        } finally {
          route.warming = false;
        }
      });
    // A failure is the taking scan's to report; an engine nobody takes fails silently.
    engine.catch(() => undefined);
    return { engine, route };
  }
}
