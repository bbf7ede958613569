// An intake probe for unit tests that accepts every file as a decoded image of one size.
import { decoded_image } from "../detection/decoded_image";
import { fake_bitmap } from "../detection/testing/fake_worker";
import type { ProbeResult } from "../workspace/image_probe";

export function accepted_probe(width: number, height: number): (file: Blob) => Promise<ProbeResult> {
  return async (file) => ({ ok: true, image: decoded_image(file, fake_bitmap(width, height)) });
}
