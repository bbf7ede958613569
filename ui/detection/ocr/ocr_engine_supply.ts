// OCR engines created, initialised and warmed ahead of the next scan, so a scan starts on
// a ready engine whose recognition code the browser has already optimised. The engine's
// progress reaches the scan that took it; the warm-up's never does. The next engine is
// prepared once the scan has ended its engine (or its engine failed to start): two engines
// side by side would double the page's memory and slow the running scan.
import { PreparedSupply, type Preparation } from "../scan/prepared_supply";
import type { OcrEngine, OcrEngineFactory } from "./ocr_engine";
import type { EngineProgressRecord } from "./ocr_result";

export interface OcrEngineSupplyDeps {
  createEngine: OcrEngineFactory;
  /** A small text image recognised once on every new engine; none skips the warm-up. */
  warmImage: () => Promise<Blob | undefined>;
  idleLimitMs: number;
  setTimer: (callback: () => void, ms: number) => () => void;
}

interface EnginePreparation extends Preparation<OcrEngine> {
  route: { logger?: (record: EngineProgressRecord) => void; warming: boolean };
}

export class OcrEngineSupply {
  private readonly supply: PreparedSupply<OcrEngine, EnginePreparation>;

  constructor(deps: OcrEngineSupplyDeps) {
    this.supply = new PreparedSupply({
      start: () => warmed_engine(deps),
      end: (engine) => engine.terminate(),
      refillWhenTakenIsReady: false,
      idleLimitMs: deps.idleLimitMs,
      setTimer: deps.setTimer,
    });
  }

  prepare(): void {
    this.supply.prepare();
  }

  /** The prepared engine (or one created now) for one scan, reporting to its logger. */
  take(logger: (record: EngineProgressRecord) => void): Promise<OcrEngine> {
    const taken = this.supply.take();
    taken.route.logger = logger;
    return taken.ready.then(
      (engine) => ({
        recognize: (image) => engine.recognize(image),
        terminate: () => engine.terminate().finally(() => this.supply.refill()),
      }),
      (error: unknown) => {
        this.supply.refill();
        throw error;
      },
    );
  }

  dispose(): void {
    this.supply.dispose();
  }

  release(): void {
    this.supply.release();
  }

  holdsEngine(): boolean {
    return this.supply.holdsResource();
  }
}

function warmed_engine(deps: OcrEngineSupplyDeps): EnginePreparation {
  const route: EnginePreparation["route"] = { warming: false };
  const ready = deps
    .createEngine((record) => {
      if (!route.warming) route.logger?.(record);
    })
    .then(async (engine) => {
      route.warming = true;
      try {
        const image = await deps.warmImage().catch(() => undefined);
        if (image) await engine.recognize(image);
        return engine;
      } catch (error) {
        await engine.terminate();
        throw error;
      } finally {
        route.warming = false;
      }
    });
  return { ready, route };
}
