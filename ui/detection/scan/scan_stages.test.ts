import { beforeEach, describe, expect, it, vi } from "vitest";
import { decoded_image } from "../decoded_image";
import { fake_bitmap } from "../testing/fake_worker";
import { LOCAL_SCAN_STAGES } from "./scan_stages";

const { prepared, released } = vi.hoisted(() => ({ prepared: [] as string[], released: [] as string[] }));
vi.mock("../ocr/recognize_screenshot_text", () => ({
  prepare_ocr_engine: () => prepared.push("ocr"),
  release_ocr_engine: () => released.push("ocr"),
}));
vi.mock("../codes/scan_visual_codes", () => ({
  prepare_code_scan: () => prepared.push("codes"),
  release_code_scan: () => released.push("codes"),
}));
vi.mock("../faces/scan_faces", () => ({
  prepare_face_scan: () => prepared.push("faces"),
  release_face_scan: () => released.push("faces"),
}));

const image = decoded_image(new Blob(["png"]), fake_bitmap(1920, 1080));
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("engines prepared when an image is opened", () => {
  beforeEach(() => {
    prepared.length = 0;
  });

  it.each([
    ["without a configuration", undefined, ["codes", "faces", "ocr"]],
    ["with both image scans on", { qr_barcode_scan: true, face_detection: true }, ["codes", "faces", "ocr"]],
    ["with the code scan off", { qr_barcode_scan: false }, ["faces", "ocr"]],
    ["with both image scans off", { qr_barcode_scan: false, face_detection: false }, ["ocr"]],
  ])("%s", async (_, features, engines) => {
    LOCAL_SCAN_STAGES.prepare?.(image, features);
    await settled();
    expect(prepared.sort()).toEqual(engines);
  });
});

describe("engines let go when the image is closed", () => {
  it("reaches only the engines this page has loaded", async () => {
    vi.resetModules();
    const { LOCAL_SCAN_STAGES: stages } = await import("./scan_stages");
    released.length = 0;
    stages.release?.();
    await settled();
    expect(released).toEqual([]);
    stages.prepare?.(image, { qr_barcode_scan: false });
    await settled();
    stages.release?.();
    await settled();
    expect(released.sort()).toEqual(["faces", "ocr"]);
  });
});
