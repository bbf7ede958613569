import { describe, expect, it } from "vitest";
import type { FaceDetectorHandle } from "./handle_face_scan_request";
import { face_pass_sizes, warm_up_face_detector, type WarmUpDeps } from "./warm_face_detector";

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
    [4000, 2250, ["1600x900", "1056x594"]],
    [1200, 800, ["1200x800", "792x528"]],
    [2, 2, ["2x2"]],
  ])("a %i x %i image's passes use the sizes %j", (width, height, sizes) => {
    expect(face_pass_sizes(width, height).map((s) => `${s.width}x${s.height}`)).toEqual(sizes);
  });

  it("detects once per size, never again at a size already warmed", async () => {
    const { detector, sizes } = recording_detector();
    await warm_up_face_detector(detector, face_pass_sizes(4000, 2250), deps());
    await warm_up_face_detector(detector, face_pass_sizes(1200, 800), deps());
    await warm_up_face_detector(detector, face_pass_sizes(4000, 2250), deps());
    expect(sizes).toEqual(["1600x900", "1056x594", "1200x800", "792x528"]);
  });

  it("stops as soon as a scan has taken the detector", async () => {
    const { detector, sizes } = recording_detector();
    let prepared = true;
    const warm = warm_up_face_detector(
      detector,
      face_pass_sizes(4000, 2250),
      deps({
        pause: async () => {
          await Promise.resolve();
          if (sizes.length === 1) prepared = false;
        },
        stillPrepared: () => prepared,
      }),
    );
    await warm;
    expect(sizes).toEqual(["1600x900"]);
  });

  it("ends quietly when a detection raises, leaving that size to the scan", async () => {
    const detector: FaceDetectorHandle = {
      detect: () => {
        throw new Error("runtime failure");
      },
      close: () => undefined,
    };
    await expect(warm_up_face_detector(detector, face_pass_sizes(800, 600), deps())).resolves.toBeUndefined();
  });
});
