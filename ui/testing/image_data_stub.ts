import { vi } from "vitest";

/** jsdom has no ImageData: a stand-in that keeps what the page hands to a canvas. */
export function stub_image_data(): void {
  vi.stubGlobal(
    "ImageData",
    class {
      constructor(
        public data: Uint8ClampedArray,
        public width: number,
        public height: number,
      ) {}
    },
  );
}
