import { describe, expect, it } from "vitest";
import type { FaceDetectorHandle } from "./handle_face_scan_request";
import { face_detector_input_size, warm_up_face_detector, type WarmUpDeps } from "./warm_face_detector";

function recording_detector() {
  const sizes: string[] = [];
  const detector: FaceDetectorHandle = {
    detect: (image) => {
      sizes.push(`${image.width}x${image.height}`);
      return { detections: [] };
    },
    close: () => undefined,
  };
  return { detector, sizes };
}

function deps(overrides: Partial<WarmUpDeps> = {}): WarmUpDeps {
  return {
    createCanvas: (width, height) => ({ width, height, getContext: () => ({}) }) as unknown as OffscreenCanvas,
    pause: () => Promise.resolve(),
    stillPrepared: () => true,
    ...overrides,
  };
}

describe("face detector warm-up", () => {
  it.each([
    [4000, 2250, "1056x594"],
    [1200, 800, "792x528"],
    [2, 2, "2x2"],
  ])("a %i x %i image's passes reach the detector at %s", (width, height, size) => {
    const input = face_detector_input_size(width, height);
    expect(`${input.width}x${input.height}`).toBe(size);
  });

  it("detects only when the size differs from the detector's last one", async () => {
    const { detector, sizes } = recording_detector();
    const large = face_detector_input_size(4000, 2250);
    const small = face_detector_input_size(1200, 800);
    await warm_up_face_detector(detector, large, deps());
    await warm_up_face_detector(detector, large, deps());
    await warm_up_face_detector(detector, small, deps());
    await warm_up_face_detector(detector, large, deps());
    expect(sizes).toEqual(["1056x594", "792x528", "1056x594"]);
  });

  it("leaves a detector alone once a scan has taken it", async () => {
    const { detector, sizes } = recording_detector();
    await warm_up_face_detector(detector, { width: 10, height: 10 }, deps({ stillPrepared: () => false }));
    expect(sizes).toEqual([]);
  });

  it("ends quietly when a detection raises, and tries again at the next preparation", async () => {
    let fail = true;
    const { detector, sizes } = recording_detector();
    const flaky: FaceDetectorHandle = {
      detect: (image) => {
        if (fail) throw new Error("runtime failure");
        return detector.detect(image);
      },
      close: () => undefined,
    };
    await expect(warm_up_face_detector(flaky, { width: 8, height: 6 }, deps())).resolves.toBeUndefined();
    fail = false;
    await warm_up_face_detector(flaky, { width: 8, height: 6 }, deps());
    expect(sizes).toEqual(["8x6"]);
  });
});
