// A stand-in for a module worker in unit tests: records what the page posts and lets the
// test answer, fail or watch termination.
export class FakeWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  posted: unknown[] = [];
  transferred: Transferable[][] = [];
  terminated = false;

  postMessage(message: unknown, transfer: Transferable[] = []): void {
    this.posted.push(message);
    this.transferred.push(transfer);
  }

  terminate(): void {
    this.terminated = true;
  }

  reply(data: unknown): void {
    this.onmessage?.({ data } as MessageEvent);
  }

  fail(): void {
    this.onerror?.({ preventDefault: () => undefined } as unknown as ErrorEvent);
  }

  asWorker(): Worker {
    return this as unknown as Worker;
  }
}

/** A decoded-bitmap stand-in of the given size that records its release. */
export function fake_bitmap(width: number, height: number): ImageBitmap & { closed: boolean } {
  const bitmap = { width, height, closed: false, close: () => (bitmap.closed = true) };
  return bitmap as unknown as ImageBitmap & { closed: boolean };
}

export function fake_pixels(width: number, height: number): ImageData {
  return { width, height, data: new Uint8ClampedArray(width * height * 4).fill(255) } as unknown as ImageData;
}
