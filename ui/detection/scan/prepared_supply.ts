// Keeps one heavy resource (an OCR engine, a face detector) prepared ahead of the scan
// that needs it. Every resource serves one scan only: taking it empties the slot, and the
// next one is prepared once the taken one is ready (or when the owner says so, for a
// resource whose preparation would compete with the scan on the same thread). A prepared
// resource nobody takes is ended after an idle limit, and whenever the owner disposes of
// the supply. Once the owner releases the supply (no image is open), it prepares nothing
// after a use until the owner asks for a resource again.

export interface Preparation<T> {
  /** The ready resource, or the failure of its preparation. */
  ready: Promise<T>;
}

export interface PreparedSupplyDeps<T, P extends Preparation<T>> {
  start: () => P;
  end: (resource: T) => unknown;
  /** False: the owner calls `prepare` itself once the taken resource is done with. */
  refillWhenTakenIsReady: boolean;
  idleLimitMs: number;
  /** Starts a one-shot timer; gives its cancel function. */
  setTimer: (callback: () => void, ms: number) => () => void;
}

export class PreparedSupply<T, P extends Preparation<T> = Preparation<T>> {
  private prepared: P | undefined;
  private cancelIdle: (() => void) | undefined;
  private released = false;

  constructor(private readonly deps: PreparedSupplyDeps<T, P>) {}

  /** Starts a preparation unless one is ready or on its way; restarts the idle limit. */
  prepare(): void {
    this.released = false;
    if (!this.prepared) this.prepared = this.start();
    this.cancelIdle?.();
    this.cancelIdle = this.deps.setTimer(() => this.dispose(), this.deps.idleLimitMs);
  }

  /** Hands the prepared resource (or one started now) to one caller; no other caller gets it. */
  take(): P {
    const taken = this.prepared ?? this.start();
    this.prepared = undefined;
    this.cancelIdle?.();
    this.cancelIdle = undefined;
    if (this.deps.refillWhenTakenIsReady) {
      const next = () => this.refill();
      taken.ready.then(next, next);
    }
    return taken;
  }

  /** Prepares the next resource after a use, unless the owner released the supply meanwhile. */
  refill(): void {
    if (!this.released) this.prepare();
  }

  /** Ends the prepared resource; uses prepare no next one until the owner's next `prepare`. */
  release(): void {
    this.released = true;
    this.dispose();
  }

  /**
   * Runs `work` on the prepared resource once it is ready, unless a caller has taken it by
   * then; `stillPrepared` tells the work, between its steps, whether that is still so.
   */
  tend(work: (resource: T, stillPrepared: () => boolean) => void): void {
    const prepared = this.prepared;
    const stillPrepared = () => prepared !== undefined && this.prepared === prepared;
    prepared?.ready.then(
      (resource) => {
        if (stillPrepared()) work(resource, stillPrepared);
      },
      () => undefined,
    );
  }

  /** Ends the prepared resource, if any, and stops the idle limit. */
  dispose(): void {
    this.cancelIdle?.();
    this.cancelIdle = undefined;
    const prepared = this.prepared;
    this.prepared = undefined;
    prepared?.ready.then(
      (resource) => this.deps.end(resource),
      () => undefined,
    );
  }

  /** True while a resource is ready or being prepared. */
  holdsResource(): boolean {
    return this.prepared !== undefined;
  }

  private start(): P {
    const preparation = this.deps.start();
    // A failure is the taking caller's to report; one nobody takes fails silently.
    preparation.ready.catch(() => undefined);
    return preparation;
  }
}

export function set_timer(callback: () => void, ms: number): () => void {
  const id = setTimeout(callback, ms);
  return () => clearTimeout(id);
}
